#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace vorpin {
class KeyValueStore;
}

namespace vorpin::automation {

inline const QString LOCAL_ENABLED_KEY = QStringLiteral("switch2_local_enabled");
inline const QString CLOUD_ENABLED_KEY = QStringLiteral("switch2_remote_enabled");

// The two automation switches ("1" on; absent or anything else off). Writing either one
// stores it and then tells every subscriber (the "switch2-remote-changed" event).
class AutomationSwitches {
public:
    explicit AutomationSwitches(KeyValueStore& store) : store_(store) {}

    bool readLocalEnabled() const;
    void writeLocalEnabled(bool enabled);
    bool readCloudEnabled() const;
    void writeCloudEnabled(bool enabled);
    // Second names of the cloud pair.
    bool readRemoteEnabled() const { return readCloudEnabled(); }
    void writeRemoteEnabled(bool enabled) { writeCloudEnabled(enabled); }

    void subscribe(std::function<void()> onChanged) { subscribers_.push_back(std::move(onChanged)); }

private:
    void write(const QString& key, bool enabled);

    KeyValueStore& store_;
    std::vector<std::function<void()>> subscribers_;
};

} // namespace vorpin::automation

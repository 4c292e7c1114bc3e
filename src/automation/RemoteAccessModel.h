#pragma once

#include "runtime/Observers.h"
#include "runtime/Scheduler.h"
#include "social/BusyLine.h"
#include "social/ScreenTimers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin {
class KeyValueStore;
}
namespace vorpin::social {
class RemoteService;
}

namespace vorpin::automation {

class AutomationSwitches;
class LocalHost;

inline const QString REMOTE_ACK_KEY = QStringLiteral("switch2_remote_ack");

// What the section needs from the rest of the application.
struct RemoteAccessHooks {
    std::function<bool(const QString& text)> copyText; // the clipboard; false when it failed
    std::function<int()> localPort;                    // the local server's port
    std::function<bool()> configured;                  // the backend's settings are present
};

// The Remote access section (Advanced tab of the Social profile): the acknowledgement, both
// switches with their call counts, the local address and token, the API keys, how to use them
// and the recent commands. The page shows toJson() and calls the actions; it decides nothing.
class RemoteAccessModel {
public:
    static constexpr qint64 LOCAL_COUNT_EVERY_MS = 3000;
    static constexpr qint64 CLOUD_COUNT_EVERY_MS = 15000;
    static constexpr qint64 COPIED_MS = 1500;
    static constexpr int MOST_KEYS = 10;
    static constexpr int NAME_MAX_LENGTH = 40;
    static constexpr int CLOUD_WARNING_FROM = 400;

    RemoteAccessModel(social::RemoteService& remote, AutomationSwitches& switches, const LocalHost& localHost,
                      KeyValueStore& store, Scheduler& scheduler, RemoteAccessHooks hooks);
    ~RemoteAccessModel();
    RemoteAccessModel(const RemoteAccessModel&) = delete;
    RemoteAccessModel& operator=(const RemoteAccessModel&) = delete;

    // The section shows (counts start, lists load) and goes.
    QCoro::Task<> open();
    void close();
    bool isOpen() const { return open_; }

    // Unticking also turns off both switches where they are on.
    void setAcknowledged(bool acknowledged);
    void setLocalEnabled(bool enabled);
    void setCloudEnabled(bool enabled);
    void setKeyName(const QString& name);
    // "read", "settings" or "fire"; false for anything else.
    bool setScope(const QString& scope);
    QCoro::Task<> makeKey();
    void askDelete(const QString& id);
    void keep();
    QCoro::Task<> confirmDelete();
    QCoro::Task<> refresh();
    // "token", "key" or "address"; false for anything else.
    bool copy(const QString& what);
    void newKeyDone();

    QJsonObject toJson() const;
    Observers<>::Id addChangeObserver(std::function<void()> observer) { return changed_.add(std::move(observer)); }

private:
    void changed() { changed_.notify(); }
    bool acknowledged() const;
    QCoro::Task<> load();
    QCoro::Task<> fetchCloudCount();
    void armLocalCount();
    void armCloudCount();
    void onSwitchesChanged();
    QJsonObject localJson() const;
    QJsonObject cloudJson() const;
    QJsonObject keysJson() const;
    QJsonObject formJson() const;
    QJsonValue usingJson() const;
    QJsonObject commandsJson() const;
    QString copyLabel(const QString& what) const;

    social::RemoteService& remote_;
    AutomationSwitches& switches_;
    const LocalHost& localHost_;
    KeyValueStore& store_;
    Scheduler& scheduler_;
    RemoteAccessHooks hooks_;
    Observers<> changed_;
    social::BusyLine busy_{[this] { changed(); }};
    social::TimedText copied_;
    bool open_ = false;
    bool lastLocal_ = false;
    bool lastCloud_ = false;
    quint64 localCount_ = 0;
    std::optional<int> cloudCount_;
    bool keysLoaded_ = false;
    QJsonArray keys_;
    QJsonArray commands_;
    std::optional<std::pair<QString, QString>> newKey_; // name, key
    std::optional<QString> confirming_;
    QString name_;
    QString scope_ = QStringLiteral("settings");
    std::optional<Scheduler::TimerId> localTimer_;
    std::optional<Scheduler::TimerId> cloudTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vorpin::automation

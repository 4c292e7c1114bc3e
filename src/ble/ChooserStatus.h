#pragma once

#include "ble/DeviceChooser.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QObject>
#include <QString>

namespace vorpin {

class BleBridge;

inline const QString CHOOSER_SCANNING = QStringLiteral("Scanning for Switch...");
inline const QString CHOOSER_NOTHING_FOUND = QStringLiteral("No Switch found. Make sure the device is on.");
inline const QString CHOOSER_PICK = QStringLiteral("Pick your rig");

// The status line of the open chooser dialog: scanning when it opens, "nothing found" when no
// device showed within CHOOSER_NOTHING_FOUND_MS, "pick" from the first device on (and it stays).
class ChooserStatus {
public:
    ChooserStatus(DialogDeviceChooser& chooser, BleBridge& bridge, Scheduler& scheduler);
    ~ChooserStatus();
    ChooserStatus(const ChooserStatus&) = delete;
    ChooserStatus& operator=(const ChooserStatus&) = delete;

    // Told of every change of the open request's line, with that request's id.
    void addObserver(std::function<void(qint64, const QString&)> observer) { observers_.add(std::move(observer)); }

private:
    void opened(qint64 requestId);
    void deviceSeen();
    void waitedLongEnough(qint64 requestId);
    void say(const QString& text);

    DialogDeviceChooser& chooser_;
    Scheduler& scheduler_;
    QObject connections_; // the bridge's signal ends with this object
    quint64 requestObserver_ = 0;
    Observers<qint64, QString> observers_;
    qint64 requestId_ = 0;
    QString text_;
    Scheduler::TimerId timer_ = 0;
};

} // namespace vorpin

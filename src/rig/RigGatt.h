#pragma once

#include <QString>
#include <QStringList>

namespace vorpin::rig {

// Device types as carried everywhere ("switch2" where none is known).
inline const QString SWITCH2 = QStringLiteral("switch2");
inline const QString SWITCH_GO = QStringLiteral("switchgo");

inline QString normalizeDeviceType(const QString& type) {
    return type == SWITCH_GO ? SWITCH_GO : SWITCH2;
}
inline QString modelName(const QString& type) {
    return type == SWITCH_GO ? QStringLiteral("Switch Go") : QStringLiteral("Switch 2");
}

// Service and characteristic ids of one model, lower-case.
struct GattLayout {
    QString scanService; // what scans and the chooser filter on
    QString rigService;  // holds the two characteristics below
    QString writeChar;   // command frames
    QString notifyChar;  // report frames
};

inline const QString DEVICE_INFO_SERVICE = QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb");
inline const QString FIRMWARE_CHAR = QStringLiteral("00002a28-0000-1000-8000-00805f9b34fb");

inline const GattLayout SWITCH2_LAYOUT{
    QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("0000fec1-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("0000fec2-0000-1000-8000-00805f9b34fb"),
};

inline const GattLayout SWITCH_GO_LAYOUT{
    QStringLiteral("000055e4-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("55535343-fe7d-4ae5-8fa9-9fafd205e455"),
    QStringLiteral("49535343-8841-43f4-a8d4-ecbe34729bb3"),
    QStringLiteral("49535343-1e4d-4bd9-ba61-23c647249616"),
};

// What the reconnect loop scans for: the scan service of every model.
inline const QStringList SCAN_SERVICES{
    QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("000055e4-0000-1000-8000-00805f9b34fb"),
};

// Services the chooser must grant access to, whichever model is picked.
inline const QStringList CHOOSER_OPTIONAL_SERVICES{
    QStringLiteral("000055e4-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("55535343-fe7d-4ae5-8fa9-9fafd205e455"),
    QStringLiteral("0000fee7-0000-1000-8000-00805f9b34fb"),
    QStringLiteral("0000180a-0000-1000-8000-00805f9b34fb"),
};

inline const GattLayout& layoutFor(const QString& type) {
    return type == SWITCH_GO ? SWITCH_GO_LAYOUT : SWITCH2_LAYOUT;
}

} // namespace vorpin::rig

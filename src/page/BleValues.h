/*
 * Shares the argument names, a string reader, the byte-list conversion and the mapping from Status
 * to reply between the Bluetooth and GATT page commands.
 */
#pragma once

#include "bridge/CommandRegistry.h"
#include "runtime/Result.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the Bluetooth commands and events share: argument names and the byte-list form of values.
namespace vorpin::page::ble_values {

inline const QString DEVICE_ID = QStringLiteral("deviceId");
inline const QString SERVICE = QStringLiteral("service");
inline const QString CHARACTERISTIC = QStringLiteral("characteristic");

inline QString text(const QJsonObject& args, const QString& name) {
    return args.value(name).toString();
}

inline QJsonArray byteList(const QByteArray& bytes) {
    QJsonArray list;
    // Each byte is widened through unsigned char, so values stay in 0 to 255. A byte 0xFF becomes
    // 255, not the -1 a plain char would give.
    for (const char b : bytes)
        list.append(static_cast<int>(static_cast<unsigned char>(b)));
    return list;
}

inline CommandResult done(const Status& status) {
    // Success answers null, and failure carries the Status's error text.
    return status ? CommandResult::ok(QJsonValue::Null) : CommandResult::fail(status.error());
}

} // namespace vorpin::page::ble_values

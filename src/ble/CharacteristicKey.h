#pragma once

#include <QString>

namespace vorpin {

// A device's characteristic as one text, for the tables of subscriptions: the device id, "|",
// the lower-case service id, "|", the lower-case characteristic id (ids match without case).
inline QString characteristicKey(const QString& deviceId, const QString& service, const QString& characteristic) {
    return deviceId + u'|' + service.toLower() + u'|' + characteristic.toLower();
}

// True when key names one of that device's characteristics (what its drop ends).
inline bool isKeyOfDevice(const QString& key, const QString& deviceId) {
    return key.size() > deviceId.size() && key.startsWith(deviceId) && key.at(deviceId.size()) == u'|';
}

} // namespace vorpin

#pragma once

#include "sim/SimRigState.h"

#include <QByteArray>
#include <QString>

// Report frames as the rig sends them: opcode, total length, payload, opcode.
namespace vorpin::sim::reports {

QByteArray frame(quint8 opcode, const QByteArray& payload);

// 0xA9. The temperature is in the rig's display unit when it can show Celsius.
QByteArray status(const SimRigState& state, bool canShowCelsius);
QByteArray profileTemperature(int profile, int tempF);                   // 0xA3
QByteArray profileMode(int profile, int mode);                           // 0xA5
QByteArray profileHoldTime(int profile, int seconds);                    // 0xA7
QByteArray curveHalf(quint8 opcode, int profile, const SimCurve& curve); // 0xAA points 1-3, 0xAB points 4-6
QByteArray statistics(const SimStats& stats);                            // 0xA2, 19 bytes
QByteArray totalTime(const SimStats& stats);                             // 0xA2, 11 bytes
QByteArray serial(const QString& serial);                                // 0xC3

int fahrenheitToRigCelsius(int tempF); // floor, as the frames carry it

} // namespace vorpin::sim::reports

#pragma once

#include "runtime/Result.h"
#include "runtime/Scheduler.h"

#include <QCoroTask>
#include <QString>

namespace vorpin::update {

inline constexpr qint64 UNPACK_LIMIT_MS = 120000;

// Unpacks a .tar.gz into folder with the system's tar. The child process is waited for without
// blocking: the window keeps drawing while a large bundle unpacks. Fails when tar fails, cannot
// start, or takes longer than limitMs (it is then killed).
QCoro::Task<Status> unpackArchive(Scheduler& scheduler, QString archive, QString folder,
                                  qint64 limitMs = UNPACK_LIMIT_MS, QString tar = QStringLiteral("/usr/bin/tar"));

} // namespace vorpin::update

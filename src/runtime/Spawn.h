#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

namespace vorpin {

// Starts a top-level coroutine that nobody awaits. An exception escaping it would otherwise
// vanish inside QCoro; here it is logged with `what`.
void spawn(QCoro::Task<> task, QString what);

// Same, then calls done() when the task has finished (also after an exception).
void spawn(QCoro::Task<> task, QString what, std::function<void()> done);

} // namespace vorpin

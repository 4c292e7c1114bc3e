#pragma once

#include "runtime/Spawn.h"

#include <QCoroTask>

#include <memory>
#include <optional>

// Starts a task and keeps its outcome for the test to look at once virtual time has moved.
template <class T> class TaskProbe {
public:
    explicit TaskProbe(QCoro::Task<T> task) : out_(std::make_shared<std::optional<T>>()) {
        vorpin::spawn(run(std::move(task), out_), QStringLiteral("probe"));
    }
    bool done() const { return out_->has_value(); }
    const T& value() const { return **out_; }

private:
    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) { *out = co_await task; }
    std::shared_ptr<std::optional<T>> out_;
};

template <> class TaskProbe<void> {
public:
    explicit TaskProbe(QCoro::Task<> task) : done_(std::make_shared<bool>(false)) {
        vorpin::spawn(std::move(task), QStringLiteral("probe"), [done = done_] { *done = true; });
    }
    bool done() const { return *done_; }

private:
    std::shared_ptr<bool> done_;
};

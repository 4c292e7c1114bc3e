#pragma once

#include "runtime/Result.h"
#include "social/ScreenTimers.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorpin::social {

// A screen's busy flag and error line. run() sets busy and clears the error, runs the
// operation, shows its failure text in the error line and clears busy. While one operation
// runs, another is not started (nothing happens, nullopt).
class BusyLine {
public:
    explicit BusyLine(std::function<void()> changed) : changed_(std::move(changed)) {}
    ~BusyLine() { *alive_ = false; }
    BusyLine(const BusyLine&) = delete;
    BusyLine& operator=(const BusyLine&) = delete;

    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    void showError(QString text) {
        error_ = std::move(text);
        changed_();
    }
    void clearError() {
        if (std::exchange(error_, std::nullopt))
            changed_();
    }

    // The operation's value on success; nullopt when it failed, was refused or this line has
    // gone meanwhile.
    template <class T> QCoro::Task<std::optional<T>> run(std::function<QCoro::Task<Result<T>>()> operation) {
        if (busy_)
            co_return std::nullopt;
        const auto alive = alive_;
        busy_ = true;
        error_.reset();
        changed_();
        Result<T> result = co_await operation();
        if (!*alive)
            co_return std::nullopt;
        busy_ = false;
        if (!result)
            error_ = result.error();
        changed_();
        if (!result)
            co_return std::nullopt;
        co_return std::move(result).value();
    }

    QCoro::Task<bool> run(std::function<QCoro::Task<Status>()> operation) {
        auto asValue = [operation]() -> QCoro::Task<Result<bool>> {
            const Status status = co_await operation();
            co_return status ? Result<bool>::ok(true) : Result<bool>::fail(status.error());
        };
        const std::optional<bool> done = co_await run<bool>(asValue);
        co_return done.has_value();
    }

private:
    std::function<void()> changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool busy_ = false;
    std::optional<QString> error_;
};

// How long a "Copy" button reads "Copied" (the TimedText given to copyWithFeedback).
inline constexpr qint64 COPIED_FEEDBACK_MS = 1800;

// A "Copy" button's press: the text goes to the clipboard and the button reads "Copied" for a
// while, or the failure text shows in the error line.
inline void copyWithFeedback(const std::function<bool(const QString&)>& copyText, const QString& text,
                             TimedText& copied, BusyLine& line, const QString& failure) {
    if (copyText(text)) {
        line.clearError();
        copied.show(QStringLiteral("Copied"));
    } else {
        line.showError(failure);
    }
}

} // namespace vorpin::social

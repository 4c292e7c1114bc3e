#pragma once

#include "runtime/Scheduler.h"

#include <QString>

#include <functional>
#include <optional>

namespace vorpin::social {

// A text that shows for a fixed time ("Copied", a notice); showing a new one replaces the old
// and starts the time again. Tells `changed` when the text appears or goes.
class TimedText {
public:
    TimedText(Scheduler& scheduler, qint64 ms, std::function<void()> changed);
    ~TimedText();
    TimedText(const TimedText&) = delete;
    TimedText& operator=(const TimedText&) = delete;

    void show(QString text);
    void clear();
    const std::optional<QString>& text() const { return text_; }

private:
    Scheduler& scheduler_;
    qint64 ms_;
    std::function<void()> changed_;
    std::optional<QString> text_;
    Scheduler::TimerId timer_ = 0;
};

// Counts whole seconds down to 0, one a second, from each start().
class Countdown {
public:
    Countdown(Scheduler& scheduler, std::function<void()> changed);
    ~Countdown();
    Countdown(const Countdown&) = delete;
    Countdown& operator=(const Countdown&) = delete;

    void start(int seconds);
    int remaining() const { return remaining_; }
    bool running() const { return remaining_ > 0; }

private:
    void arm();

    Scheduler& scheduler_;
    std::function<void()> changed_;
    int remaining_ = 0;
    Scheduler::TimerId timer_ = 0;
};

} // namespace vorpin::social

/*
 * Runs two small screen timers on the shared Scheduler: TimedText hides its text after a fixed
 * delay, and Countdown ticks once a second. Each keeps at most one pending timer id. The id is
 * cancelled before rearming and in the destructor, because the callbacks capture this.
 */
#include "social/ScreenTimers.h"

namespace vorpin::social {

TimedText::TimedText(Scheduler& scheduler, qint64 ms, std::function<void()> changed)
    : scheduler_(scheduler), ms_(ms), changed_(std::move(changed)) {}

TimedText::~TimedText() {
    scheduler_.cancel(timer_);
}

void TimedText::show(QString text) {
    // Cancelling first leaves only one hide pending, so the newest text gets the full time.
    scheduler_.cancel(timer_);
    text_ = std::move(text);
    timer_ = scheduler_.callAfter(ms_, [this] {
        timer_ = 0;
        text_.reset();
        changed_();
    });
    changed_();
}

void TimedText::clear() {
    scheduler_.cancel(timer_);
    timer_ = 0;
    // changed fires only if a text was showing, so clearing an empty one is silent.
    if (std::exchange(text_, std::nullopt))
        changed_();
}

Countdown::Countdown(Scheduler& scheduler, std::function<void()> changed)
    : scheduler_(scheduler), changed_(std::move(changed)) {}

Countdown::~Countdown() {
    scheduler_.cancel(timer_);
}

void Countdown::start(int seconds) {
    scheduler_.cancel(timer_);
    timer_ = 0;
    remaining_ = std::max(0, seconds);
    arm();
    changed_();
}

void Countdown::arm() {
    if (remaining_ <= 0)
        return;
    // Each tick rearms the next until remaining reaches 0: start(3) gives 2, 1, 0 a second apart
    // and then stops, while a negative start becomes 0 and arms nothing.
    timer_ = scheduler_.callAfter(1000, [this] {
        timer_ = 0;
        --remaining_;
        arm();
        changed_();
    });
}

} // namespace vorpin::social

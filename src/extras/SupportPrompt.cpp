/*
 * Counts completed heating sessions in the store and decides when the support prompt opens.
 * observeRig() updates the count and heating state; every change of a condition goes through
 * reconsider(), which cancels any pending timer and, if the prompt is wanted, starts a new one.
 * The timer re-checks before opening, and answers close an open prompt.
 */
#include "extras/SupportPrompt.h"

#include <limits>

namespace vorpin::extras {

int readSessionsDone(const KeyValueStore& store) {
    bool ok = false;
    const int count = store.value(SESSIONS_DONE_KEY).trimmed().toInt(&ok);
    // Text such as "abc" or "-3" reads as 0.
    return ok && count > 0 ? count : 0;
}

std::optional<QString> readSupportAnswer(const KeyValueStore& store) {
    const std::optional<QString> stored = store.get(SUPPORT_ANSWER_KEY);
    // A missing value compares unequal to both, so it yields no answer.
    if (stored == QLatin1String("yes") || stored == QLatin1String("no"))
        return stored;
    return std::nullopt;
}

// A count reached in an earlier run still opens the prompt, 1500 ms after start.
SupportPrompt::SupportPrompt(KeyValueStore& store, Scheduler& scheduler, AnswerWriter writeAnswer)
    : store_(store), scheduler_(scheduler), writeAnswer_(std::move(writeAnswer)) {
    reconsider();
}

SupportPrompt::~SupportPrompt() {
    // A timer left pending would call back into a destroyed object.
    scheduler_.cancel(timer_);
}

void SupportPrompt::observeRig(bool connected, bool heating) {
    const qint64 now = scheduler_.nowMs();
    // Resumption is decided when heating starts: stop at 1000 ms and restart at 1400 ms makes it
    // resumed, so the next stop is not counted.
    if (heating && !heating_)
        resumed_ = now - lastEndMs_ <= SAME_SESSION_MS;
    const bool sessionEnded = heating_ && !heating && connected && !resumed_;
    if (heating_ && !heating)
        lastEndMs_ = now;
    // At the int maximum the count stays put instead of overflowing, yet listeners still hear of
    // the session.
    if (sessionEnded && sessionsDone() < std::numeric_limits<int>::max())
        store_.set(SESSIONS_DONE_KEY, QString::number(sessionsDone() + 1));
    // Only real changes restart the wait; a repeated report with the same heating state leaves a
    // running timer alone.
    const bool changed = sessionEnded || heating != heating_;
    heating_ = heating;
    if (changed)
        reconsider();
    if (sessionEnded)
        endListeners_.notify();
}

void SupportPrompt::setUpdateOfferShown(bool shown) {
    if (shown == updateOffer_)
        return;
    updateOffer_ = shown;
    reconsider();
}

void SupportPrompt::answerChanged() {
    if (open_ && isAnswered())
        setOpen(false);
    reconsider();
}

bool SupportPrompt::answer(const QString& answer) {
    if (answer != QLatin1String("yes") && answer != QLatin1String("no"))
        return false;
    writeAnswer_(answer);
    answerChanged();
    return true;
}

bool SupportPrompt::wanted() const {
    return sessionsDone() >= SESSIONS_BEFORE_PROMPT && !heating_ && !updateOffer_ && !isAnswered();
}

void SupportPrompt::reconsider() {
    // Cancelling first means each change restarts the 1500 ms wait from zero.
    scheduler_.cancel(timer_);
    timer_ = 0;
    if (open_ || !wanted())
        return;
    timer_ = scheduler_.callAfter(PROMPT_DELAY_MS, [this] {
        timer_ = 0;
        // The answer can arrive with synchronised settings while we wait.
        if (wanted())
            setOpen(true);
    });
}

void SupportPrompt::setOpen(bool open) {
    if (open == open_)
        return;
    open_ = open;
    openListeners_.notify(open);
}

} // namespace vorpin::extras

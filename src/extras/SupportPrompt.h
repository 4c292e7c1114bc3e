#pragma once

#include "runtime/KeyValueStore.h"
#include "runtime/Observers.h"
#include "runtime/Scheduler.h"

#include <QString>

#include <optional>

namespace vorpin::extras {

inline const QString SESSIONS_DONE_KEY = QStringLiteral("switch2_sessions_done");
inline const QString SUPPORT_ANSWER_KEY = QStringLiteral("switch2_tamsel_shown");
inline constexpr int SESSIONS_BEFORE_PROMPT = 3;
inline constexpr qint64 PROMPT_DELAY_MS = 1500;
// Heating that comes back this soon after it ended is the same session: a report the rig sent
// before it took the stop can still arrive after the stop showed.
inline constexpr qint64 SAME_SESSION_MS = 500;

// The stored count of completed sessions; anything unreadable or negative counts as 0.
int readSessionsDone(const KeyValueStore& store);
// The stored answer to the support prompt: "yes", "no" or none (any other value).
std::optional<QString> readSupportAnswer(const KeyValueStore& store);

// Counts completed sessions (heating turning off while a rig is connected; heating that returns
// within 500 ms of ending is the same session) and decides when the
// one-time support prompt opens: once the count is at least 3, the rig is not heating, no update
// offer shows and the prompt was never answered, it opens after 1500 ms; any change of those
// conditions restarts the wait. Once open it stays open until answered.
class SupportPrompt {
public:
    // Writes an answer where every reader of the settings hears of it (the settings store).
    using AnswerWriter = std::function<void(const QString& answer)>;

    SupportPrompt(KeyValueStore& store, Scheduler& scheduler, AnswerWriter writeAnswer);
    ~SupportPrompt();
    SupportPrompt(const SupportPrompt&) = delete;
    SupportPrompt& operator=(const SupportPrompt&) = delete;

    // The rig's connection and heating after each change of either.
    void observeRig(bool connected, bool heating);
    void setUpdateOfferShown(bool shown);
    // The stored answer may have changed from elsewhere (synchronised settings): an open
    // prompt that is answered now closes.
    void answerChanged();
    // "yes" or "no", written through the answer writer; anything else is refused (false).
    bool answer(const QString& answer);

    bool isOpen() const { return open_; }
    int sessionsDone() const { return readSessionsDone(store_); }
    bool isAnswered() const { return readSupportAnswer(store_).has_value(); }

    // Told after the prompt opens or closes.
    Observers<bool>::Id onOpenChanged(std::function<void(bool open)> listener) {
        return openListeners_.add(std::move(listener));
    }
    // Told after each completed session (also when the count could not be stored).
    Observers<>::Id onSessionEnded(std::function<void()> listener) { return endListeners_.add(std::move(listener)); }

private:
    bool wanted() const;
    void reconsider();
    void setOpen(bool open);

    KeyValueStore& store_;
    Scheduler& scheduler_;
    AnswerWriter writeAnswer_;
    bool heating_ = false;
    bool resumed_ = false; // the current heating continues the last session
    qint64 lastEndMs_ = -SAME_SESSION_MS - 1;
    bool updateOffer_ = false;
    bool open_ = false;
    Scheduler::TimerId timer_ = 0;
    Observers<bool> openListeners_;
    Observers<> endListeners_;
};

} // namespace vorpin::extras

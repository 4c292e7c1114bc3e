#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <chrono>
#include <optional>

namespace vorpin::automation {

// The last state the runner published for readers, kept as ready JSON text so that a read
// only joins pieces, with the monotonic time it arrived.
struct PublishedState {
    bool enabled = false;
    QByteArray state;                          // compact JSON of the snapshot; empty when none
    QByteArray updatedAt = QByteArray("null"); // JSON text: a string, or null when empty
    std::optional<std::chrono::steady_clock::time_point> publishedAt;
};

// A published state counts as current for readers while it is under 10 whole seconds old.
inline constexpr std::chrono::seconds PUBLISHED_STATE_FRESH_FOR{10};

// A state as the text a publish stores: compact JSON, or empty for a null state (none).
QByteArray publishedStateText(const QJsonValue& state);

// A publish of a state already made text by publishedStateText.
PublishedState makePublishedState(bool enabled, QByteArray stateText, const QString& updatedAt,
                                  std::chrono::steady_clock::time_point now);

// The body of GET /state: {online, remote_enabled, updated_at, state}.
QByteArray stateObjectJson(const PublishedState& published, std::chrono::steady_clock::time_point now);

} // namespace vorpin::automation

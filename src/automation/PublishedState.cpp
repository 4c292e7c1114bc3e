/*
 * Turns published runner states into the body of the state endpoint. A publish keeps the snapshot
 * and the timestamp already serialised, together with the monotonic time it arrived. A read
 * decides whether the state is still fresh and joins the stored pieces without parsing them again.
 */
#include "automation/PublishedState.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vorpin::automation {
namespace {

// Any JSON value as compact text: wrapped in a one-element array, then unwrapped.
QByteArray jsonText(const QJsonValue& value) {
    // QJsonDocument only holds an array or an object, so a bare value is wrapped first; {"a":1}
    // becomes [{"a":1}], and mid drops the outer brackets.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

bool isOnline(const PublishedState& published, std::chrono::steady_clock::time_point now) {
    if (!published.publishedAt || !published.enabled || published.state.isEmpty())
        return false;
    // Truncated to whole seconds: 9.9 s counts as 9 and is fresh, while 10.2 s counts as 10 and is
    // stale.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *published.publishedAt);
    return elapsed < PUBLISHED_STATE_FRESH_FOR;
}

} // namespace

QByteArray publishedStateText(const QJsonValue& state) {
    return state.isNull() || state.isUndefined() ? QByteArray() : jsonText(state);
}

PublishedState makePublishedState(bool enabled, QByteArray stateText, const QString& updatedAt,
                                  std::chrono::steady_clock::time_point now) {
    PublishedState published;
    published.enabled = enabled;
    published.state = std::move(stateText);
    if (!updatedAt.isEmpty())
        published.updatedAt = jsonText(updatedAt);
    published.publishedAt = now;
    return published;
}

QByteArray stateObjectJson(const PublishedState& published, std::chrono::steady_clock::time_point now) {
    const bool online = isOnline(published, now);
    QByteArray body;
    body.reserve(64 + published.updatedAt.size() + (online ? published.state.size() : 0));
    body += online ? "{\"online\":true" : "{\"online\":false";
    body += published.enabled ? ",\"remote_enabled\":true" : ",\"remote_enabled\":false";
    body += ",\"updated_at\":";
    body += published.updatedAt;
    body += ",\"state\":";
    body += online ? published.state : QByteArray("null");
    body += '}';
    return body;
}

} // namespace vorpin::automation

#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorpin::social {

// "switch2" reads "Switch 2", "switchgo" "Switch Go"; any other text is shown as it is.
QString modelLabel(const QString& deviceType);

// A stored timestamp (ISO 8601 or PostgreSQL's text form, with or without a zone; none counts
// as UTC), or none when it is empty or unreadable.
std::optional<QDateTime> parseTimestamp(const QString& timestamp);

// "just now", "{m}m ago", "{h}h ago", "{d}d ago" or "a while ago" for a stored timestamp seen
// at `now`; none when the timestamp is missing or unreadable. A time in the future is "just now".
std::optional<QString> relativeTime(const QString& timestamp, const QDateTime& now);

// "0m" for 0 or less, else "{h}h {m}m", "{m}m" or "{s}s".
QString formatDuration(qint64 seconds);

} // namespace vorpin::social

#pragma once

#include <QUrl>

namespace vorpin::update {

// The only addresses the updater fetches or hands to the system browser: https, or — only in
// builds that allow it for tests — plain http to this computer's loopback interface.
bool isAllowedUpdateAddress(const QUrl& url, bool allowLoopback);

// An address on this computer's loopback interface (127.0.0.0/8, ::1, localhost).
bool isLoopbackAddress(const QUrl& url);

} // namespace vorpin::update

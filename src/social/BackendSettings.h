#pragma once

#include <QString>

namespace vorpin::social {

// The three build settings of the hosted backend.
struct BackendSettings {
    QString url;              // https origin of the project (http only towards the loopback interface)
    QString anonKey;          // the project's public key, sent with every request; empty: not configured
    QString loginEmailDomain; // domain part of the synthetic login addresses

    friend bool operator==(const BackendSettings&, const BackendSettings&) = default;
};

// The built-in settings, unless the development settings file (written by the local stand-in
// while it runs) exists: then its url, anon_key and login_email_domain win. An empty path
// (published builds) or a missing file keeps the built-in ones; a file that cannot be read is
// reported once on the console and ignored.
BackendSettings resolveBackendSettings(const BackendSettings& builtIn, const QString& devSettingsFile);

// True when the anonymous key is non-empty.
bool isSocialConfigured(const BackendSettings& settings);

// The URL with one trailing "/" removed, followed by path ("/rest/v1/devices").
QString backendAddress(const BackendSettings& settings, const QString& path);

// An https origin, or http to the loopback interface (the stand-in). Anything else would send
// the key and the account's password in the clear, so the client refuses to use it.
bool isSafeBackendUrl(const QString& url);

} // namespace vorpin::social

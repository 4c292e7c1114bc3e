#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorpin::social {

// The signed-in account as this device holds it.
struct SocialIdentity {
    QString userId;
    QString displayName; // the approved name, else "Anonymous #<number>"
    QString friendCode;
    bool showOnGlobal = false;
    bool publishProfiles = false;
    bool showDeviceNames = false;
    bool showProfileNames = false;
    bool syncAppSettings = false;
    bool hasApprovedName = false;

    friend bool operator==(const SocialIdentity&, const SocialIdentity&) = default;
};

// The columns of the profile row the identity is built from.
inline constexpr char PROFILE_COLUMNS[] =
    "id, anon_number, display_name, show_on_global, publish_profiles, show_device_names, show_profile_names, "
    "sync_app_settings";

// Builds the identity from a profile row and the friend code (a null code reads as empty).
SocialIdentity identityFromProfile(const QJsonObject& row, const QJsonValue& friendCode);

// The five privacy choices, each with its profile column.
enum class Privacy { SyncAppSettings, ShowOnGlobal, PublishProfiles, ShowProfileNames, ShowDeviceNames };

struct PrivacyField {
    Privacy field;
    const char* key;    // as the page names it
    const char* column; // as the profile row names it
    const char* label;
};
const QList<PrivacyField>& privacyFields(); // in the order they are shown
std::optional<Privacy> privacyFromKey(const QString& key);
bool privacyValue(const SocialIdentity& identity, Privacy field);

// A change of any subset of the choices.
struct PrivacyChanges {
    QList<std::pair<Privacy, bool>> values;
    std::optional<bool> valueOf(Privacy field) const;
    QJsonObject columns() const; // {column: value} for the profile update
};

// The current display-name request.
struct NameRequest {
    QString requestedName;
    QString status; // "pending", "rejected" or the backend's decided value
    std::optional<QString> rejectReason;
    QString createdAt;
    QString reviewedAt;
};
inline constexpr char NAME_REQUEST_COLUMNS[] = "requested_name, status, reject_reason, created_at, reviewed_at";
NameRequest nameRequestFromRow(const QJsonObject& row);

} // namespace vorpin::social

/*
 * Turns backend profile rows and name-request rows into the structs the screens use. It also maps
 * the five privacy choices between their enum, their page keys, their profile columns and the
 * identity's flags. privacyFields is the one table behind the key lookup, the column mapping in
 * PrivacyChanges and the order the choices are shown in. Row values that are missing or of the
 * wrong type read as empty text or false instead of failing.
 */
#include "social/SocialIdentity.h"

namespace vorpin::social {
namespace {

QString text(const QJsonValue& value) {
    // Values that are not text, including null and missing keys, read as empty text.
    return value.isString() ? value.toString() : QString();
}

// The anonymous number may come as a number or as numeric text.
QString numberText(const QJsonValue& value) {
    // A JSON number such as 42 gives "42"; anything else goes through text.
    if (value.isDouble())
        return QString::number(value.toInteger());
    return text(value);
}

} // namespace

SocialIdentity identityFromProfile(const QJsonObject& row, const QJsonValue& friendCode) {
    SocialIdentity identity;
    identity.userId = text(row.value(QLatin1String("id")));
    const QJsonValue name = row.value(QLatin1String("display_name"));
    // Only a text display_name counts as approved. Null or missing falls back to "Anonymous #"
    // plus the number, so anon_number 42 gives "Anonymous #42" and a missing number gives
    // "Anonymous #".
    identity.hasApprovedName = name.isString();
    identity.displayName = identity.hasApprovedName
                               ? name.toString()
                               : QStringLiteral("Anonymous #") + numberText(row.value(QLatin1String("anon_number")));
    identity.friendCode = text(friendCode);
    // Flags that are missing or not booleans read as false.
    identity.showOnGlobal = row.value(QLatin1String("show_on_global")).toBool();
    identity.publishProfiles = row.value(QLatin1String("publish_profiles")).toBool();
    identity.showDeviceNames = row.value(QLatin1String("show_device_names")).toBool();
    identity.showProfileNames = row.value(QLatin1String("show_profile_names")).toBool();
    identity.syncAppSettings = row.value(QLatin1String("sync_app_settings")).toBool();
    return identity;
}

const QList<PrivacyField>& privacyFields() {
    // The function-local static builds the table once, on the first call.
    static const QList<PrivacyField> fields{
        {Privacy::SyncAppSettings, "syncAppSettings", "sync_app_settings",
         "Save app specific settings to cloud (eg. Advanced Stealth)"},
        {Privacy::ShowOnGlobal, "showOnGlobal", "show_on_global", "Show me on the global leaderboard"},
        {Privacy::PublishProfiles, "publishProfiles", "publish_profiles", "Let friends see my device profiles"},
        {Privacy::ShowProfileNames, "showProfileNames", "show_profile_names",
         "Let friends see what I named my profiles"},
        {Privacy::ShowDeviceNames, "showDeviceNames", "show_device_names", "Let friends see what I named my rigs"},
    };
    return fields;
}

std::optional<Privacy> privacyFromKey(const QString& key) {
    for (const PrivacyField& f : privacyFields())
        if (key == QLatin1String(f.key))
            return f.field;
    return std::nullopt;
}

bool privacyValue(const SocialIdentity& identity, Privacy field) {
    switch (field) {
    case Privacy::SyncAppSettings:
        return identity.syncAppSettings;
    case Privacy::ShowOnGlobal:
        return identity.showOnGlobal;
    case Privacy::PublishProfiles:
        return identity.publishProfiles;
    case Privacy::ShowProfileNames:
        return identity.showProfileNames;
    case Privacy::ShowDeviceNames:
        return identity.showDeviceNames;
    }
    // This is reached only for a value outside the five enumerators.
    return false;
}

std::optional<bool> PrivacyChanges::valueOf(Privacy field) const {
    // When a field appears twice, the first pair for it wins.
    for (const auto& [f, value] : values)
        if (f == field)
            return value;
    return std::nullopt;
}

QJsonObject PrivacyChanges::columns() const {
    QJsonObject out;
    // Each pair becomes its column, and a later duplicate overwrites the earlier one:
    // {ShowOnGlobal,true} then {ShowOnGlobal,false} gives show_on_global false.
    for (const auto& [field, value] : values)
        for (const PrivacyField& f : privacyFields())
            if (f.field == field)
                out.insert(QLatin1String(f.column), value);
    return out;
}

NameRequest nameRequestFromRow(const QJsonObject& row) {
    NameRequest request;
    request.requestedName = text(row.value(QLatin1String("requested_name")));
    request.status = text(row.value(QLatin1String("status")));
    const QJsonValue reason = row.value(QLatin1String("reject_reason"));
    // A null or missing reject_reason leaves the reason unset instead of empty.
    if (reason.isString())
        request.rejectReason = reason.toString();
    request.createdAt = text(row.value(QLatin1String("created_at")));
    request.reviewedAt = text(row.value(QLatin1String("reviewed_at")));
    return request;
}

} // namespace vorpin::social

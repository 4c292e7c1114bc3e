/*
 * Checks a requested display name against length, character and spacing rules, and picks the
 * Account tab's line about the name from the identity and the latest name request.
 */
#include "social/DisplayName.h"

#include "social/SocialIdentity.h"

namespace vorpin::social {
namespace {

// ASCII only: accented letters and other scripts fail this check.
bool allowedCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u' ' || u == u'.' ||
           u == u'_' || u == u'-';
}

} // namespace

std::optional<QString> validateDisplayName(const QString& name) {
    const QString trimmed = name.trimmed();
    // Length is checked first and after trimming, so outer spaces don't count and a long name with
    // bad characters reports its length.
    if (trimmed.size() < DISPLAY_NAME_MIN || trimmed.size() > DISPLAY_NAME_MAX)
        return QStringLiteral("3 to 20 characters.");
    if (!std::all_of(trimmed.begin(), trimmed.end(), allowedCharacter))
        return QStringLiteral("Letters, numbers, spaces and . _ - only.");
    // Doubled spaces are refused, not collapsed.
    if (trimmed.contains(QStringLiteral("  ")))
        return QStringLiteral("No double spaces.");
    return std::nullopt;
}

QString displayNameMessage(const SocialIdentity& identity, const std::optional<NameRequest>& request) {
    // An approved name takes precedence over any pending or rejected request.
    if (identity.hasApprovedName)
        return QStringLiteral("Your name is approved. Request a different one below to change it.");
    if (request && request->status == QLatin1String("pending"))
        return QStringLiteral("“%1” is waiting for review. You'll keep showing as %2 until it's approved.")
            .arg(request->requestedName, identity.displayName);
    if (request && request->status == QLatin1String("rejected")) {
        // A missing or empty reason ends the sentence with a period instead of a colon and the
        // reason.
        const QString reason = request->rejectReason.value_or(QString());
        return QStringLiteral("“%1” wasn't approved").arg(request->requestedName) +
               (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason) +
               QStringLiteral(" Try another.");
    }
    return QStringLiteral("Names are reviewed by hand before they show up anywhere.");
}

} // namespace vorpin::social

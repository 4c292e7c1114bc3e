/*
 * Cleans profile name text by the name rules and turns JSON lists into fixed five-slot arrays.
 */
#include "friends/ProfileNameRules.h"

#include "social/JsonFields.h"

#include <QJsonArray>

namespace vorpin::friends {
namespace {

bool isBidiControl(char32_t c) {
    // These are the bidirectional embedding and override range and the isolate range.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isWhiteControl(char32_t c) {
    return c == u'\t' || c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r';
}

} // namespace

QString applyProfileNameRules(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    // White control characters become spaces before other controls are dropped, so "A\tB" becomes
    // "A B", not "AB".
    for (const char32_t c : text.toUcs4()) {
        if (isWhiteControl(c))
            cleaned += u' ';
        else if (QChar::category(c) != QChar::Other_Control && !isBidiControl(c))
            cleaned += QString::fromUcs4(&c, 1);
    }
    // The cut can leave a trailing space, which the second trim removes.
    return social::cutToCodePoints(cleaned.simplified(), PROFILE_NAME_MAX).trimmed();
}

ProfileNameList normalizeProfileNames(const QJsonValue& list) {
    ProfileNameList names;
    const QJsonArray entries = list.toArray();
    // Entries past the fifth are ignored; a value that isn't an array leaves all five slots empty.
    for (qsizetype i = 0; i < entries.size() && i < qsizetype(names.size()); ++i)
        if (entries.at(i).isString() && !entries.at(i).toString().isEmpty())
            names[size_t(i)] = entries.at(i).toString();
    return names;
}

std::optional<QString> profileNameOf(const ProfileNameList& names, int slot) {
    if (slot < 1 || slot > int(names.size()))
        return std::nullopt;
    return names[size_t(slot - 1)];
}

} // namespace vorpin::friends

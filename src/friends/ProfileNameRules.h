#pragma once

#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

namespace vorpin::friends {

inline constexpr int PROFILE_NAME_MAX = 20; // code points

// The names of a rig's five profiles, slot 1 first; none where a slot has no name.
using ProfileNameList = std::array<std::optional<QString>, 5>;

// The name rules, applied before every save, to the editor's text and to names from friends:
// control and bidirectional embedding, override and isolate characters go (white space among
// them becomes a space), each run of white space becomes one space, the text is trimmed and
// cut after 20 code points, then trimmed again. Empty means no name.
QString applyProfileNameRules(const QString& text);

// Any stored or received list as five entries: an entry that is not a non-empty text is none.
ProfileNameList normalizeProfileNames(const QJsonValue& list);

// The name of slot n (1 to 5); none for a slot outside that or without a name.
std::optional<QString> profileNameOf(const ProfileNameList& names, int slot);

} // namespace vorpin::friends

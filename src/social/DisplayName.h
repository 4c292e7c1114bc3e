#pragma once

#include <QString>

#include <optional>

namespace vorpin::social {

struct NameRequest;
struct SocialIdentity;

inline constexpr int DISPLAY_NAME_MIN = 3;
inline constexpr int DISPLAY_NAME_MAX = 20;

// None when the trimmed name is acceptable, else the text of the first rule it breaks.
std::optional<QString> validateDisplayName(const QString& name);

// The Account tab's line about the display name: approved, waiting, refused, or how it works.
QString displayNameMessage(const SocialIdentity& identity, const std::optional<NameRequest>& request);

} // namespace vorpin::social

#pragma once

#include <QString>

#include <array>

namespace vorpin::profiles {

struct ProfileColors {
    QString fill;
    QString text;
};

// Profiles 1 to 5 in order.
inline const std::array<ProfileColors, 5> PROFILE_COLORS{{
    {QStringLiteral("#a855f7"), QStringLiteral("#ffffff")},
    {QStringLiteral("#3b82f6"), QStringLiteral("#ffffff")},
    {QStringLiteral("#06b6d4"), QStringLiteral("#ffffff")},
    {QStringLiteral("#f97316"), QStringLiteral("#ffffff")},
    {QStringLiteral("#ffffff"), QStringLiteral("#1a1a2e")},
}};

// Before the rig has reported its active profile (0), and for any other value.
inline const ProfileColors UNKNOWN_PROFILE_COLORS{QStringLiteral("#ff6b35"), QStringLiteral("#ffffff")};

inline const ProfileColors& profileColors(int profile) {
    return profile >= 1 && profile <= int(PROFILE_COLORS.size()) ? PROFILE_COLORS[profile - 1] : UNKNOWN_PROFILE_COLORS;
}

} // namespace vorpin::profiles

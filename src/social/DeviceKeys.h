#pragma once

#include <QString>

#include <optional>

namespace vorpin::social {

// The only forms of a rig's identity that leave the machine: salted, truncated hashes of the
// serial it reports and of its name, so the backend can tell rigs apart without learning either.

// "s:" and 16 hex digits; none when the serial is missing or blank. Case and surrounding
// spaces don't matter.
std::optional<QString> serialFingerprint(const std::optional<QString>& serial);

// 16 hex digits, per type; none when the name is missing or blank. Case, surrounding spaces
// and runs of white space don't matter.
std::optional<QString> deviceFingerprint(const std::optional<QString>& name, const QString& type);

} // namespace vorpin::social

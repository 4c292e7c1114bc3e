#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorpin::update {

// What a package's signed (trusted) comment says about it, in four words:
// "vorpin-controller 1.5.0 darwin-aarch64 size=48213011". The manifest around it is not signed,
// so only this tells which product, version and platform a signature was made for, and how
// large the package is.
struct ReleaseComment {
    QString product;
    QString version;
    QString platform;
    qint64 size = 0;
};

// nullopt unless the text is exactly those four words with a positive whole size.
std::optional<ReleaseComment> parseReleaseComment(const QByteArray& comment);

} // namespace vorpin::update

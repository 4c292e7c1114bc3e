#pragma once

#include "runtime/Result.h"

#include <QByteArray>
#include <QString>

namespace vorpin::update {

// A minisign public key: the 8-byte key id and the Ed25519 key.
struct MinisignPublicKey {
    QByteArray keyId;
    QByteArray key;
};

// A minisign signature file (.minisig), decoded. Only the trusted comment is covered by a
// signature; the untrusted comment line is read past and never believed.
struct MinisignSignature {
    QByteArray algorithm; // "ED": Ed25519 over the BLAKE2b-512 of the file
    QByteArray keyId;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature; // over signature + trusted comment
};

// The build setting: Base64 text of the two-line public key file.
Result<MinisignPublicKey> parsePublicKeySetting(const QString& base64Text);
// The two-line public key file itself.
Result<MinisignPublicKey> parsePublicKeyFile(const QByteArray& text);
// The four-line signature file. Only minisign's default, prehashed form is taken: the legacy form
// signs the whole file and would have to hold it in memory, and nothing is published with it.
Result<MinisignSignature> parseSignatureFile(const QByteArray& text);

// Checks that the signature is by this key and that its trusted comment is the one signed; the
// comment can then be believed before the file is even fetched.
Status verifyTrustedComment(const MinisignPublicKey& key, const MinisignSignature& signature);

// Checks the file at path against the signature: key id, the file's signature, then the
// trusted comment's. Any failure means the file must not be used.
Status verifyFile(const MinisignPublicKey& key, const MinisignSignature& signature, const QString& path);

} // namespace vorpin::update

/*
 * Parses minisign public keys and signature files and checks a file against them with libsodium. A
 * key file has exactly two lines and a signature file four. verifyFile first checks the global
 * signature over the signature bytes plus the trusted comment, then hashes the file with
 * BLAKE2b-512 and checks the Ed25519 signature over that digest. Every parse or check failure
 * returns screen text.
 */
#include "update/Minisign.h"

#include <QFile>
#include <QList>

#include <sodium.h>

namespace vorpin::update {
namespace {

constexpr qsizetype KEY_ID_BYTES = 8;
constexpr qsizetype ALGORITHM_BYTES = 2;
const QByteArray UNTRUSTED_PREFIX = QByteArrayLiteral("untrusted comment: ");
const QByteArray TRUSTED_PREFIX = QByteArrayLiteral("trusted comment: ");
// Only prehashed signatures are accepted: the signed message is the file's BLAKE2b-512 digest, as
// verifyFile computes it.
const QByteArray PREHASHED = QByteArrayLiteral("ED");
const QByteArray KEY_ALGORITHM = QByteArrayLiteral("Ed");

bool sodiumReady() {
    // sodium_init runs once and its result is cached; only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Lines without their line ends (LF or CRLF); a last empty line after the final LF is dropped.
QList<QByteArray> textLines(const QByteArray& text) {
    // For example, "a\r\nb\n" gives the lines "a" and "b".
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

// Strict Base64 of exactly `size` bytes, or empty.
QByteArray decodeExact(const QByteArray& base64, qsizetype size) {
    // Characters outside Base64 abort the decoding, and the length must match exactly. Every
    // caller asks for a nonzero size, so an empty result always means failure.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

// Control bytes and DEL are rejected; bytes above 0x7f pass, so UTF-8 text is allowed.
bool isPrintable(const QByteArray& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Reads a 64-byte signature and a 32-byte key; the parsers' exact lengths guarantee both sizes.
bool verifyDetached(const QByteArray& signature, const QByteArray& message, const QByteArray& key) {
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

// BLAKE2b-512 of the whole file, read in pieces so a large package never sits in memory.
std::optional<QByteArray> fileDigest(QFile& file) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // Pieces of 64 KiB; a read error gives no digest at all.
    QByteArray piece(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(piece.data(), piece.size());
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(piece.constData()),
                                  static_cast<unsigned long long>(read));
    }
    QByteArray digest(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
    crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(digest.data()), crypto_generichash_BYTES_MAX);
    return digest;
}

} // namespace

// The setting holds Base64 of the whole key file text. Surrounding whitespace is trimmed, and text
// that decodes to nothing fails.
Result<MinisignPublicKey> parsePublicKeySetting(const QString& base64Text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(base64Text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return Result<MinisignPublicKey>::fail(QStringLiteral("The update key is not Base64 text"));
    return parsePublicKeyFile(decoded.decoded);
}

Result<MinisignPublicKey> parsePublicKeyFile(const QByteArray& text) {
    const QList<QByteArray> lines = textLines(text);
    if (lines.size() != 2 || !lines[0].startsWith(UNTRUSTED_PREFIX))
        return Result<MinisignPublicKey>::fail(QStringLiteral("The update key is not a minisign public key"));
    // 2 algorithm bytes, 8 key-id bytes and 32 key bytes make 42 bytes.
    const QByteArray raw = decodeExact(lines[1], ALGORITHM_BYTES + KEY_ID_BYTES + crypto_sign_PUBLICKEYBYTES);
    if (raw.isEmpty() || !raw.startsWith(KEY_ALGORITHM))
        return Result<MinisignPublicKey>::fail(QStringLiteral("The update key is not a minisign public key"));
    return Result<MinisignPublicKey>::ok(
        {raw.mid(ALGORITHM_BYTES, KEY_ID_BYTES), raw.mid(ALGORITHM_BYTES + KEY_ID_BYTES)});
}

Result<MinisignSignature> parseSignatureFile(const QByteArray& text) {
    const auto bad = [] { return Result<MinisignSignature>::fail(QStringLiteral("The signature is malformed")); };
    const QList<QByteArray> lines = textLines(text);
    if (lines.size() != 4 || !lines[0].startsWith(UNTRUSTED_PREFIX) || !lines[2].startsWith(TRUSTED_PREFIX))
        return bad();
    // 2 + 8 + 64 = 74 bytes for the signature line; the global signature is 64 bytes on its own.
    const QByteArray head = decodeExact(lines[1], ALGORITHM_BYTES + KEY_ID_BYTES + crypto_sign_BYTES);
    const QByteArray global = decodeExact(lines[3], crypto_sign_BYTES);
    const QByteArray trusted = lines[2].mid(TRUSTED_PREFIX.size());
    if (head.isEmpty() || global.isEmpty() || !isPrintable(trusted))
        return bad();
    const QByteArray algorithm = head.left(ALGORITHM_BYTES);
    // The algorithm is checked only after the structure is valid, so a malformed file reports
    // malformed.
    if (algorithm != PREHASHED)
        return Result<MinisignSignature>::fail(QStringLiteral("The signature uses an unknown algorithm"));
    return Result<MinisignSignature>::ok({algorithm, head.mid(ALGORITHM_BYTES, KEY_ID_BYTES),
                                          head.mid(ALGORITHM_BYTES + KEY_ID_BYTES), trusted, global});
}

Status verifyTrustedComment(const MinisignPublicKey& key, const MinisignSignature& signature) {
    if (!sodiumReady())
        return Status::fail(QStringLiteral("The signature check is unavailable"));
    // A key-id mismatch fails before any cryptographic check.
    if (signature.keyId != key.keyId)
        return Status::fail(QStringLiteral("The update is signed with another key"));
    // The global signature covers the 64 signature bytes followed by the trusted comment text,
    // which binds that comment to the signature.
    if (!verifyDetached(signature.globalSignature, signature.signature + signature.trustedComment, key.key))
        return Status::fail(QStringLiteral("The update's trusted comment does not match its signature"));
    return Status::ok();
}

Status verifyFile(const MinisignPublicKey& key, const MinisignSignature& signature, const QString& path) {
    // The comment is checked first, so a bad comment fails before the file is read.
    if (const Status comment = verifyTrustedComment(key, signature); !comment)
        return comment;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::fail(QStringLiteral("The update could not be read"));
    const std::optional<QByteArray> digest = fileDigest(file);
    if (!digest)
        return Status::fail(QStringLiteral("The update could not be read"));
    if (!verifyDetached(signature.signature, *digest, key.key))
        return Status::fail(QStringLiteral("The update's signature does not match"));
    return Status::ok();
}

} // namespace vorpin::update

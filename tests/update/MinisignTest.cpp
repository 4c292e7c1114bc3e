#include "update/Minisign.h"

#include "update/MinisignTool.h"

#include <gtest/gtest.h>

namespace vorpin::update {
namespace {

const QByteArray PACKAGE = QByteArrayLiteral("the new application, byte for byte\n").repeated(500);

MinisignPublicKey keyOf(const MinisignTool& tool) {
    const auto key = parsePublicKeySetting(tool.publicKeySetting());
    EXPECT_TRUE(key) << key.error().toStdString();
    return key ? key.value() : MinisignPublicKey{};
}

// Parses and verifies; the error text when either step fails, empty when the file is good.
QString check(const MinisignPublicKey& key, const QByteArray& signatureText, const QString& file) {
    const auto signature = parseSignatureFile(signatureText);
    if (!signature)
        return signature.error();
    const Status verified = verifyFile(key, signature.value(), file);
    return verified ? QString() : verified.error();
}

// Replaces the trusted comment line's text.
QByteArray withTrustedComment(QByteArray signature, const QByteArray& comment) {
    QList<QByteArray> lines = signature.split('\n');
    lines[2] = "trusted comment: " + comment;
    return lines.join('\n');
}

// The second line's key id replaced by another key's.
QByteArray withKeyIdOf(const QByteArray& signature, const MinisignPublicKey& key) {
    QList<QByteArray> lines = signature.split('\n');
    QByteArray raw = QByteArray::fromBase64(lines[1]);
    raw.replace(2, 8, key.keyId);
    lines[1] = raw.toBase64();
    return lines.join('\n');
}

class MinisignTest : public ::testing::Test {
protected:
    MinisignTool publisher;
    MinisignTool stranger{QStringLiteral("other")};
    MinisignPublicKey key = keyOf(publisher);
    QString package = publisher.write(QStringLiteral("package"), PACKAGE);
};

TEST_F(MinisignTest, TheToolsOwnSignaturesPass) {
    const QByteArray prehashed = publisher.sign(package);
    ASSERT_EQ(QByteArray::fromBase64(prehashed.split('\n')[1]).left(2), "ED");
    EXPECT_EQ(check(key, prehashed, package), QString());
    QByteArray crlf = prehashed;
    EXPECT_EQ(check(key, crlf.replace("\n", "\r\n"), package), QString());
    // The public key file itself reads the same as the Base64 setting.
    const auto fromFile = parsePublicKeyFile(publisher.publicKeyFile());
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile.value().keyId, key.keyId);
    EXPECT_EQ(fromFile.value().key, key.key);
}

TEST_F(MinisignTest, EveryTamperingFails) {
    const QByteArray good = publisher.sign(package);
    QByteArray changed = PACKAGE;
    changed[1234] = static_cast<char>(changed[1234] ^ 0x01);
    const QString changedFile = publisher.write(QStringLiteral("changed"), changed);
    const QString strangersFile = stranger.write(QStringLiteral("package"), PACKAGE);
    const QByteArray strangers = stranger.sign(strangersFile);

    struct Case {
        const char* what;
        QByteArray signature;
        QString file;
    };
    const Case cases[] = {
        {"a changed byte of the file", good, changedFile},
        {"a signature by another key", strangers, package},
        {"another key's signature under this key's id", withKeyIdOf(strangers, key), package},
        {"a changed trusted comment", withTrustedComment(good, "timestamp:2 file:package"), package},
        {"a truncated signature", good.left(good.size() - 20), package},
        {"a signature without its trusted comment", good.left(good.indexOf("trusted comment")), package},
        {"an empty signature", QByteArray(), package},
        {"an unprintable trusted comment", withTrustedComment(good, QByteArray("a\x01b", 3)), package},
    };
    for (const Case& c : cases)
        EXPECT_NE(check(key, c.signature, c.file), QString()) << c.what;
}

// The legacy form signs the whole file; nothing is published with it, so it is not taken even
// when it is genuine.
TEST_F(MinisignTest, TheLegacyWholeFileFormIsRefused) {
    const QByteArray legacy = publisher.sign(package, QStringLiteral("legacy"), true);
    ASSERT_EQ(QByteArray::fromBase64(legacy.split('\n')[1]).left(2), "Ed");
    EXPECT_EQ(check(key, legacy, package), QStringLiteral("The signature uses an unknown algorithm"));
}

TEST_F(MinisignTest, KeyIdMismatchIsNamed) {
    const QByteArray strangers = stranger.sign(stranger.write(QStringLiteral("package"), PACKAGE));
    EXPECT_EQ(check(key, strangers, package), QStringLiteral("The update is signed with another key"));
}

TEST(MinisignKey, MalformedKeySettingsAreRefused) {
    const char* settings[] = {"", "not base64 !", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKUldT", // a cut key
                              "aGVsbG8="};
    for (const char* setting : settings)
        EXPECT_FALSE(parsePublicKeySetting(QString::fromLatin1(setting))) << setting;
}

} // namespace
} // namespace vorpin::update

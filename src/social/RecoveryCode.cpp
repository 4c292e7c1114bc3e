/*
 * Makes and reads recovery codes. Random bytes become alphabet symbols by rejection sampling, and
 * typed text is filtered into the same dash-grouped form, since both paths end in grouped. The
 * compact code serves as the password and, once salted and hashed, gives the sign-in address, so
 * grouped and ungrouped input lead to the same account.
 */
#include "social/RecoveryCode.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <memory>

namespace vorpin::social {
namespace {

// sizeof counts the string's terminating zero, hence the minus one: 31 symbols.
constexpr int ALPHABET_SIZE = sizeof(RECOVERY_ALPHABET) - 1;
constexpr int BYTE_LIMIT = ALPHABET_SIZE * 8; // 248: the largest multiple of 31 a byte holds
const QString LOGIN_SALT = QStringLiteral("vezovu-member-logon-k3:");

bool inAlphabet(QChar c) {
    return QLatin1StringView(RECOVERY_ALPHABET).contains(c);
}

// Symbols are cut from the left into dash-joined runs of RECOVERY_GROUP, and a short tail stays
// short: seven symbols give ABCDE-FG, and empty input gives an empty string.
QString grouped(const QString& symbols) {
    QString out;
    for (int i = 0; i < symbols.size(); i += RECOVERY_GROUP) {
        if (i > 0)
            out += u'-';
        out += symbols.mid(i, RECOVERY_GROUP);
    }
    return out;
}

} // namespace

RandomByte systemRandomByte() {
    // Bytes come from the system generator in small batches; it is the platform's
    // cryptographically secure source (getrandom on Linux, SecRandom on macOS).
    struct Batch {
        std::array<quint32, 8> words{};
        // Starting at the full 32 bytes makes the very first call refill the batch.
        int used = sizeof(words);
    };
    auto batch = std::make_shared<Batch>();
    return [batch]() -> std::uint8_t {
        if (batch->used == int(sizeof(batch->words))) {
            QRandomGenerator::system()->fillRange(batch->words.data(), batch->words.size());
            batch->used = 0;
        }
        const int index = batch->used++;
        // Each 32-bit word yields four bytes, lowest first: index 5 takes word 1 shifted right by
        // 8.
        return std::uint8_t(batch->words[index / 4] >> (8 * (index % 4)));
    };
}

QString generateRecoveryCode(const RandomByte& next) {
    QString symbols;
    while (symbols.size() < RECOVERY_SYMBOLS) {
        const int byte = next();
        // A byte from 248 to 255 is skipped and another is drawn, so the loop runs until 20
        // symbols are accepted.
        if (byte >= BYTE_LIMIT)
            continue;
        symbols += QLatin1Char(RECOVERY_ALPHABET[byte % ALPHABET_SIZE]);
    }
    return grouped(symbols);
}

QString normalizeRecoveryCode(const QString& input) {
    QString symbols;
    // Uppercasing first lets lower-case input match. Dashes, spaces and any other non-alphabet
    // characters drop out, and nothing after the twentieth symbol is kept.
    for (QChar c : input.toUpper()) {
        if (symbols.size() == RECOVERY_SYMBOLS)
            break;
        if (inAlphabet(c))
            symbols += c;
    }
    return grouped(symbols);
}

bool isValidRecoveryCode(const QString& input) {
    // Because normalization cuts at 20, input with extra symbols still counts as valid; only fewer
    // than 20 alphabet symbols fail.
    return compactRecoveryCode(normalizeRecoveryCode(input)).size() == RECOVERY_SYMBOLS;
}

QString compactRecoveryCode(const QString& code) {
    QString compact = code.toUpper();
    compact.remove(u'-');
    return compact;
}

QString sha256Hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString loginAddress(const QString& code, const QString& domain) {
    const QString hash = sha256Hex(LOGIN_SALT + compactRecoveryCode(code));
    return u'u' + hash.left(31) + u'@' + domain;
}

} // namespace vorpin::social

/*
 * Turns a package's signed comment into product, version, platform and size, or nullopt for
 * anything else.
 */
#include "update/ReleaseComment.h"

#include <QList>

#include <algorithm>

namespace vorpin::update {

std::optional<ReleaseComment> parseReleaseComment(const QByteArray& comment) {
    // Splitting on single spaces means a doubled space yields an empty word: "a  b size=1" gives
    // four words with an empty second one, which the isEmpty checks below refuse.
    const QList<QByteArray> words = comment.split(' ');
    if (words.size() != 4 || !words[3].startsWith("size="))
        return std::nullopt;
    const QByteArray sizeText = words[3].mid(5);
    // toLongLong alone would also take forms such as a leading sign, so every character must be a
    // digit; ok then refuses digit strings too large for qint64.
    const bool digitsOnly = !sizeText.isEmpty() &&
                            std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; });
    bool ok = false;
    const qint64 size = sizeText.toLongLong(&ok);
    if (!digitsOnly || !ok || size <= 0 || words[0].isEmpty() || words[1].isEmpty() || words[2].isEmpty())
        return std::nullopt;
    return ReleaseComment{QString::fromUtf8(words[0]), QString::fromUtf8(words[1]), QString::fromUtf8(words[2]), size};
}

} // namespace vorpin::update

/*
 * Decodes rig text as UTF-8 and drops code points in the Unicode Other categories (controls,
 * format, surrogates, private use, unassigned).
 */
#include "rig/RigEncoding.h"

#include <QChar>
#include <QList>

namespace vorpin::rig {
namespace {

bool isOtherCategory(char32_t codePoint) {
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

} // namespace

QString cleanRigText(QByteArrayView bytes) {
    const QString text = QString::fromUtf8(bytes);
    QString kept;
    kept.reserve(text.size());
    for (const uint codePoint : text.toUcs4()) {
        if (!isOtherCategory(codePoint))
            kept += QChar::fromUcs4(codePoint);
    }
    // Trimming comes after filtering, so whitespace left at either end once a control character is
    // removed is also cut.
    return kept.trimmed();
}

} // namespace vorpin::rig

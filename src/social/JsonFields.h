#pragma once

#include <QJsonValue>
#include <QString>

namespace vorpin::social {

// A number from a backend row: it may come as a number or as numeric text; anything else is 0.
inline qint64 numberOf(const QJsonValue& value) {
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    bool ok = false;
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? static_cast<qint64>(parsed) : 0;
}

// A text field; empty when it is not text.
inline QString textOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}

// At most `max` code points of text from someone else, never a broken surrogate pair.
inline QString cutToCodePoints(const QString& text, int max) {
    int points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (points == max)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++points;
    }
    return text;
}

} // namespace vorpin::social

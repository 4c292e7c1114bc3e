/*
 * Turns plain text, exceptions, backend error values and any JSON value into one line a screen can
 * show; error values and JSON objects share joinedText and fall back to compact JSON text when it
 * gives nothing.
 */
#include "social/ErrorDisplay.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace vorpin::social {
namespace {

// A field of any non-string type, a number included, counts as absent.
QString stringField(const QJsonObject& json, QLatin1String name) {
    const QJsonValue value = json.value(name);
    return value.isString() ? value.toString() : QString();
}

// The joined form, or empty when none of message, a differing details or hint is there.
QString joinedText(const QString& message, const QString& details, const QString& hint, const QString& code) {
    QStringList parts;
    if (!message.isEmpty())
        parts << message;
    // Details equal to the message are dropped, so message "x" with details "x" shows just "x".
    if (!details.isEmpty() && details != message)
        parts << details;
    if (!hint.isEmpty())
        parts << hint;
    if (parts.isEmpty())
        return {};
    QString text = parts.join(QStringLiteral(" — "));
    // A code alone never makes text: with only a code the result is empty and callers fall back.
    if (!code.isEmpty())
        text += QStringLiteral(" (%1)").arg(code);
    return text;
}

} // namespace

QString errorDisplayText(const QString& text) {
    return text;
}

QString errorDisplayText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString errorDisplayText(const BackendError& error) {
    const QString text = joinedText(error.message, error.details, error.hint, error.code);
    // Empty when message, details and hint are all empty, whatever the code holds.
    if (!text.isEmpty())
        return text;
    // An error value with no text at all: its JSON form, as any other object.
    QJsonObject json{{QStringLiteral("message"), error.message},
                     {QStringLiteral("details"), error.details},
                     {QStringLiteral("hint"), error.hint},
                     {QStringLiteral("code"), error.code}};
    // Goes through the object case, which again yields nothing from joinedText, so an error with
    // only code "42" shows its four fields as compact JSON.
    return errorDisplayText(QJsonValue(json));
}

QString errorDisplayText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject json = value.toObject();
        const QString text =
            joinedText(stringField(json, QLatin1String("message")), stringField(json, QLatin1String("details")),
                       stringField(json, QLatin1String("hint")), stringField(json, QLatin1String("code")));
        return text.isEmpty() ? QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) : text;
    }
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Double:
        // Seventeen significant digits let the text round-trip the double, e.g. 0.1 shows as
        // 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Undefined:
        break;
    }
    // Only an Undefined value gets here.
    return QString::fromUtf8(SOMETHING_WENT_WRONG);
}

} // namespace vorpin::social

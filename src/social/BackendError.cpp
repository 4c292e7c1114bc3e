/*
 * Builds the error value from whichever JSON shape a failing service sends, falling back to a text
 * naming the HTTP status. It also makes the fixed errors for calls that got no usable answer.
 * parseErrorBody reads message, details, hint and code through the helpers below, each of which
 * tolerates missing or mistyped fields.
 */
#include "social/BackendError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorpin::social {
namespace {

// Text of a field that may be text, a number (Auth's legacy integer code) or null.
QString textField(const QJsonObject& json, QLatin1String name) {
    const QJsonValue value = json.value(name);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 17);
    return {};
}

// The first listed name holding non-empty text wins, so msg beats message and error_description
// beats error: an OAuth body yields its description as the message.
QString firstText(const QJsonObject& json, std::initializer_list<QLatin1String> names) {
    for (const QLatin1String name : names) {
        const QJsonValue value = json.value(name);
        if (value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

// PostgREST and Auth send a text code; Auth's legacy body has the HTTP status as `code` and
// the name as `error_code`; the OAuth shape names the error in `error`.
QString errorCode(const QJsonObject& json) {
    if (const QJsonValue code = json.value(QLatin1String("code")); code.isString())
        return code.toString();
    if (const QJsonValue name = json.value(QLatin1String("error_code")); name.isString())
        return name.toString();
    if (json.value(QLatin1String("error_description")).isString() && json.value(QLatin1String("error")).isString())
        return json.value(QLatin1String("error")).toString();
    // Last resort: a numeric code, as in Auth's legacy {code: 400, msg}, gives "400"; when
    // error_code is present, the name was already taken above.
    return textField(json, QLatin1String("code"));
}

QString statusText(int status) {
    // Any status under 500, including 0, reads as a refusal.
    if (status >= 500)
        return QStringLiteral("The Social server had a problem (HTTP %1). Try again later.").arg(status);
    return QStringLiteral("The Social server refused the request (HTTP %1).").arg(status);
}

} // namespace

BackendError parseErrorBody(int status, const QByteArray& body) {
    BackendError error;
    error.status = status;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject json = document.object();
        error.message = firstText(json, {QLatin1String("msg"), QLatin1String("message"),
                                         QLatin1String("error_description"), QLatin1String("error")});
        error.details = textField(json, QLatin1String("details"));
        error.hint = textField(json, QLatin1String("hint"));
        error.code = errorCode(json);
    }
    // Covers a non-JSON or empty body, a JSON array, and an object with none of the message
    // fields.
    if (error.message.isEmpty())
        error.message = statusText(status);
    return error;
}

BackendError unreachableError(const QString& detail) {
    // Status 0 marks that no answer arrived; the network layer's text goes in details.
    return {QString::fromUtf8(UNREACHABLE_TEXT), detail, {}, {}, 0};
}

BackendError notConfiguredError() {
    BackendError error;
    error.message = QStringLiteral("Social is not configured in this build.");
    return error;
}

BackendError timeoutError() {
    return {QString::fromUtf8(TIMEOUT_TEXT), {}, {}, {}, 0};
}

BackendError unreadableAnswer(int status) {
    return {QString::fromUtf8(UNREADABLE_TEXT), {}, {}, {}, status};
}

} // namespace vorpin::social

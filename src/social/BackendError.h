#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vorpin::social {

// The error value of every table, procedure and auth call: the backend's own fields when it
// sent them, or a clear text made here when no usable answer arrived.
struct BackendError {
    QString message;
    QString details;
    QString hint;
    QString code;
    int status = 0; // HTTP status of the answer; 0 when none arrived

    friend bool operator==(const BackendError&, const BackendError&) = default;
};

// What every table, procedure and auth call yields: data, or an error value (never both).
struct BackendResponse {
    QJsonValue data; // null when the answer had no body (204) or no row matched maybeSingle()
    std::optional<BackendError> error;
    int status = 0;

    bool ok() const { return !error.has_value(); }
};

// Texts of the errors made on this side.
inline constexpr char UNREACHABLE_TEXT[] = "Could not reach the Social server. Check your connection and try again.";
inline constexpr char TIMEOUT_TEXT[] = "The Social server did not answer within 10 seconds. Try again.";
inline constexpr char UNREADABLE_TEXT[] = "The Social server sent an answer the app could not read.";
inline constexpr char UNSAFE_URL_TEXT[] = "The Social server address must use https.";

// The error value of a non-success answer, from any of the body shapes the services send:
// PostgREST {code, message, details, hint}, Auth {code, message} or {error_code, msg}, OAuth
// {error, error_description}, the gateway's {message, hint}. A body that is none of these
// gives a text naming the HTTP status.
BackendError parseErrorBody(int status, const QByteArray& body);

// No answer at all: the connection failed (detail: the network layer's text).
BackendError unreachableError(const QString& detail);
BackendError timeoutError();
// Social has no backend settings in this build: nothing was sent.
BackendError notConfiguredError();
// A success status whose body is not the JSON the call expects.
BackendError unreadableAnswer(int status);

} // namespace vorpin::social

#pragma once

#include "runtime/Result.h"
#include "social/BackendError.h"

#include <QJsonValue>
#include <QString>

#include <exception>

namespace vorpin::social {

inline constexpr char SOMETHING_WENT_WRONG[] = "Something went wrong.";

// The text a social screen shows for an error:
// a text is shown unchanged;
QString errorDisplayText(const QString& text);
// an exception shows its message;
QString errorDisplayText(const std::exception& error);
// an error value shows its non-empty message, its details when they differ from the message,
// and its hint, joined by " — ", then " (code)" when there is a code;
QString errorDisplayText(const BackendError& error);
// any JSON value: an object with such fields as above, any other object as JSON text, a
// string unchanged, anything else in its text form; "Something went wrong." when nothing can
// be shown.
QString errorDisplayText(const QJsonValue& value);

// A failed result carrying the error as a screen shows it.
template <class T> Result<T> displayedFailure(const BackendError& error) {
    return Result<T>::fail(errorDisplayText(error));
}

} // namespace vorpin::social

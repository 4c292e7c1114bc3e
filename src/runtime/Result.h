#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace vorpin {

// Outcome of an operation that fails with a text meant for the user or the page.
// Chosen over exceptions so coroutine chains never lose a failure silently.
template <class T> class Result {
public:
    static Result ok(T value) { return Result(std::move(value), {}); }
    static Result fail(QString error) { return Result(std::nullopt, std::move(error)); }

    bool isOk() const { return value_.has_value(); }
    explicit operator bool() const { return isOk(); }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    const QString& error() const { return error_; }

private:
    Result(std::optional<T> value, QString error) : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    QString error_;
};

template <> class Result<void> {
public:
    static Result ok() { return Result(true, {}); }
    static Result fail(QString error) { return Result(false, std::move(error)); }

    bool isOk() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const QString& error() const { return error_; }

private:
    Result(bool ok, QString error) : ok_(ok), error_(std::move(error)) {}
    bool ok_;
    QString error_;
};

using Status = Result<void>;

} // namespace vorpin

#pragma once

#include <QString>

#include <exception>

namespace vorpin::automation {

// The executor's own refusal: its text goes to the outside caller unchanged. Anything else
// thrown while running a command is an unexpected failure and is hidden from the caller.
class CommandRefusal : public std::exception {
public:
    explicit CommandRefusal(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

} // namespace vorpin::automation

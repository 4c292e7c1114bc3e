/*
 * Reads the leading number of a text without locale rules. readSign skips leading white space and
 * one sign. The digit scanners find where the number ends. toNumber converts that ASCII slice with
 * std::from_chars and applies the sign.
 */
#include "profiles/NumberText.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <limits>

namespace vorpin::profiles {
namespace {

qsizetype skipSpace(QStringView text, qsizetype i) {
    // QChar::isSpace accepts Unicode white space, not only ASCII.
    while (i < text.size() && text[i].isSpace())
        ++i;
    return i;
}

qsizetype skipDigits(QStringView text, qsizetype i) {
    // Only ASCII 0 to 9 count, so digits of other scripts end the number.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    return i;
}

// An already checked run of ASCII digits with at most one point ("12", "12.5", ".5", "12."), read
// independently of the process locale. Out of range means too large (infinity) when the whole
// part has a digit other than 0, else too small (0); callers clamp.
double toNumber(bool negative, QStringView run) {
    const QByteArray ascii = run.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    // Example: a 400-digit whole part reads as infinity, while a fraction with hundreds of leading
    // zeros reads as 0.
    if (error == std::errc::result_out_of_range) {
        const qsizetype point = ascii.indexOf('.');
        const QByteArray whole = point < 0 ? ascii : ascii.first(point);
        const bool large = std::any_of(whole.begin(), whole.end(), [](char c) { return c != '0'; });
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

struct Start {
    bool negative = false;
    // Index of the first character after the white space and sign.
    qsizetype digits = 0;
};

Start readSign(QStringView text) {
    Start start{false, skipSpace(text, 0)};
    if (start.digits < text.size() && (text[start.digits] == u'+' || text[start.digits] == u'-')) {
        start.negative = text[start.digits] == u'-';
        ++start.digits;
    }
    return start;
}

} // namespace

std::optional<double> readLeadingInteger(QStringView text) {
    const Start start = readSign(text);
    const qsizetype end = skipDigits(text, start.digits);
    // White space or a sign alone is not a number.
    if (end == start.digits)
        return std::nullopt;
    // Example: "  -12.7" slices "12" and returns -12.
    return toNumber(start.negative, text.sliced(start.digits, end - start.digits));
}

std::optional<double> readLeadingDecimal(QStringView text) {
    const Start start = readSign(text);
    qsizetype end = skipDigits(text, start.digits);
    bool anyDigit = end > start.digits;
    if (end < text.size() && text[end] == u'.') {
        const qsizetype fraction = skipDigits(text, end + 1);
        // A point needs a digit on at least one side: "." gives nullopt, "-.5" reads -0.5.
        anyDigit = anyDigit || fraction > end + 1;
        end = fraction;
    }
    if (!anyDigit)
        return std::nullopt;
    return toNumber(start.negative, text.sliced(start.digits, end - start.digits));
}

} // namespace vorpin::profiles

// Automation command arguments as a local script or the cloud queue sends them: any JSON. Every
// argument check either refuses with a text or yields a value inside its range.
//
// Input: the action name up to the first line break, then the arguments as JSON text.
#include "../support/FuzzSupport.h"
#include "automation/CommandRefusal.h"
#include "automation/CommandSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>

using namespace vorpin;
using namespace vorpin::automation;

namespace {

// Runs one check; a refusal is a fine answer as long as it says something.
template <class Check> void checked(Check check) {
    try {
        check();
    } catch (const CommandRefusal& refusal) {
        fuzz::require(!refusal.text().isEmpty(), "a refusal has a text");
    }
}

void checkValue(const QJsonValue& value) {
    checked([&] {
        const int code = modeCodeArgument(value);
        fuzz::require(modeKeyOfCode(code).has_value(), "a mode argument is one of the six codes");
    });
    for (const auto& range : {std::pair{250, 650}, std::pair{0, 90}, std::pair{1, 5}, std::pair{0, 100}}) {
        const int low = range.first; // named: clang 14 cannot capture structured bindings
        const int high = range.second;
        checked([&] {
            const int number = wholeNumber(value, low, high, QStringLiteral("value"));
            fuzz::require(number >= low && number <= high, "a whole number is within its range");
            fuzz::require(static_cast<double>(number) == value.toDouble(), "a whole number is the one sent");
        });
    }
    checked([&] {
        const profiles::Curve curve = checkCurve(value);
        fuzz::require(curve.size() >= 2 && curve.size() <= profiles::CURVE_MAX_POINTS, "a curve has 2 to 6 points");
        fuzz::require(curve.first().timeSecs == 0, "a curve starts at 0 s");
        fuzz::require(std::all_of(curve.begin(), curve.end(),
                                  [](const profiles::CurvePoint& p) {
                                      return p.tempF >= profiles::MIN_TEMP_F && p.tempF <= profiles::MAX_TEMP_F &&
                                             p.timeSecs >= 0 && p.timeSecs <= profiles::CURVE_MAX_TIME_SECS;
                                  }),
                      "every curve point is within the rig's limits");
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype lineBreak = input.indexOf('\n');
    const QString action = QString::fromUtf8(lineBreak < 0 ? input : input.first(lineBreak));
    const QByteArray argsJson = lineBreak < 0 ? QByteArray() : input.sliced(lineBreak + 1);
    // Wrapped in a list so that a bare number or text is an argument too.
    const QJsonValue args = QJsonDocument::fromJson("[" + argsJson + "]").array().at(0);

    checkValue(args);
    for (const QJsonValue& value : args.toObject())
        checkValue(value);
    for (const QJsonValue& value : args.toArray())
        checkValue(value);
    fuzz::require(!describeCommand(action, args).isNull(), "every command can be described");
    return 0;
}

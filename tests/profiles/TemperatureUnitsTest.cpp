/*
 * Checks the temperature conversions and the reading of typed temperature entries against a JSON
 * table shared with the screens. Both sides must agree on every value. It also checks that the
 * Celsius stepper's range converts back inside the Fahrenheit target range.
 */
#include "profiles/TemperatureUnits.h"
#include "profiles/TestPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vorpin::profiles;

namespace {

// The conversions and typed-temperature reading the screens get from C++, as a shared table.
QJsonObject sharedCases() {
    // The fixture directory comes from the build as a string macro. If the file cannot be opened,
    // the object is empty and the callers' non-empty asserts fail.
    QFile file(QStringLiteral(VORPIN_TEST_FIXTURES "/unit-conversions.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Each table is a list of [input, expected] pairs compared with exact double equality.
template <class Convert> void expectPairs(const QJsonObject& cases, const char* table, Convert convert) {
    const QJsonArray pairs = cases.value(QLatin1String(table)).toArray();
    ASSERT_FALSE(pairs.isEmpty()) << table;
    for (const QJsonValue& pair : pairs) {
        const double input = pair[0].toDouble();
        EXPECT_EQ(convert(input), pair[1].toDouble()) << table << " of " << input;
    }
}

} // namespace

TEST(TemperatureUnits, ConversionsMatchTheSharedTable) {
    const QJsonObject cases = sharedCases();
    expectPairs(cases, "fahrenheitToHalfCelsius", [](double f) { return fahrenheitToHalfCelsius(f); });
    expectPairs(cases, "celsiusToFahrenheit", [](double c) { return double(celsiusToFahrenheit(c)); });
    expectPairs(cases, "fahrenheitDeltaToHalfCelsius", [](double d) { return fahrenheitDeltaToHalfCelsius(d); });
    const QJsonObject stepper = cases.value(QStringLiteral("celsiusStepper")).toObject();
    EXPECT_EQ(celsiusStepperMin(), stepper.value(QStringLiteral("min")).toInt());
    EXPECT_EQ(celsiusStepperMax(), stepper.value(QStringLiteral("max")).toInt());
}

TEST(TemperatureUnits, TypedEntriesMatchTheSharedTable) {
    const QJsonArray entries = sharedCases().value(QStringLiteral("temperatureEntries")).toArray();
    ASSERT_FALSE(entries.isEmpty());
    for (const QJsonValue& entry : entries) {
        const QString text = entry[QStringLiteral("text")].toString();
        const auto unit = entry[QStringLiteral("unit")].toString() == QStringLiteral("C") ? TemperatureUnit::Celsius
                                                                                          : TemperatureUnit::Fahrenheit;
        const QJsonValue expected = entry[QStringLiteral("fahrenheit")];
        const auto read = readTemperatureEntry(text, unit);
        // A null expected value means the text must be rejected.
        if (expected.isNull())
            EXPECT_EQ(read, std::nullopt) << text.toStdString();
        else
            EXPECT_EQ(read, expected.toInt()) << text.toStdString();
    }
}

TEST(TemperatureUnits, CelsiusStepperStopsInsideTheFahrenheitRange) {
    EXPECT_GE(celsiusToFahrenheit(celsiusStepperMin()), TARGET_MIN_F);
    EXPECT_LE(celsiusToFahrenheit(celsiusStepperMax()), TARGET_MAX_F);
    // The top of the stepper converts to 649, one below what a 650 °F cap would allow if that is
    // TARGET_MAX_F.
    EXPECT_EQ(celsiusToFahrenheit(celsiusStepperMax()), 649);
}

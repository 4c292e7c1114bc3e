/*
 * Converts between the whole Fahrenheit values the app keeps and the Celsius it shows and accepts,
 * and reads typed temperatures in either unit. Fahrenheit results go through saturate, so they are
 * whole and bounded; shown Celsius is rounded to half degrees by doubling, rounding and halving.
 */
#include "profiles/TemperatureUnits.h"

#include "profiles/NumberText.h"
#include "profiles/Rounding.h"

#include <QString>

#include <cmath>

namespace vorpin::profiles {
namespace {

int saturate(double value) {
    return roundClamp(value, -SATURATION_LIMIT, SATURATION_LIMIT);
}

} // namespace

double fahrenheitToHalfCelsius(double fahrenheit) {
    // Doubling before rounding gives half-degree steps: 350 °F gives 318 * 5 / 9 = 176.67, doubled
    // 353.33, rounded 353, halved 176.5.
    return roundHalfUp((fahrenheit - 32) * 5 / 9 * 2) / 2;
}

int celsiusToFahrenheit(double celsius) {
    return saturate(celsius * 9 / 5 + 32);
}

double fahrenheitDeltaToHalfCelsius(double deltaFahrenheit) {
    return roundHalfUp(deltaFahrenheit * 5 / 9 * 2) / 2;
}

int celsiusStepperMin() {
    // ceil here and floor below move each bound towards the middle, so a Celsius value at either
    // end never converts to a Fahrenheit value outside TARGET_MIN_F to TARGET_MAX_F.
    return int(std::ceil((TARGET_MIN_F - 32) * 5.0 / 9));
}

int celsiusStepperMax() {
    return int(std::floor((TARGET_MAX_F - 32) * 5.0 / 9));
}

std::optional<TemperatureUnit> temperatureUnitNamed(QStringView name) {
    if (name == u"F")
        return TemperatureUnit::Fahrenheit;
    if (name == u"C")
        return TemperatureUnit::Celsius;
    return std::nullopt;
}

std::optional<double> readScreenTemperature(QStringView text, TemperatureUnit unit) {
    if (unit == TemperatureUnit::Fahrenheit)
        return readLeadingInteger(text);
    return readLeadingDecimal(text.toString().replace(u',', u'.'));
}

std::optional<int> readTemperatureEntry(QStringView text, TemperatureUnit unit) {
    const std::optional<double> typed = readScreenTemperature(text, unit);
    if (!typed)
        return std::nullopt;
    // A Fahrenheit entry is only rounded and bounded; a Celsius entry is converted, so "176,5"
    // reads 176.5 and gives 349.7, rounded to 350.
    return unit == TemperatureUnit::Fahrenheit ? saturate(*typed) : celsiusToFahrenheit(*typed);
}

} // namespace vorpin::profiles

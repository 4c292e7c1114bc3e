#pragma once

#include "profiles/ProfileLimits.h"

#include <QStringView>

#include <optional>

namespace vorpin::profiles {

// Every temperature that is stored, compared or sent is whole degrees Fahrenheit; Celsius is
// only shown (in half degrees) and typed.

// Shown Celsius in half degrees: 350 °F shows 176.5.
double fahrenheitToHalfCelsius(double fahrenheit);
// Whole Fahrenheit of an entered Celsius value: 343.5 gives 650.
int celsiusToFahrenheit(double celsius);
// Shown Celsius of a temperature difference (no 32 offset): -10 °F shows -5.5.
double fahrenheitDeltaToHalfCelsius(double deltaFahrenheit);

// The target stepper's Celsius bounds: its Fahrenheit bounds converted inwards (149 and 343),
// so in Celsius it stops at 649 °F.
int celsiusStepperMin();
int celsiusStepperMax();

enum class TemperatureUnit { Fahrenheit, Celsius };

// "F" or "C" (the screen's unit and the rig's display unit alike); nullopt for any other text.
std::optional<TemperatureUnit> temperatureUnitNamed(QStringView name);

// A typed temperature as whole °F: in °F the leading whole number, in °C the leading decimal
// number (a comma counts as the point) converted. nullopt when the text does not start with a
// number. Values far outside every range saturate at +-1000000; callers clamp to their range.
std::optional<int> readTemperatureEntry(QStringView text, TemperatureUnit unit);
// The number a typed temperature starts with, in its own unit: in °F the leading whole number,
// in °C the leading decimal number (a comma counts as the point). nullopt when there is none.
std::optional<double> readScreenTemperature(QStringView text, TemperatureUnit unit);

} // namespace vorpin::profiles

import { describe, expect, it } from "vitest";
import casesJson from "../../../tests/fixtures/unit-conversions.json";
import {
  CELSIUS_STEPPER_MAX,
  CELSIUS_STEPPER_MIN,
  celsiusToFahrenheit,
  fahrenheitDeltaToHalfCelsius,
  fahrenheitToHalfCelsius,
  readTemperatureEntry,
  type TemperatureUnit,
} from "./units";

// The same table drives the host's conversions (tests/profiles/TemperatureUnitsTest.cpp).
const cases = casesJson as unknown as {
  fahrenheitToHalfCelsius: [number, number][];
  celsiusToFahrenheit: [number, number][];
  fahrenheitDeltaToHalfCelsius: [number, number][];
  celsiusStepper: { min: number; max: number };
  temperatureEntries: { text: string; unit: TemperatureUnit; fahrenheit: number | null }[];
};

describe("temperature units", () => {
  it.each(cases.fahrenheitToHalfCelsius)("%s °F shows %s °C", (f, c) => {
    expect(fahrenheitToHalfCelsius(f)).toBe(c);
  });

  it.each(cases.celsiusToFahrenheit)("%s °C is %s °F", (c, f) => {
    expect(celsiusToFahrenheit(c)).toBe(f);
  });

  it.each(cases.fahrenheitDeltaToHalfCelsius)("a difference of %s °F shows %s °C", (d, c) => {
    expect(fahrenheitDeltaToHalfCelsius(d)).toBe(c);
  });

  it("stops the Celsius stepper inside the Fahrenheit range", () => {
    expect([CELSIUS_STEPPER_MIN, CELSIUS_STEPPER_MAX]).toEqual([cases.celsiusStepper.min, cases.celsiusStepper.max]);
  });

  it.each(cases.temperatureEntries)("reads $unit entry '$text' as $fahrenheit °F", ({ text, unit, fahrenheit }) => {
    expect(readTemperatureEntry(text, unit)).toBe(fahrenheit);
  });
});

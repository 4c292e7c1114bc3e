// Temperature units for the screens. Every temperature that is stored, compared or sent is whole
// degrees Fahrenheit; Celsius is only shown (in half degrees) and typed. These mirror the host's
// conversions exactly (both are tested against tests/fixtures/unit-conversions.json) so that a
// stepper or a text field can convert on every keystroke without a round trip.

export type TemperatureUnit = "F" | "C";

export const TARGET_MIN_F = 300;
export const TARGET_MAX_F = 650;

// Nearest whole number, halves towards plus infinity (-2.5 gives -2).
const round = Math.round;

// Values far outside every range saturate here, as in the host; callers clamp to their range.
const SATURATION = 1_000_000;
const saturate = (value: number) => Math.max(-SATURATION, Math.min(SATURATION, round(value)));

// Shown Celsius in half degrees: 350 °F shows 176.5.
export function fahrenheitToHalfCelsius(fahrenheit: number): number {
  return round(((fahrenheit - 32) * 5) / 9 * 2) / 2;
}

// Whole Fahrenheit of an entered Celsius value: 343.5 gives 650.
export function celsiusToFahrenheit(celsius: number): number {
  return saturate((celsius * 9) / 5 + 32);
}

// Shown Celsius of a temperature difference (no 32 offset): -10 °F shows -5.5.
export function fahrenheitDeltaToHalfCelsius(deltaFahrenheit: number): number {
  return round((deltaFahrenheit * 5) / 9 * 2) / 2;
}

// The target stepper's Celsius bounds: its Fahrenheit bounds converted inwards (149 and 343).
export const CELSIUS_STEPPER_MIN = Math.ceil(((TARGET_MIN_F - 32) * 5) / 9);
export const CELSIUS_STEPPER_MAX = Math.floor(((TARGET_MAX_F - 32) * 5) / 9);

const LEADING_INTEGER = /^\s*([+-]?\d+)/;
const LEADING_DECIMAL = /^\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+))/;

// A typed temperature as whole °F, or null when the text does not start with a number. In °F the
// leading whole number counts; in °C the leading decimal number, with a comma as the point.
export function readTemperatureEntry(text: string, unit: TemperatureUnit): number | null {
  if (unit === "F") {
    const match = LEADING_INTEGER.exec(text);
    return match ? saturate(Number(match[1])) : null;
  }
  const match = LEADING_DECIMAL.exec(text.replace(/,/g, "."));
  return match ? celsiusToFahrenheit(Number(match[1])) : null;
}

// The screens' own reading of typed numbers.

/** The leading whole number of a text ("45s" reads 45), or null. */
export function readLeadingInteger(text: string): number | null {
  const match = LEADING_INTEGER.exec(text);
  return match ? Number(match[1]) : null;
}

/** The number typed in a temperature field, in the field's own unit: °F whole, °C decimal. */
export function readScreenTemperature(text: string, unit: TemperatureUnit): number | null {
  if (unit === "F") return readLeadingInteger(text);
  const match = LEADING_DECIMAL.exec(text.replace(/,/g, "."));
  return match ? Number(match[1]) : null;
}

/** A whole-°F temperature as the screen shows it. */
export function toScreenUnit(fahrenheit: number, unit: TemperatureUnit): number {
  return unit === "C" ? fahrenheitToHalfCelsius(fahrenheit) : fahrenheit;
}

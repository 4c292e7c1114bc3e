import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { host } from "../host/host";

// The profile vocabulary the screens show (heat modes, profile colours, the ranges of the
// target stepper and the hold control) comes from C++, which owns it; the page asks once.

export interface HeatModeInfo {
  shareIndex: number;
  code: number;
  key: string;
  name: string;
  /** Path in a 14 by 10 box; null: the button shows the word only. */
  icon: string | null;
}

export interface ProfileColors {
  fill: string;
  text: string;
}

export type Range = [number, number];

export interface Vocabulary {
  heatModes: HeatModeInfo[];
  /** Profiles 1 to 5 in order. */
  profileColors: ProfileColors[];
  unknownProfileColors: ProfileColors;
  ranges: { holdDuration: Range };
  curve: { minTempF: number; maxTempF: number; maxTimeSecs: number };
}

let vocabulary: Promise<Vocabulary | null> | null = null;

function loadVocabulary(): Promise<Vocabulary | null> {
  vocabulary ??= call<Vocabulary>("profile_vocabulary");
  return vocabulary;
}

/** Null until C++ has answered (and when it cannot). */
export function useVocabulary(): Vocabulary | null {
  const [value, setValue] = useState<Vocabulary | null>(null);
  useEffect(() => {
    let live = true;
    void loadVocabulary().then((v) => live && setValue(v));
    return () => {
      live = false;
    };
  }, []);
  return value;
}

export function colorsOfProfile(v: Vocabulary | null, profile: number): ProfileColors | null {
  if (!v) return null;
  return v.profileColors[profile - 1] ?? v.unknownProfileColors;
}

/** The hold duration of a profile that has none of its own. */
export const DEFAULT_HOLD_DURATION = 30;

export type HoldDurations = Record<string, number>;

/**
 * The interface's hold durations per profile: read at start, kept current by
 * "profiles:hold_durations" (local edits and the rig's reports), changed through C++, which
 * clamps and stores them and answers with the whole map.
 */
export function useHoldDurations(): {
  durations: HoldDurations;
  update: (profile: number, seconds: number) => Promise<HoldDurations | null>;
} {
  const [durations, setDurations] = useState<HoldDurations>({});
  useEffect(() => {
    const off = host().on("profiles:hold_durations", (map) => map && setDurations(map));
    let live = true;
    void call<HoldDurations>("profile_hold_durations").then((map) => live && map && setDurations(map));
    return () => {
      live = false;
      off();
    };
  }, []);
  const update = async (profile: number, seconds: number) => {
    const map = await call<HoldDurations>("profile_update_hold_duration", { profile, seconds });
    if (map) setDurations(map);
    return map;
  };
  return { durations, update };
}

export function holdDurationOf(durations: HoldDurations, profile: number): number {
  return durations[String(profile)] ?? DEFAULT_HOLD_DURATION;
}

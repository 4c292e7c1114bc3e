import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";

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
  /** The rig's profile numbers, 1 to 5. */
  profiles: number[];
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

/** Sets a profile's hold duration; C++ clamps and stores it and tells the screens. */
export function updateHoldDuration(profile: number, seconds: number): Promise<unknown> {
  return call("profile_update_hold_duration", { profile, seconds });
}

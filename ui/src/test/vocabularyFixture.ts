// The vocabulary the host answers to profile_vocabulary, for page tests and dev tooling.
export const vocabularyFixture = {
  heatModes: [
    { shareIndex: 0, code: 161, key: "steady", name: "Steady", icon: "M1 5h12" },
    { shareIndex: 1, code: 177, key: "ascent", name: "Ascent", icon: "M1 8 L13 2" },
    { shareIndex: 2, code: 193, key: "descent", name: "Descent", icon: "M1 2 L13 8" },
    { shareIndex: 3, code: 209, key: "valley", name: "Valley", icon: "M1 3 Q7 10 13 3" },
    { shareIndex: 4, code: 225, key: "hill", name: "Hill", icon: "M1 7 Q7 0 13 7" },
    { shareIndex: 5, code: 241, key: "custom", name: "Custom", icon: null },
  ],
  profileColors: [
    { fill: "#a855f7", text: "#ffffff" },
    { fill: "#3b82f6", text: "#ffffff" },
    { fill: "#06b6d4", text: "#ffffff" },
    { fill: "#f97316", text: "#ffffff" },
    { fill: "#ffffff", text: "#1a1a2e" },
  ],
  unknownProfileColors: { fill: "#ff6b35", text: "#ffffff" },
  ranges: { targetF: [300, 650], targetC: [149, 343], holdDuration: [15, 90] },
  curve: { minTempF: 250, maxTempF: 650, maxTimeSecs: 90 },
};

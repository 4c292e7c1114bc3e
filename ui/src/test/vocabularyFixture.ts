import answers from "../../../tests/fixtures/page-answers.json";
import type { Model } from "../rig/controlScreen";

// What the host answers to profile_vocabulary and rig_models, for page tests and dev tooling.
// The C++ tests check that the host answers exactly these.
export const vocabularyFixture = answers.profile_vocabulary;
export const modelsFixture = answers.rig_models as Model[];

import assert from "node:assert/strict";
import { accessibilityProblems } from "./accessibility.mjs";

// Fails with what the outside checker (axe-core) finds in what is on screen now.
export async function expectAccessible(page, what) {
  assert.deepEqual(await accessibilityProblems(page), [], `${what}: accessibility problems`);
}

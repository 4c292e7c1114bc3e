import { host } from "./host";

/**
 * Runs a host command for an action whose failure the screen does not report itself: the
 * failure goes to the console and the caller gets null.
 */
export async function call<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T | null> {
  try {
    return await host().invoke<T>(name, args);
  } catch (error) {
    console.warn(`[host] ${name} failed:`, error instanceof Error ? error.message : error);
    return null;
  }
}

/** Reads a stored page value ("switch2_..." keys); an unreadable value counts as absent. */
export async function storeGet(key: string): Promise<string | null> {
  const value = await call<unknown>("store_get", { key });
  return typeof value === "string" ? value : null;
}

/** Stores a page value; a failed write is ignored. */
export function storeSet(key: string, value: string): void {
  void call("store_set", { key, value });
}

/** An on/off application setting ("autoConnect", "advancedStealth"); off when it cannot be read. */
export async function settingOn(key: string): Promise<boolean> {
  try {
    const value = await host().invoke<unknown>("settings_get", { key });
    return value === true || value === "1";
  } catch {
    return false;
  }
}

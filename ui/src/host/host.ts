// The page's only way to the application: commands answered by C++ and events pushed by it.
// window.vorpinHost is installed by the host before any page script runs.

export type EventHandler = (payload: any) => void;

export interface VorpinHost {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  on(name: string, handler: EventHandler): () => void;
}

/**
 * What the application publishes for the page's first frame, before any command could answer
 * (window.vorpinStart, set when the document is created).
 */
export interface StartValues {
  navHidden?: boolean;
  /** The run's seasonal decorations, decided by C++. */
  seasons?: { halloween: boolean; christmas: boolean };
}

declare global {
  interface Window {
    vorpinHost?: VorpinHost;
    vorpinStart?: StartValues;
  }
}

const missingHost: VorpinHost = {
  invoke: () => Promise.reject(new Error("The application host is not available")),
  on: () => () => {},
};

export function host(): VorpinHost {
  return window.vorpinHost ?? missingHost;
}

export function startValues(): StartValues {
  return window.vorpinStart ?? {};
}

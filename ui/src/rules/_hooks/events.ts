// ui/src/rules/_hooks/events.ts - the back end's event for a quit held by unsaved rules.
export const kQuitRequested = "rules://quit-requested";

// ui/src/app/preferences.ts - the UI language and theme in force: `preferences_get`, then every
// "preferences:changed".
//
// A change is shown at once and sent; the command's answer then stands, or, when it fails, the
// previous preferences come back and the failure is returned for a toast.
import { type CommandError, type Ipc, toCommandError } from "../shared/ipc";
import { createResource, type Resource } from "../shared/resource";
import { isTheme, type Theme } from "../shared/theme";

export interface Preferences {
  language: string;
  theme: Theme;
  device_language: string | null;
}

export type PreferenceChange =
  { command: "preferences_set_language"; language: string } | { command: "preferences_set_theme"; theme: Theme };

export interface PreferencesModel extends Resource<Preferences> {
  change(change: PreferenceChange): Promise<CommandError | null>;
}

export const kDefaultPreferences: Preferences = { language: "es", theme: "dark", device_language: null };

export function readPreferences(value: unknown): Preferences {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    language: typeof v.language === "string" ? v.language : kDefaultPreferences.language,
    theme: isTheme(v.theme) ? v.theme : kDefaultPreferences.theme,
    device_language: typeof v.device_language === "string" ? v.device_language : null,
  };
}

export function createPreferences(ipc: Ipc): PreferencesModel {
  const resource = createResource(ipc, {
    command: "preferences_get",
    event: "preferences:changed",
    read: readPreferences,
  });
  return {
    ...resource,
    async change(change) {
      const before = resource.state.get().value ?? kDefaultPreferences;
      const args: Record<string, unknown> =
        change.command === "preferences_set_language" ? { language: change.language } : { theme: change.theme };
      resource.set({ ...before, ...args });
      try {
        resource.set(readPreferences(await ipc.invoke<unknown>(change.command, args)));
        return null;
      } catch (raw) {
        resource.set(before);
        return toCommandError(raw);
      }
    },
  };
}

// The browser's language when it is one the catalogue has, else null.
export function browserLanguage(nav: Navigator, supported: readonly string[]): string | null {
  const code = String(nav.language || "")
    .slice(0, 2)
    .toLowerCase();
  return supported.includes(code) ? code : null;
}

// ui/src/app/preferences.ts - the UI language and theme in force: `preferences_get`, then every
// "preferences:changed".
//
// A change is shown at once and sent; the command's answer then stands. When it fails, what the
// agent has stored is read again and shown: a change the agent stored stays even when the cloud
// refused its copy (the window title and the next start use it too), and the failure says so;
// a change it refused brings the previous preferences back.
import { type CommandError, type Ipc, toCommandError } from "../shared/ipc";
import { createResource, type Resource } from "../shared/resource";
import { isTheme, type Theme } from "../shared/theme";
import type { Toasts } from "../shared/toast";

export interface Preferences {
  language: string;
  theme: Theme;
  device_language: string | null;
}

export type PreferenceChange =
  { command: "preferences_set_language"; language: string } | { command: "preferences_set_theme"; theme: Theme };

// A failed change: `kept` when the agent stored it on this device all the same.
export interface PreferenceFailure {
  error: CommandError;
  kept: boolean;
}

export interface PreferencesModel extends Resource<Preferences> {
  change(change: PreferenceChange): Promise<PreferenceFailure | null>;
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
        const error = toCommandError(raw);
        let stored = before;
        try {
          stored = readPreferences(await ipc.invoke<unknown>("preferences_get"));
        } catch {
          // The agent cannot say what it stored: the previous preferences stand.
        }
        resource.set(stored);
        const kept =
          change.command === "preferences_set_language"
            ? stored.language === change.language && before.language !== change.language
            : stored.theme === change.theme && before.theme !== change.theme;
        return { error, kept };
      }
    },
  };
}

// The language the browser asks for, as the start page shows its first word: the catalogue's
// language of its first two letters, English for one the catalogue lacks (WebKitGTK reports "C"
// under the C locale), and null when the browser names none.
export function browserLanguage(nav: Navigator, supported: readonly string[]): string | null {
  const code = String(nav.language || "")
    .slice(0, 2)
    .toLowerCase();
  if (code === "") return null;
  return supported.includes(code) ? code : "en";
}

// The toast of a failed preference change.
export function reportPreferenceFailure(toasts: Toasts, failure: PreferenceFailure): void {
  if (failure.kept) {
    toasts.push("error", "agent:shell.preferences.cloud_failed");
  } else {
    toasts.error(failure.error);
  }
}

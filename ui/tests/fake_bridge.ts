// ui/tests/fake_bridge.ts - a scriptable back end for the tests: answers commands from handlers,
// records every call and pushes events to the page's listeners.
import type { Bridge, BridgeEvent } from "../src/shared/ipc";

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export class FakeBridge implements Bridge {
  calls: Call[] = [];
  private readonly handlers = new Map<string, Handler>();
  private readonly listeners = new Map<string, Set<(message: BridgeEvent) => void>>();

  // Answers `cmd` with `handler`'s value; a thrown value is the command's rejection.
  on(cmd: string, handler: Handler): this {
    this.handlers.set(cmd, handler);
    return this;
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    const handler = this.handlers.get(cmd);
    if (handler === undefined) {
      throw { code: "COMMON_NOT_FOUND", i18n_key: "errors:COMMON_NOT_FOUND", retry_after_ms: null };
    }
    return handler(args);
  }

  async listen(event: string, callback: (message: BridgeEvent) => void): Promise<() => void> {
    let set = this.listeners.get(event);
    if (set === undefined) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(callback);
    return () => {
      set.delete(callback);
    };
  }

  emit(event: string, payload: unknown): void {
    for (const callback of [...(this.listeners.get(event) ?? [])]) {
      callback({ event, payload });
    }
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  commands(): string[] {
    return this.calls.map((call) => call.cmd);
  }
}

export function commandError(code: string, i18n_key = `errors:${code}`, extra: Record<string, unknown> = {}) {
  return { code, i18n_key, retry_after_ms: null, ...extra };
}

// The session of a signed-in streamer, as `auth_session` answers it.
export const kSignedIn = {
  state: "authenticated",
  user_id: "u-1",
  email: "ana@example.com",
  roles: ["streamer"],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

// A back end with a signed-out session and default preferences, enough to start the application.
export function standardBackend(): FakeBridge {
  const preferences = { language: "es", theme: "dark", device_language: "es" };
  return new FakeBridge()
    .on("auth_session", () => ({ state: "logged_out", reason: null }))
    .on("preferences_get", () => ({ ...preferences }))
    .on("preferences_set_language", (args) => {
      preferences.language = String(args.language);
      preferences.device_language = String(args.language);
      return { ...preferences };
    })
    .on("preferences_set_theme", (args) => {
      preferences.theme = String(args.theme);
      return { ...preferences };
    })
    .on("deeplink_take_pending", () => null)
    .on("connectivity_status", () => ({ state: "online", since_ms: 1 }))
    .on("problems_list", () => ({ problems: [] }))
    .on("state_status", () => ({
      outcome: null,
      cooldown_until_ms: 0,
      retry_until_ms: 0,
      state_version: null,
      fetched_at_ms: 0,
    }));
}

export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

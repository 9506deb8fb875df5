import { describe, expect, it, vi } from "vitest";
import { createPreferences } from "../src/app/preferences";
import {
  createChangePassword,
  changePasswordErrorParam,
  signOut,
} from "../src/change_password/_hooks/use_change_password";
import { createDiagnostics } from "../src/diagnostics/_hooks/use_diagnostics";
import { createForgot } from "../src/forgot_password/_hooks/use_forgot";
import { createOverview, readOverview } from "../src/home/_hooks/use_overview";
import { createConnectivity, secondsToRetry } from "../src/layout/_hooks/use_connectivity";
import { createProblems } from "../src/layout/_hooks/use_problems";
import { createServerState } from "../src/layout/_hooks/use_server_state";
import { createSession, readSession } from "../src/layout/_hooks/use_session";
import { cooldownSeconds, outcomeToastKey } from "../src/layout/_components/refresh_button";
import { createLogin, loginErrorParam } from "../src/login/_hooks/use_login";
import { createRegister } from "../src/register/_hooks/use_register";
import { createSettings, mergeSettings } from "../src/settings/_hooks/use_settings";
import { createIpc } from "../src/shared/ipc";
import { createResource } from "../src/shared/resource";
import { createToasts, kMaxToasts, kToastMs } from "../src/shared/toast";
import { commandError, FakeBridge, flush } from "./fake_bridge";

const signedIn = {
  state: "authenticated",
  user_id: "u1",
  email: "ana@example.com",
  roles: ["streamer"],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

describe("resource", () => {
  it("an event that arrives during the read wins over the read's older answer", async () => {
    let answer!: (value: unknown) => void;
    const bridge = new FakeBridge().on("problems_list", () => new Promise((resolve) => (answer = resolve)));
    const problems = createProblems(createIpc(bridge));
    const started = problems.start();
    await flush();
    bridge.emit("problems:changed", {
      problems: [{ kind: "api_unreachable", severity: "warning", since_ms: 9, detail: null }],
    });
    answer({ problems: [] });
    await started;
    expect(problems.state.get().value).toEqual([
      { kind: "api_unreachable", severity: "warning", since_ms: 9, detail: null },
    ]);
  });

  it("a failed read keeps the last value and records the error; stop unsubscribes", async () => {
    let fail = false;
    const bridge = new FakeBridge().on("connectivity_status", () => {
      if (fail) throw commandError("COMMON_INTERNAL");
      return { state: "online", since_ms: 3 };
    });
    const connectivity = createConnectivity(createIpc(bridge));
    await connectivity.start();
    fail = true;
    await connectivity.reload();
    expect(connectivity.state.get()).toEqual({
      value: { state: "online", since_ms: 3 },
      error: commandError("COMMON_INTERNAL"),
      loading: false,
    });
    connectivity.stop();
    expect(bridge.listenerCount("connectivity:changed")).toBe(0);
  });

  it("stop before the subscription resolves still unsubscribes", async () => {
    const bridge = new FakeBridge().on("x", () => 1);
    const resource = createResource(createIpc(bridge), { command: "x", event: "x:changed" });
    const started = resource.start();
    resource.stop();
    await started;
    expect(bridge.listenerCount("x:changed")).toBe(0);
  });
});

describe("session", () => {
  it.each([
    [
      { state: "logged_out", reason: "AUTH_REFRESH_REUSED" },
      { state: "logged_out", reason: "AUTH_REFRESH_REUSED" },
    ],
    [
      { state: "logged_out", reason: null },
      { state: "logged_out", reason: null },
    ],
    [signedIn, signedIn],
    [
      { ...signedIn, state: "password_change_required", must_change_password: true },
      { ...signedIn, state: "password_change_required", must_change_password: true },
    ],
    [null, { state: "logged_out", reason: null }],
    [{ state: "weird" }, { state: "logged_out", reason: null }],
  ])("reads %j", (value, expected) => {
    expect(readSession(value)).toEqual(expected);
  });

  it("follows auth_session and then session:changed", async () => {
    const bridge = new FakeBridge().on("auth_session", () => ({ state: "logged_out", reason: null }));
    const session = createSession(createIpc(bridge));
    await session.start();
    expect(session.state.get().value).toEqual({ state: "logged_out", reason: null });
    bridge.emit("session:changed", signedIn);
    expect(session.state.get().value).toEqual(signedIn);
  });
});

describe("frame state", () => {
  it.each([
    [null, 0, null],
    [{ state: "online", since_ms: 1 }, 0, null],
    [{ state: "connecting", attempt: 2, next_retry_ms: 10_500 }, 0, 11],
    [{ state: "offline", since_ms: 1, next_retry_ms: 30_000 }, 29_001, 1],
    [{ state: "offline", since_ms: 1, next_retry_ms: 30_000 }, 40_000, 0],
  ] as const)("seconds to retry of %j at %d", (status, now, seconds) => {
    expect(secondsToRetry(status as never, now)).toBe(seconds);
  });

  it.each([
    ["updated", "agent:shell.refresh.done"],
    ["unchanged", "agent:shell.refresh.up_to_date"],
    ["offline", "common:toast.offline"],
    ["failed", "errors:COMMON_INTERNAL"],
    ["cooldown", null],
    ["rate_limited", null],
  ] as const)("refresh outcome %s toasts %j", (outcome, key) => {
    expect(outcomeToastKey(outcome)).toBe(key);
  });

  it("counts the refresh cooldown down in whole seconds", () => {
    expect(cooldownSeconds(40_000, 10_001)).toBe(30);
    expect(cooldownSeconds(0, 10_000)).toBe(0);
  });

  it("server state reads again on state:changed and takes state_refresh's answer", async () => {
    let version = "v1";
    const bridge = new FakeBridge()
      .on("state_status", () => ({
        outcome: null,
        cooldown_until_ms: 0,
        retry_until_ms: 0,
        state_version: version,
        fetched_at_ms: 1,
      }))
      .on("state_refresh", () => ({
        outcome: "cooldown",
        cooldown_until_ms: 99,
        retry_until_ms: 0,
        state_version: "v2",
        fetched_at_ms: 2,
      }));
    const state = createServerState(createIpc(bridge));
    await state.start();
    version = "v3";
    bridge.emit("state:changed", { games_changed: false, state_version: "v3", trigger: "server" });
    await flush();
    expect(state.state.get().value?.state_version).toBe("v3");
    expect((await state.refresh()).outcome).toBe("cooldown");
    expect(state.state.get().value).toEqual({
      outcome: "cooldown",
      cooldown_until_ms: 99,
      retry_until_ms: 0,
      state_version: "v2",
      fetched_at_ms: 2,
    });
    state.stop();
    expect(bridge.listenerCount("state:changed")).toBe(0);
  });

  it("settings merge the partial payload of settings:changed", async () => {
    const bridge = new FakeBridge().on("settings_get", () => ({ local_api_port: 17920, autostart: false }));
    const settings = createSettings(createIpc(bridge));
    await settings.start();
    bridge.emit("settings:changed", { autostart: true });
    bridge.emit("settings:changed", { local_api_port: 18000 });
    expect(settings.state.get().value).toEqual({ local_api_port: 18000, autostart: true });
    expect(mergeSettings(null, { autostart: true })).toBeNull();
  });
});

describe("preferences", () => {
  it("shows a change at once, then the command's answer", async () => {
    let release!: () => void;
    const bridge = new FakeBridge()
      .on("preferences_get", () => ({ language: "es", theme: "dark", device_language: null }))
      .on("preferences_set_theme", async (args) => {
        await new Promise<void>((resolve) => (release = resolve));
        return { language: "es", theme: args.theme, device_language: null };
      });
    const preferences = createPreferences(createIpc(bridge));
    await preferences.start();
    const change = preferences.change({ command: "preferences_set_theme", theme: "light" });
    expect(preferences.state.get().value?.theme).toBe("light");
    await flush();
    release();
    await expect(change).resolves.toBeNull();
    expect(bridge.calls.at(-1)).toEqual({ cmd: "preferences_set_theme", args: { theme: "light" } });
  });

  it("comes back to the previous preferences when the change fails", async () => {
    const bridge = new FakeBridge()
      .on("preferences_get", () => ({ language: "es", theme: "dark", device_language: "es" }))
      .on("preferences_set_language", () => {
        throw commandError("COMMON_VALIDATION_FAILED");
      });
    const preferences = createPreferences(createIpc(bridge));
    await preferences.start();
    const failure = await preferences.change({ command: "preferences_set_language", language: "en" });
    expect(failure?.error.code).toBe("COMMON_VALIDATION_FAILED");
    expect(failure?.kept).toBe(false);
    expect(preferences.state.get().value).toEqual({ language: "es", theme: "dark", device_language: "es" });
  });

  it("shows a change the agent stored although the cloud refused it, and says it was kept", async () => {
    const stored = { language: "es", theme: "dark", device_language: "es" };
    const bridge = new FakeBridge()
      .on("preferences_get", () => ({ ...stored }))
      .on("preferences_set_theme", (args) => {
        stored.theme = String(args.theme);
        throw commandError("COMMON_UPSTREAM_UNAVAILABLE");
      });
    const preferences = createPreferences(createIpc(bridge));
    await preferences.start();
    const failure = await preferences.change({ command: "preferences_set_theme", theme: "light" });
    expect(failure?.error.code).toBe("COMMON_UPSTREAM_UNAVAILABLE");
    expect(failure?.kept).toBe(true);
    expect(preferences.state.get().value?.theme).toBe("light");
  });
});

describe("account forms", () => {
  it("login sends the typed values and publishes the answered session", async () => {
    const bridge = new FakeBridge().on("auth_login", () => signedIn);
    const ipc = createIpc(bridge);
    const session = createSession(ipc);
    const login = createLogin(ipc, session);
    login.set("email", " Ana@Example.com ");
    login.set("password", " pw ");
    await expect(login.submit()).resolves.toEqual(signedIn);
    expect(bridge.calls).toEqual([{ cmd: "auth_login", args: { email: " Ana@Example.com ", password: " pw " } }]);
    expect(session.state.get().value).toEqual(signedIn);
    expect(login.state.get()).toMatchObject({ busy: false, error: null, done: true });
  });

  it("a rejected login keeps the session and records the error; a second submit while busy is ignored", async () => {
    let reject!: (e: unknown) => void;
    const bridge = new FakeBridge().on("auth_login", () => new Promise((_resolve, r) => (reject = r)));
    const ipc = createIpc(bridge);
    const session = createSession(ipc);
    const login = createLogin(ipc, session);
    const first = login.submit();
    await expect(login.submit()).resolves.toBeNull();
    expect(login.state.get().busy).toBe(true);
    await flush();
    reject(commandError("AUTH_INVALID_CREDENTIALS"));
    await expect(first).resolves.toBeNull();
    expect(bridge.calls).toHaveLength(1);
    expect(login.state.get()).toMatchObject({
      busy: false,
      done: false,
      error: { code: "AUTH_INVALID_CREDENTIALS", i18n_key: "errors:AUTH_INVALID_CREDENTIALS" },
    });
    expect(session.state.get().value).toBeNull();
  });

  it.each([
    ["common:validation.max", "a".repeat(250) + "@x.es", "254"],
    ["common:validation.max", "ana@x.es", "128"],
    ["common:validation.required", "", undefined],
  ])("login's bound for %s with %j", (key, email, param) => {
    expect(loginErrorParam(commandError("COMMON_VALIDATION_FAILED", key), { email, password: "" })).toBe(param);
  });

  it("register sends acceptTerms and keeps the field details", async () => {
    const bridge = new FakeBridge().on("auth_register", () => {
      throw commandError("COMMON_VALIDATION_FAILED", "errors:COMMON_VALIDATION_FAILED", {
        fields: [{ field: "password", rule: "min", param: "10" }],
      });
    });
    const ipc = createIpc(bridge);
    const register = createRegister(ipc, createSession(ipc));
    register.set("email", "ana@example.com");
    register.set("password", "short");
    register.set("acceptTerms", true);
    await register.submit();
    expect(bridge.calls).toEqual([
      { cmd: "auth_register", args: { email: "ana@example.com", password: "short", acceptTerms: true } },
    ]);
    expect(register.state.get().error?.fields).toEqual([{ field: "password", rule: "min", param: "10" }]);
  });

  it("register then reads the new account's verification; a failed read keeps the account", async () => {
    const unverified = { email: "ana@example.com", email_verified: false, required: true };
    let verification: () => unknown = () => unverified;
    const bridge = new FakeBridge()
      .on("auth_register", () => ({ ...signedIn, email_verified: false }))
      .on("account_verification_status", () => verification());
    const ipc = createIpc(bridge);
    const session = createSession(ipc);
    const register = createRegister(ipc, session);
    const outcome = await register.submit();
    expect(bridge.commands()).toEqual(["auth_register", "account_verification_status"]);
    expect(outcome).toEqual({
      session: { ...signedIn, email_verified: false },
      verification: unverified,
      verification_error: null,
    });
    expect(session.state.get().value?.state).toBe("authenticated");

    verification = () => {
      throw commandError("NETWORK", "common:toast.offline");
    };
    const again = createRegister(ipc, session);
    const failed = await again.submit();
    expect(failed?.verification).toBeNull();
    expect(failed?.verification_error).toEqual(commandError("NETWORK", "common:toast.offline"));
    expect(again.state.get()).toMatchObject({ error: null, done: true, busy: false });
  });

  it("forgotten password is done on a null answer", async () => {
    const bridge = new FakeBridge().on("auth_forgot_password", () => null);
    const forgot = createForgot(createIpc(bridge));
    forgot.set("email", "ana@example.com");
    await expect(forgot.submit()).resolves.toBe(true);
    expect(forgot.state.get().done).toBe(true);
    expect(bridge.calls).toEqual([{ cmd: "auth_forgot_password", args: { email: "ana@example.com" } }]);
  });

  it("password change publishes the new session; sign out publishes the logged-out one", async () => {
    const bridge = new FakeBridge()
      .on("auth_change_password", () => signedIn)
      .on("auth_logout", () => ({ state: "logged_out", reason: null }));
    const ipc = createIpc(bridge);
    const session = createSession(ipc);
    session.set({ ...signedIn, state: "password_change_required", must_change_password: true });
    const change = createChangePassword(ipc, session);
    change.set("currentPassword", "old password");
    change.set("newPassword", "a new password");
    await change.submit();
    expect(bridge.calls[0]).toEqual({
      cmd: "auth_change_password",
      args: { currentPassword: "old password", newPassword: "a new password" },
    });
    expect(session.state.get().value?.state).toBe("authenticated");
    await signOut(ipc, session);
    expect(session.state.get().value).toEqual({ state: "logged_out", reason: null });
    expect(changePasswordErrorParam(commandError("COMMON_VALIDATION_FAILED", "common:validation.min"))).toBe("10");
    expect(changePasswordErrorParam(commandError("COMMON_VALIDATION_FAILED", "common:validation.max"))).toBe("128");
  });
});

describe("diagnostics", () => {
  it("loads what it can, reports the failure, and exports", async () => {
    const bridge = new FakeBridge()
      .on("app_info", () => ({ version: "0.1.44153", api_base_url: "https://api", data_dir: "~/d", logs_dir: "~/l" }))
      .on("diagnostics_system_info", () => {
        throw commandError("COMMON_INTERNAL");
      })
      .on("diagnostics_export", () => ({ file_name: "quorvane-diagnostics-1.zip", size_bytes: 10 }));
    const diagnostics = createDiagnostics(createIpc(bridge));
    await diagnostics.load();
    expect(diagnostics.state.get()).toMatchObject({
      app: { version: "0.1.44153" },
      system: null,
      error: { code: "COMMON_INTERNAL" },
    });
    await expect(diagnostics.exportBundle()).resolves.toEqual({
      file_name: "quorvane-diagnostics-1.zip",
      size_bytes: 10,
    });
    expect(diagnostics.state.get()).toMatchObject({ exporting: false, error: null, exported: { size_bytes: 10 } });
    await expect(diagnostics.openLogs()).resolves.toMatchObject({ code: "COMMON_NOT_FOUND" });
  });
});

describe("toasts", () => {
  it("go away after their time, keep at most a few and show an error's key", () => {
    vi.useFakeTimers();
    try {
      const toasts = createToasts();
      toasts.error(commandError("NETWORK", "common:toast.offline"));
      expect(toasts.list.get()).toEqual([{ id: 1, kind: "error", key: "common:toast.offline" }]);
      for (let i = 0; i < kMaxToasts; i++) toasts.push("info", `k${i}`);
      expect(toasts.list.get().map((t) => t.key)).toEqual(["k0", "k1", "k2", "k3"]);
      toasts.dismiss(2);
      expect(toasts.list.get()).toHaveLength(3);
      vi.advanceTimersByTime(kToastMs);
      expect(toasts.list.get()).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("home overview", () => {
  const overview = {
    user_id: "u1",
    email: "ana@example.com",
    email_verified: false,
    roles: ["streamer"],
    observer_mode: true,
  };

  it("reads the overview and reads it again on each signed-in session change, not on signing out", async () => {
    let answer: unknown = overview;
    const bridge = new FakeBridge().on("account_overview", () => answer);
    const model = createOverview(createIpc(bridge));
    await model.start();
    expect(model.state.get()).toEqual({ value: overview, error: null, loading: false });
    answer = { ...overview, email_verified: true };
    bridge.emit("session:changed", { ...signedIn });
    await flush();
    expect(model.state.get().value?.email_verified).toBe(true);
    bridge.emit("session:changed", { state: "logged_out", reason: null });
    await flush();
    expect(bridge.commands()).toEqual(["account_overview", "account_overview"]);
    model.stop();
    expect(bridge.listenerCount("session:changed")).toBe(0);
  });

  it("records the command's error, such as an unverified e-mail", async () => {
    const bridge = new FakeBridge().on("account_overview", () => {
      throw commandError("AUTH_EMAIL_NOT_VERIFIED");
    });
    const model = createOverview(createIpc(bridge));
    await model.start();
    expect(model.state.get()).toEqual({ value: null, error: commandError("AUTH_EMAIL_NOT_VERIFIED"), loading: false });
  });

  it("reads what it can of an odd answer", () => {
    expect(readOverview({ email: 5, roles: "x", observer_mode: "yes" })).toEqual({
      user_id: "",
      email: "5",
      email_verified: false,
      roles: [],
      observer_mode: false,
    });
  });
});

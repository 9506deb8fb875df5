import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createProfilePick, reasonKey } from "../src/capture/_components/live_profile_pick";
import {
  type ActiveStatus,
  readEntries,
  readRuntimeStatus,
  readSummaries,
  readSyncStatus,
} from "../src/live_profiles/_hooks/ipc";
import { createLpQuery, isChange } from "../src/live_profiles/_hooks/lp_query";
import { createLp, createNow } from "../src/live_profiles/_hooks/use_lp";
import { minutesLeft } from "../src/live_profiles/_components/status_bar";
import { createTestFire } from "../src/live_profiles/_hooks/use_test_fire";
import { timeoutOf } from "../src/live_profiles/_components/lp_settings";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

const summary = (profile_id: string, name: string, extra: Record<string, unknown> = {}) => ({
  profile_id,
  name,
  games: [],
  profile_version: 1,
  server_version: 1,
  dirty: false,
  updated_at_ms: 5,
  rules: 2,
  input_enabled: false,
  ...extra,
});

const settings = {
  allow_games_start_live: false,
  tts_timeout_ms: 3000,
  panic_shortcut: "cmd+alt+escape",
  panic_shortcut_registered: false,
};

// The orchestrator part of a status, as the agent writes it.
const orchestrator = (extra: Record<string, unknown> = {}, arming: Record<string, unknown> = {}) => ({
  profile_id: "p-1",
  profile_version: 2,
  arming: { live_id: null, test_mode_left_ms: null, armed: false, ...arming },
  pending_runs: 0,
  in_flight: 0,
  metrics: { events_in: 0, events_dropped: 0 },
  rule_counts: {},
  invalid_rules: [],
  ...extra,
});

const runtimeStatus = (orch = orchestrator(), permission = "not_needed") => ({
  orchestrator: orch,
  permission: { state: permission, hint_code: null },
  armed: orch.arming.armed,
  test_mode_left_ms: orch.arming.test_mode_left_ms,
});

const entry = (run_id: number, status: string, extra: Record<string, unknown> = {}) => ({
  run_id,
  ts_ms: 1,
  rule_id: `r-${run_id}`,
  rule_name: `Regla ${run_id}`,
  nickname: "Vi",
  trigger: { kind: "comment", label: "hola", count: 1 },
  status,
  reason: null,
  detail: null,
  actions: [{ kind: "keys.press", label: "a", status, reason: null, code: null }],
  test: false,
  ...extra,
});

const deferred = () => {
  let resolve!: (value: unknown) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
};

describe("live-profile query", () => {
  it("reads again only on the events that count, and the newest read wins", async () => {
    const answers: ReturnType<typeof deferred>[] = [];
    const bridge = new FakeBridge();
    const ipc = createIpc(bridge);
    const query = createLpQuery(ipc, {
      load: () => {
        const next = deferred();
        answers.push(next);
        return next.promise as Promise<string>;
      },
      reloadOn: [{ event: "live_profiles://changed", when: isChange("list") }],
    });
    const started = query.start();
    await flush();
    expect(answers).toHaveLength(1);
    // A change during the first read starts a second one; the first answer, older, comes last.
    bridge.emit("live_profiles://changed", { what: "active" });
    expect(answers).toHaveLength(1);
    bridge.emit("live_profiles://changed", { what: "list" });
    expect(answers).toHaveLength(2);
    answers[1]!.resolve("new");
    answers[0]!.resolve("old");
    await started;
    await flush();
    expect(query.state.get()).toEqual({ value: "new", error: null, loading: false });

    bridge.emit("live_profiles://changed", { what: "list" });
    answers[2]!.reject(commandError("COMMON_INTERNAL"));
    await flush();
    expect(query.state.get().value).toBe("new");
    expect(query.state.get().error?.code).toBe("COMMON_INTERNAL");

    query.stop();
    expect(bridge.listenerCount("live_profiles://changed")).toBe(0);
  });
});

describe("live-profile readers", () => {
  it("drop list elements without an id and read an unknown sync mode as idle", () => {
    expect(readSummaries([summary("p-1", "A"), { name: "no id" }, null, "x"]).map((s) => s.profile_id)).toEqual([
      "p-1",
    ]);
    expect(readSummaries({ items: [] })).toEqual([]);
    expect(readSyncStatus({ mode: "later", pending: "3", conflicts: [{ copy_id: "c" }, 7] })).toEqual({
      mode: "idle",
      last_sync_ms: null,
      last_error: null,
      last_error_profile: null,
      pending: 0,
      conflicts: [
        { profile_id: "", copy_id: "c", copy_name: "" },
        { profile_id: "", copy_id: "", copy_name: "" },
      ],
    });
  });

  it.each([
    ["3000", 3000],
    [" 499 ", 499],
    ["0", 0],
    ["", null],
    ["1.5", null],
    ["-5", null],
    ["3e3", 3000],
    ["abc", null],
  ])("the timeout text %j is %j", (text, value) => expect(timeoutOf(text)).toBe(value));
});

describe("live-profiles model", () => {
  it("follows the sync events, runs one sync now at a time and keeps its error", async () => {
    const run = deferred();
    const bridge = new FakeBridge()
      .on("live_profiles_list", () => [])
      .on("live_profiles_settings_get", () => settings)
      .on("live_profiles_sync_now", () => run.promise);
    const lp = createLp(createIpc(bridge));
    await lp.start();
    expect(lp.sync.get().status).toBeNull();
    bridge.emit("live_profiles://sync", { mode: "offline", last_error: "NETWORK", pending: 3, conflicts: [] });
    expect(lp.sync.get().status).toMatchObject({ mode: "offline", last_error: "NETWORK", pending: 3 });

    const first = lp.syncNow();
    const second = lp.syncNow();
    expect(lp.sync.get().busy).toBe(true);
    run.resolve({ mode: "cloud", last_sync_ms: 9, last_error: null, pending: 0, conflicts: [] });
    await Promise.all([first, second]);
    expect(bridge.commands().filter((cmd) => cmd === "live_profiles_sync_now")).toHaveLength(1);
    expect(lp.sync.get()).toMatchObject({ busy: false, error: null, status: { mode: "cloud", pending: 0 } });

    bridge.on("live_profiles_sync_now", () => {
      throw commandError("COMMON_INTERNAL");
    });
    await lp.syncNow();
    expect(lp.sync.get()).toMatchObject({ busy: false, error: { code: "COMMON_INTERNAL" }, status: { mode: "cloud" } });
    lp.stop();
    expect(bridge.listenerCount("live_profiles://sync")).toBe(0);
  });

  it("keeps the stored settings when the agent refuses new ones", async () => {
    const refused = commandError("COMMON_VALIDATION_FAILED", undefined, {
      fields: [{ field: "tts_timeout_ms", rule: "range", param: "500-15000" }],
    });
    const bridge = new FakeBridge()
      .on("live_profiles_list", () => [])
      .on("live_profiles_settings_get", () => settings)
      .on("live_profiles_settings_set", (args) => {
        const next = args.settings as typeof settings;
        if (next.tts_timeout_ms > 15000) throw refused;
        return next;
      });
    const lp = createLp(createIpc(bridge));
    await lp.start();
    const error = await lp.saveSettings({ ...settings, tts_timeout_ms: 20000 });
    expect(error?.fields).toEqual([{ field: "tts_timeout_ms", rule: "range", param: "500-15000" }]);
    expect(lp.settings.state.get().value).toEqual(settings);
    expect(await lp.saveSettings({ ...settings, tts_timeout_ms: 800 })).toBeNull();
    expect(lp.settings.state.get().value?.tts_timeout_ms).toBe(800);
  });
});

describe("live profile pick", () => {
  it("chooses by game with an empty id and follows the agent's changes", async () => {
    let active: ActiveStatus = {
      profile_id: "p-1",
      name: "Noche",
      reason: "game",
      game_id: "g",
      live_game_id: null,
      chosen_id: null,
      invalid: false,
      invalid_rules: [],
    };
    const bridge = new FakeBridge()
      .on("live_profiles_list", () => [summary("p-1", "Noche"), summary("p-2", "Día")])
      .on("live_profiles_active", () => active)
      .on("live_profiles_set_active", (args) => {
        if (args.profileId === "gone") throw commandError("LIVE_PROFILE_NOT_FOUND");
        const chosen = args.profileId === "" ? null : String(args.profileId);
        active = {
          ...active,
          profile_id: chosen ?? "p-1",
          chosen_id: chosen,
          reason: chosen === null ? "game" : "chosen",
        };
        return active;
      });
    const pick = createProfilePick(createIpc(bridge));
    await pick.start();
    expect(pick.active.state.get().value).toMatchObject({ profile_id: "p-1", reason: "game" });

    expect(await pick.choose("p-2")).toBeNull();
    expect(pick.active.state.get().value).toMatchObject({ profile_id: "p-2", chosen_id: "p-2", reason: "chosen" });
    expect(await pick.choose("")).toBeNull();
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_set_active").map((c) => c.args)).toEqual([
      { profileId: "p-2" },
      { profileId: "" },
    ]);
    expect((await pick.choose("gone"))?.code).toBe("LIVE_PROFILE_NOT_FOUND");
    expect(pick.active.state.get().value?.chosen_id).toBeNull();

    // A deleted or renamed profile reaches the pick through the list's change.
    active = { ...active, profile_id: null, name: null, reason: "none" };
    bridge.emit("live_profiles://changed", { what: "list" });
    await flush();
    expect(bridge.commands().filter((cmd) => cmd === "live_profiles_list")).toHaveLength(2);
    expect(pick.active.state.get().value).toMatchObject({ profile_id: null, reason: "none" });
    pick.stop();
  });
  it.each([
    ["none", null, null, "none_no_game"],
    ["none", "g", null, "none"],
    ["none", null, "g", "none"],
    ["chosen", null, null, "chosen"],
    ["game", "g", null, "game"],
  ] as const)("with reason %s, game %s and live game %s the text says %s", (reason, game, liveGame, key) => {
    const active: ActiveStatus = {
      profile_id: reason === "none" ? null : "p-1",
      name: reason === "none" ? null : "Noche",
      reason,
      game_id: game,
      live_game_id: liveGame,
      chosen_id: null,
      invalid: false,
      invalid_rules: [],
    };
    expect(reasonKey(active)).toBe(key);
  });
});

// A back end holding `profiles` the way the agent does: a change answers and emits
// "live_profiles://changed" {what: "list"}.
function profilesBackend(profiles: ReturnType<typeof summary>[]): FakeBridge {
  const bridge: FakeBridge = standardBackend()
    .on("auth_session", () => kSignedIn)
    .on("account_overview", () => ({}))
    .on("control_status", () => ({ status: "connected_ws", retry_in_ms: null }))
    .on("live_profiles_list", () => profiles.map((p) => ({ ...p })))
    .on("live_profiles_status", () => runtimeStatus())
    .on("live_profiles_activity", () => ({ entries: [] }))
    .on("live_profiles_settings_get", () => settings)
    .on("live_profiles_settings_set", (args) => {
      const next = args.settings as typeof settings;
      if (next.tts_timeout_ms > 15000) {
        throw commandError("COMMON_VALIDATION_FAILED", undefined, {
          fields: [{ field: "tts_timeout_ms", rule: "range", param: "500-15000" }],
        });
      }
      return next;
    })
    .on("live_profiles_duplicate", (args) => {
      const source = profiles.find((p) => p.profile_id === args.profileId)!;
      const copy = summary(`${source.profile_id}-copy`, `${source.name} (copia)`, { dirty: true });
      profiles.unshift(copy);
      setTimeout(() => bridge.emit("live_profiles://changed", { what: "list" }), 0);
      return copy;
    })
    .on("live_profiles_delete", (args) => {
      profiles.splice(
        profiles.findIndex((p) => p.profile_id === args.profileId),
        1,
      );
      setTimeout(() => bridge.emit("live_profiles://changed", { what: "list" }), 0);
      return null;
    });
  return bridge;
}

async function mountProfiles(bridge: FakeBridge) {
  window.location.hash = "#/live_profiles";
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await screen.findByTestId("live-profiles-page");
  await flush();
}

const cardNames = () => screen.queryAllByTestId("lp-card-name").map((name) => name.textContent);

describe("live profiles screen", () => {
  afterEach(() => cleanup());

  it("lists, duplicates and deletes after a confirmation", async () => {
    const bridge = profilesBackend([summary("p-1", "Noche", { rules: 3, games: ["g-1"] }), summary("p-2", "")]);
    await mountProfiles(bridge);
    await waitFor(() => expect(cardNames()).toEqual(["Noche", "Sin nombre"]));
    expect(screen.getByTestId("lp-count").textContent).toBe("2 de 50");

    const first = screen.getAllByTestId("lp-card")[0]!;
    fireEvent.click(within(first).getByTestId("lp-duplicate"));
    await waitFor(() => expect(cardNames()).toEqual(["Noche (copia)", "Noche", "Sin nombre"]));
    expect(screen.getAllByTestId("lp-card")[0]!.textContent).toContain("Por subir");

    const second = screen.getAllByTestId("lp-card")[1]!;
    fireEvent.click(within(second).getByTestId("lp-delete"));
    expect(bridge.commands()).not.toContain("live_profiles_delete");
    fireEvent.click(within(second).getByTestId("lp-delete-confirm"));
    await waitFor(() => expect(cardNames()).toEqual(["Noche (copia)", "Sin nombre"]));
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_delete").map((c) => c.args)).toEqual([
      { profileId: "p-1" },
    ]);
  });

  it("tells a refused setting beside its field and sends nothing for a text that is no number", async () => {
    const bridge = profilesBackend([]);
    await mountProfiles(bridge);
    await screen.findByTestId("lp-empty");
    const timeout = (await screen.findByLabelText("Espera máxima de la voz (ms)")) as HTMLInputElement;
    const save = screen.getByTestId("lp-settings-save");

    fireEvent.input(timeout, { target: { value: "20000" } });
    fireEvent.click(save);
    await waitFor(() =>
      expect(document.querySelector("[data-field=tts_timeout_ms]")?.textContent).toBe(
        "Escribe un valor en el rango 500-15000.",
      ),
    );
    expect(timeout.getAttribute("aria-invalid")).toBe("true");

    const sent = bridge.commands().filter((cmd) => cmd === "live_profiles_settings_set").length;
    fireEvent.input(timeout, { target: { value: "tres mil" } });
    fireEvent.click(save);
    await flush();
    expect(bridge.commands().filter((cmd) => cmd === "live_profiles_settings_set")).toHaveLength(sent);
    expect(document.querySelector("[data-field=tts_timeout_ms]")).not.toBeNull();

    fireEvent.input(timeout, { target: { value: "4000" } });
    fireEvent.click(save);
    await waitFor(() => expect(document.querySelector("[data-field=tts_timeout_ms]")).toBeNull());
    expect(bridge.calls.at(-1)?.args).toEqual({ settings: { ...settings, tts_timeout_ms: 4000 } });
  });

  it("shows the emergency stop's shortcut with Linux names and sends a changed one as typed", async () => {
    const bridge = profilesBackend([]);
    await mountProfiles(bridge);
    const shortcut = (await screen.findByLabelText("Atajo de parada de emergencia")) as HTMLInputElement;
    expect(shortcut.value).toBe("Super+Alt+Esc");
    fireEvent.input(shortcut, { target: { value: "Ctrl+Shift+Pause" } });
    fireEvent.click(screen.getByTestId("lp-settings-save"));
    await waitFor(() =>
      expect(bridge.calls.at(-1)?.args).toEqual({ settings: { ...settings, panic_shortcut: "Ctrl+Shift+Pause" } }),
    );
  });

  it("tells the sync's last error in words", async () => {
    const bridge = profilesBackend([]).on("live_profiles_sync_now", () => ({
      mode: "offline",
      last_sync_ms: null,
      last_error: "NETWORK",
      last_error_profile: null,
      pending: 0,
      conflicts: [],
    }));
    await mountProfiles(bridge);
    fireEvent.click(screen.getByTestId("lp-sync-now"));
    expect((await screen.findByTestId("lp-sync-error")).textContent).toBe(
      "Último error: Sin conexión. Revisa tu conexión a internet e inténtalo de nuevo.",
    );
  });
});

describe("what the rules do now", () => {
  afterEach(() => cleanup());

  it("reads statuses and activity forgivingly", () => {
    expect(readRuntimeStatus({ orchestrator: orchestrator({ invalid_rules: [{}, {}] }, { armed: true }) })).toEqual({
      orchestrator: {
        profile_id: "p-1",
        armed: true,
        live_id: null,
        test_mode_left_ms: null,
        pending_runs: 0,
        in_flight: 0,
        events_dropped: 0,
        invalid_rules: 2,
      },
      permission: { state: "not_needed", hint_code: null },
    });
    expect(readRuntimeStatus({ permission: { state: "later" } }).permission.state).toBe("not_needed");
    const [read] = readEntries({ entries: [{ run_id: 3, status: "odd", actions: [null] }] });
    expect(read).toMatchObject({ run_id: 3, status: "done", rule_name: "", actions: [{ kind: "", status: "done" }] });
    expect(readEntries({ entries: "x" })).toEqual([]);
  });

  it.each([
    [1, 1],
    [60_000, 1],
    [60_001, 2],
    [600_000, 10],
  ])("%j ms of test mode show as %j min", (ms, minutes) => expect(minutesLeft(ms)).toBe(minutes));

  it("tells why a run ended and why an action failed in words", async () => {
    const bridge = profilesBackend([]).on("live_profiles_activity", () => ({
      entries: [
        entry(3, "skipped", { reason: "user_cooldown", actions: [] }),
        entry(2, "failed", {
          reason: "something_new",
          actions: [{ kind: "tts", label: "Hola", status: "failed", reason: null, code: "VOICE_ENGINE_INIT" }],
        }),
      ],
    }));
    await mountProfiles(bridge);
    await waitFor(() => expect(screen.getAllByTestId("lp-now-row")).toHaveLength(2));
    const [skipped, failed] = screen.getAllByTestId("lp-now-row");
    expect(skipped!.querySelector("p")?.textContent).toBe("Vi · hola · este espectador tiene que esperar");
    expect(failed!.querySelector("p")?.textContent).toBe("Vi · hola");
    expect(failed!.querySelector("li")?.textContent).toBe("Hola · Falló (La voz no está disponible todavía.)");
  });

  it("follows the status and activity events over the first answers", async () => {
    const bridge = new FakeBridge()
      .on("live_profiles_status", () => runtimeStatus(orchestrator(), "denied"))
      .on("live_profiles_activity", (args) => ({ entries: [entry(1, "done")], limit: args.limit }));
    const now = createNow(createIpc(bridge));
    await now.start();
    expect(bridge.calls.find((c) => c.cmd === "live_profiles_activity")?.args).toEqual({ limit: 50 });
    expect(now.status.state.get().value?.permission.state).toBe("denied");

    bridge.emit("live_profiles://status", { orchestrator: orchestrator({ in_flight: 1 }, { armed: true }) });
    expect(now.status.state.get().value).toMatchObject({
      orchestrator: { armed: true, in_flight: 1 },
      permission: { state: "denied" },
    });
    bridge.emit("live_profiles://activity", { entries: [entry(2, "running"), entry(1, "done")], entry: null });
    expect(now.activity.state.get().value?.map((e) => e.run_id)).toEqual([2, 1]);
    now.stop();
    expect(bridge.listenerCount("live_profiles://status")).toBe(0);
    expect(bridge.listenerCount("live_profiles://activity")).toBe(0);
  });

  it("stops, clears, cancels and switches test mode from the screen", async () => {
    let status = runtimeStatus(orchestrator({ pending_runs: 1, in_flight: 1 }, { armed: true }));
    const bridge = profilesBackend([])
      .on("live_profiles_status", () => status)
      .on("live_profiles_activity", () => ({ entries: [entry(2, "queued"), entry(1, "running"), entry(0, "done")] }))
      .on("live_profiles_cancel_run", (args) => ({ cancelled: args.runId === 2 }))
      .on("live_profiles_clear_queue", () => ({ cancelled: 2 }))
      .on("live_profiles_emergency_stop", () => ({ cancelled: 2 }))
      .on("live_profiles_test_mode_set", (args) => {
        status = runtimeStatus(orchestrator({}, { armed: true, test_mode_left_ms: args.on ? 600_000 : null }));
        return status;
      });
    await mountProfiles(bridge);
    await waitFor(() => expect(screen.getAllByTestId("lp-now-row")).toHaveLength(3));
    expect(screen.getByTestId("lp-status").getAttribute("data-armed")).toBe("true");
    expect(screen.getByTestId("lp-status-runs").textContent).toBe("En cola: 1 · En curso: 1");
    // Only the runs still to finish can be cancelled.
    expect(screen.getAllByTestId("lp-now-cancel")).toHaveLength(2);

    fireEvent.click(within(screen.getAllByTestId("lp-now-row")[0]!).getByTestId("lp-now-cancel"));
    await flush();
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_cancel_run").map((c) => c.args)).toEqual([{ runId: 2 }]);
    fireEvent.click(screen.getByTestId("lp-clear-queue"));
    fireEvent.click(screen.getByTestId("lp-emergency-stop"));
    await flush();
    expect(bridge.commands()).toContain("live_profiles_clear_queue");
    expect(bridge.commands()).toContain("live_profiles_emergency_stop");

    fireEvent.click(screen.getByTestId("lp-test-mode"));
    await waitFor(() => expect(screen.getByTestId("lp-status-test").textContent).toContain("10"));
    fireEvent.click(screen.getByTestId("lp-test-mode"));
    await waitFor(() => expect(screen.queryByTestId("lp-status-test")).toBeNull());
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_test_mode_set").map((c) => c.args)).toEqual([
      { on: true },
      { on: false },
    ]);

    bridge.emit("live_profiles://status", {
      orchestrator: orchestrator({ invalid_rules: [{ rule_id: "r" }], metrics: { events_dropped: 4 } }),
    });
    await waitFor(() => expect(screen.getByTestId("lp-notice-invalid")).toBeTruthy());
    expect(screen.getByTestId("lp-notice-dropped").textContent).toContain("4");
  });
});

describe("profile files from the screen", () => {
  afterEach(() => cleanup());

  it("exports through the dialog, tells nothing on a cancel, and imports as a new profile", async () => {
    const profiles = [summary("p-1", "Noche")];
    let chosen: string | null = null;
    const bridge = profilesBackend(profiles)
      .on("live_profiles_export", () => chosen)
      .on("live_profiles_import", () => {
        if (chosen === null) return null;
        profiles.unshift(summary("p-2", "Noche"));
        setTimeout(() => bridge.emit("live_profiles://changed", { what: "list" }), 0);
        return { profile_id: "p-2" };
      });
    await mountProfiles(bridge);
    await waitFor(() => expect(cardNames()).toEqual(["Noche"]));

    fireEvent.click(screen.getByTestId("lp-export"));
    fireEvent.click(screen.getByTestId("lp-import"));
    await flush();
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_export").map((c) => c.args)).toEqual([
      { profileId: "p-1" },
    ]);
    expect(cardNames()).toEqual(["Noche"]);
    expect(document.body.textContent).not.toContain("Perfil exportado");

    chosen = "/tmp/Noche.qvlp";
    fireEvent.click(screen.getByTestId("lp-export"));
    await screen.findByText("Perfil exportado");
    fireEvent.click(screen.getByTestId("lp-import"));
    await waitFor(() => expect(cardNames()).toEqual(["Noche", "Noche"]));
    await screen.findByText("Perfil importado");
  });
});

describe("test fire", () => {
  afterEach(() => cleanup());

  it("shows the countdown of the waiting fire, lets a second fire win and cancels", async () => {
    const answers: ReturnType<typeof deferred>[] = [];
    const bridge = new FakeBridge()
      .on("live_profiles_test_fire", () => {
        const next = deferred();
        answers.push(next);
        return next.promise;
      })
      .on("live_profiles_test_cancel", () => ({ cancelled: 1 }));
    const fire = createTestFire(createIpc(bridge));
    await fire.start();
    bridge.emit("live_profiles://test_countdown", { remaining_ms: 3000 });
    expect(fire.state.get().remaining_ms).toBeNull();

    const first = fire.fire("p-1", { ruleId: "hola", countdownMs: 3000 });
    expect(bridge.calls.at(-1)?.args).toEqual({ profileId: "p-1", ruleId: "hola", event: {}, countdownMs: 3000 });
    for (const remaining of [3000, 2000, 1000]) {
      bridge.emit("live_profiles://test_countdown", { remaining_ms: remaining });
      expect(fire.state.get()).toMatchObject({ profile_id: "p-1", rule_id: "hola", remaining_ms: remaining });
    }
    const second = fire.fire("p-2");
    answers[0]!.resolve({ run_ids: [], cancelled: true });
    await first;
    expect(fire.state.get()).toMatchObject({ profile_id: "p-2", remaining_ms: null });
    answers[1]!.resolve({ run_ids: [7, 8], cancelled: false });
    await second;
    expect(fire.state.get()).toEqual({
      profile_id: null,
      rule_id: null,
      remaining_ms: null,
      run_ids: [7, 8],
      error: null,
    });

    const third = fire.fire("p-1");
    await fire.cancel();
    answers[2]!.reject(commandError("COMMON_INTERNAL"));
    await third;
    expect(fire.state.get()).toEqual({ profile_id: null, rule_id: null, remaining_ms: null, run_ids: [], error: null });
    expect(bridge.commands()).toContain("live_profiles_test_cancel");
    fire.stop();
    expect(bridge.listenerCount("live_profiles://test_countdown")).toBe(0);
  });

  it("counts down on the card and tells the started runs", async () => {
    const answer = deferred();
    const bridge = profilesBackend([summary("p-1", "Noche")]).on("live_profiles_test_fire", () => answer.promise);
    await mountProfiles(bridge);
    await waitFor(() => expect(cardNames()).toEqual(["Noche"]));
    fireEvent.click(screen.getByTestId("lp-fire"));
    await flush();
    bridge.emit("live_profiles://test_countdown", { remaining_ms: 2000 });
    await waitFor(() => expect(screen.getByTestId("lp-countdown").textContent).toContain("2"));
    answer.resolve({ run_ids: [4], cancelled: false });
    await waitFor(() => expect(screen.queryByTestId("lp-countdown")).toBeNull());
    expect(screen.getByTestId("lp-fired").textContent).toContain("1");
  });
});

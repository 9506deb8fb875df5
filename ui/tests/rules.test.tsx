import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createControls } from "../src/controls/_hooks/use_controls";
import { controlsIpc } from "../src/controls/_hooks/ipc";
import { rulesIpc } from "../src/rules/_hooks/ipc";
import { createLatest } from "../src/rules/_hooks/latest";
import { createUnsavedGuard } from "../src/rules/_hooks/use_unsaved_guard";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush, standardBackend } from "./fake_bridge";

const kGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

const signedIn = {
  state: "authenticated",
  user_id: "u-1",
  email: "ana@example.com",
  roles: ["streamer"],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

const editorError = (code: string, extra: Record<string, unknown> = {}) => ({
  code,
  i18n_key: code === "SUPERSEDED" ? "" : `errors:${code}`,
  retry_after_ms: null,
  issues: [],
  warnings: [],
  current_config_version: null,
  ...extra,
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("rules editor models", () => {
  it("keeps the editor's members of a refusal and shows nothing for a superseded one", async () => {
    const bridge = new FakeBridge()
      .on("rules_save", () => {
        throw editorError("CONFIG_VERSION_CONFLICT", { current_config_version: 12, issues: [{ path: "/0" }] });
      })
      .on("rules_validate", () => {
        throw editorError("SUPERSEDED");
      });
    const rules = rulesIpc(createIpc(bridge));
    await expect(rules.save(kGame, 11, [])).rejects.toMatchObject({
      code: "CONFIG_VERSION_CONFLICT",
      current_config_version: 12,
      issues: [{ path: "/0" }],
    });
    await expect(rules.validate(kGame, [], 1)).rejects.toMatchObject({ code: "SUPERSEDED", i18n_key: "" });
    expect(bridge.calls[0].args).toEqual({ gameId: kGame, expectedConfigVersion: 11, rules: [] });
  });

  it("keeps only the newest answer and stays silent about superseded ones", async () => {
    const latest = createLatest<number>();
    const first = deferred<number>();
    const second = deferred<number>();
    const seqs: number[] = [];
    const a = latest.run((seq) => (seqs.push(seq), first.promise));
    const b = latest.run((seq) => (seqs.push(seq), second.promise));
    second.resolve(2);
    await b;
    first.reject(editorError("SUPERSEDED"));
    await a;
    expect(seqs).toEqual([1, 2]);
    expect(latest.state.get()).toEqual({ value: 2, error: null, pending: false });

    // A late answer of an older request does not replace the newer one's failure.
    const third = deferred<number>();
    const fourth = deferred<number>();
    const c = latest.run(() => third.promise);
    const d = latest.run(() => fourth.promise);
    fourth.reject(editorError("NETWORK"));
    await d;
    third.resolve(3);
    await c;
    expect(latest.state.get().value).toBeNull();
    expect(latest.state.get().error?.code).toBe("NETWORK");
  });

  it("tells the back end about unsaved changes and answers a held quit", async () => {
    const bridge = new FakeBridge().on("rules_set_unsaved", () => null).on("app_quit_now", () => null);
    const guard = createUnsavedGuard(createIpc(bridge));
    await guard.start();
    guard.setDirty(true);
    guard.setDirty(true);
    bridge.emit("rules://quit-requested", null);
    expect(guard.state.get().asking).toBe(true);

    await guard.answer("stay", async () => true);
    expect(guard.state.get().asking).toBe(false);
    bridge.emit("rules://quit-requested", null);
    let saves = 0;
    await guard.answer("save", async () => (saves++, false));  // the save failed: no quit
    expect(guard.state.get()).toEqual({ asking: true, saving: false });
    await guard.answer("save", async () => (saves++, true));
    expect(saves).toBe(2);
    expect(bridge.calls.map((c) => `${c.cmd} ${JSON.stringify(c.args)}`)).toEqual([
      'rules_set_unsaved {"unsaved":true}',
      'rules_set_unsaved {"unsaved":false}',
      "app_quit_now {}",
    ]);

    guard.setDirty(true);
    guard.stop();  // leaving the editor clears the flag and stops listening
    expect(bridge.calls.slice(-2).map((c) => JSON.stringify(c.args))).toEqual(['{"unsaved":true}', '{"unsaved":false}']);
    expect(bridge.listenerCount("rules://quit-requested")).toBe(0);
  });

  it("saves the controls' values and keeps the edits when the cloud refuses them", async () => {
    const document = {
      game_id: kGame,
      controls: [{ key: "speed", type: "number" }],
      values: { speed: 2 },
      settings_version: "v1",
    };
    let refuse = true;
    const bridge = new FakeBridge().on("controls_open", () => document).on("controls_save", (args) => {
      if (refuse) throw commandError("COMMON_VALIDATION_FAILED", undefined, { fields: [{ field: "speed", rule: "key", param: "" }] });
      return { ...document, values: args.values, settings_version: "v2" };
    });
    const model = createControls(controlsIpc(createIpc(bridge)), kGame);
    await model.load();
    model.edit("speed", 5);
    const slots = [{ key: "speed", kind: "number" as const, label: "", help: "", min: null, max: null, maxLength: null, options: [], value: 2 }];
    expect(await model.save(slots)).toBe(false);
    expect(model.state.get().edits).toEqual({ speed: 5 });
    expect(model.state.get().error?.fields?.[0].field).toBe("speed");
    refuse = false;
    expect(await model.save(slots)).toBe(true);
    expect(model.state.get()).toMatchObject({ edits: {}, saved: true, document: { settings_version: "v2", values: { speed: 5 } } });
    expect(bridge.calls.filter((c) => c.cmd === "controls_save").map((c) => c.args)).toEqual([
      { gameId: kGame, values: { speed: 5 } },
      { gameId: kGame, values: { speed: 5 } },
    ]);
  });
});

const view = (rules: unknown[], flags = { rules_editor: true, rule_test_event: true }) => ({
  game: { game_id: kGame, name: "Carrera" },
  actions: [{ action_key: "say", name: "Decir", params: [{ name: "text", type: "text" }] }],
  config: { rules },
  meta: { config_version: 4 },
  warnings: [],
  templates: [],
  flags,
});

const rule = (id: string, name: string) => ({
  rule_id: id,
  name,
  enabled: true,
  priority: 0,
  cooldown_seconds: 0,
  trigger: { type: "follow" },
  actions: [{ action_key: "say", params: { text: "Hola" } }],
});

async function mount(bridge: FakeBridge, hash: string) {
  window.location.hash = hash;
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await flush();
}

describe("rules screen", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  const backend = () =>
    standardBackend()
      .on("auth_session", () => signedIn)
      .on("rules_editor_open", () => view([rule("r1", "Saludo"), rule("r2", "Baile")]))
      .on("rules_gifts", () => ({ catalog_version: "1", items: [{ gift_id: 5655, name: "Rosa" }], user_region: null }))
      .on("rules_validate", (args) => ({ seq: args.seq, valid: true, document_bytes: 10, issues: [], warnings: [] }))
      .on("rules_set_unsaved", () => null)
      .on("app_quit_now", () => null);

  it("edits, marks the changes unsaved, and saves at the opened version", async () => {
    const bridge = backend().on("rules_save", (args) => ({
      config: { rules: args.rules },
      meta: { config_version: 5 },
      warnings: [],
    }));
    await mount(bridge, `#/rules/${kGame}`);
    await screen.findByText("Reglas de Carrera");
    expect(bridge.calls.find((c) => c.cmd === "rules_editor_open")?.args).toEqual({ gameId: kGame });
    expect(screen.getByTestId("rules-version").textContent).toContain("Versión 4");

    fireEvent.click(screen.getAllByTestId("rules-remove")[0]);
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "rules_set_unsaved" && c.args.unsaved === true)).toBe(true));
    await waitFor(() => expect(bridge.commands()).toContain("rules_validate"), { timeout: 2000 });
    fireEvent.click(screen.getByTestId("rules-save"));
    await screen.findByTestId("rules-saved");
    const saved = bridge.calls.find((c) => c.cmd === "rules_save")!;
    expect(saved.args).toMatchObject({ gameId: kGame, expectedConfigVersion: 4, rules: [{ rule_id: "r2" }] });
    expect(screen.getByTestId("rules-version").textContent).toContain("Versión 5");
    await waitFor(() => expect(bridge.calls.at(-1)).toMatchObject({ cmd: "rules_set_unsaved", args: { unsaved: false } }));
  });

  it("answers a held quit: quitting without saving clears the flag and quits", async () => {
    const bridge = backend();
    await mount(bridge, `#/rules/${kGame}`);
    await screen.findByText("Reglas de Carrera");
    fireEvent.click(screen.getAllByTestId("rules-remove")[1]);
    bridge.emit("rules://quit-requested", null);
    fireEvent.click(await screen.findByTestId("rules-unsaved-discard"));
    await waitFor(() => expect(bridge.commands()).toContain("app_quit_now"));
    const flags = bridge.calls.filter((c) => c.cmd === "rules_set_unsaved").map((c) => c.args.unsaved);
    expect(flags).toEqual([true, false]);
    expect(bridge.commands()).not.toContain("rules_save");
  });

  it("shows a refused opening with its text and offers to try again", async () => {
    let fail = true;
    const bridge = backend().on("rules_editor_open", () => {
      if (fail) throw editorError("GAME_NOT_FOUND");
      return view([], { rules_editor: false, rule_test_event: false });
    });
    await mount(bridge, `#/rules/${kGame}`);
    const error = await screen.findByTestId("form-error");
    expect(error.getAttribute("data-code")).toBe("GAME_NOT_FOUND");
    fail = false;
    fireEvent.click(screen.getByTestId("rules-retry"));
    await screen.findByTestId("rules-disabled");
    expect((screen.getByTestId("rules-add") as HTMLButtonElement).disabled).toBe(true);
  });
});

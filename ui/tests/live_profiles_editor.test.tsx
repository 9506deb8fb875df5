import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { fieldProblem, kCatalog, newAction, textKey } from "../src/live_profiles/actions";
import { issuesOf, placeIssue } from "../src/live_profiles/issues";
import { createWizard, moveItem, readDoc } from "../src/live_profiles/_components/wizard_state";
import { editorWatch } from "../src/live_profiles/_hooks/editor_watch";
import { appendChord, chordOf, keyCaps } from "../src/live_profiles/keycaps";
import { insertVariable } from "../src/live_profiles/vars";
import { detectedValue } from "../src/live_profiles/target";
import { kCatalog as kTexts } from "../src/shared/catalog";
import { translate } from "../src/shared/i18n";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

const repo = join(__dirname, "..", "..");

describe("the action catalogue", () => {
  it("is the agent's catalogue, field for field", () => {
    const golden: unknown = JSON.parse(
      readFileSync(join(repo, "components/live-actions/tests/data/catalog.json"), "utf8"),
    );
    expect(JSON.parse(JSON.stringify(kCatalog))).toEqual(golden);
  });

  it("has a text for every action, field, help and option key in the ten languages", () => {
    const keys = kCatalog.flatMap((action) => [
      action.label_key,
      ...action.fields.flatMap((field) => [
        field.label_key,
        field.help_key,
        ...(field.type === "select" ? field.options.map((option) => option.label_key) : []),
      ]),
    ]);
    const missing = kTexts.languages.flatMap((language) =>
      keys
        .map(textKey)
        .filter((key) => kTexts.texts.get(language.code)?.get(key) === undefined)
        .map((key) => `${language.code} ${key}`),
    );
    expect(missing).toEqual([]);
    expect(translate(kTexts, "en", textKey("agent.live_profiles.options.button.left"))).toBe("Left");
  });

  it("starts a new action at its defaults", () => {
    expect(newAction("keys.press")).toEqual({
      action_key: "keys.press",
      params: { keys: "", times: 1, interval_ms: 100, hold_ms: 40, start: "after_previous" },
    });
    expect(newAction("wait").params).toEqual({ ms: 1000, start: "after_previous" });
  });

  const field = (action: string, key: string) =>
    kCatalog.find((a) => a.action_key === action)!.fields.find((f) => f.key === key)!;
  it.each([
    ["tts.say", "text", "", "agent:live_profiles.editor.required"],
    ["tts.say", "text", "   ", "agent:live_profiles.editor.required"],
    ["tts.say", "text", "a".repeat(200), null],
    ["tts.say", "text", "a".repeat(201), "agent:live_profiles.editor.length"],
    ["tts.say", "preset_id", "", null],
    ["keys.press", "times", 0, "agent:live_profiles.editor.range"],
    ["keys.press", "times", 1.5, "agent:live_profiles.editor.range"],
    ["keys.press", "times", "", "agent:live_profiles.editor.range"],
    ["keys.press", "hold_ms", 9, "agent:live_profiles.editor.range"],
    ["keys.press", "hold_ms", 10, null],
    ["mouse.click", "x", -100000, null],
    ["wait", "ms", 60001, "agent:live_profiles.editor.range"],
    ["mouse.move", "relative", false, null],
  ])("%s %s = %j: %s", (action, key, value, problem) => {
    expect(fieldProblem(field(action, key), value)?.key ?? null).toBe(problem);
  });
});

describe("the editor's model", () => {
  it.each([
    [
      [0, 2],
      ["b", "c", "a"],
    ],
    [
      [2, 0],
      ["c", "a", "b"],
    ],
    [
      [1, 1],
      ["a", "b", "c"],
    ],
    [
      [3, 0],
      ["a", "b", "c"],
    ],
    [
      [-1, 0],
      ["a", "b", "c"],
    ],
  ])("moves %j", ([from, to], out) => expect(moveItem(["a", "b", "c"], from!, to!)).toEqual(out));

  it.each([
    ["/name", { rule: null, action: null, field: "name" }],
    ["/input/target/value", { rule: null, action: null, field: "input/target/value" }],
    ["/rules", { rule: null, action: null, field: "rules" }],
    ["/rules/2/trigger/gift_id", { rule: 2, action: null, field: "trigger/gift_id" }],
    ["/rules/0/actions", { rule: 0, action: null, field: "actions" }],
    ["/rules/0/actions/3/params/keys", { rule: 0, action: 3, field: "keys" }],
    ["/rules/1/actions/0", { rule: 1, action: 0, field: null }],
  ])("places %s", (path, place) => expect(placeIssue(path, "x", {})).toMatchObject(place));

  it("reads issues only from a refused profile, with their values", () => {
    const refused = commandError("LIVE_PROFILE_INVALID", undefined, {
      fields: [{ field: "/rules/0/actions/0/params/ms", rule: "out_of_range", param: '{"max":60000,"min":0}' }],
    });
    expect(issuesOf(refused)).toEqual([
      {
        path: "/rules/0/actions/0/params/ms",
        code: "out_of_range",
        params: { max: 60000, min: 0 },
        rule: 0,
        action: 0,
        field: "ms",
      },
    ]);
    const broken = commandError("LIVE_PROFILE_INVALID", undefined, {
      fields: [{ field: "/name", rule: "name_length", param: "{" }],
    });
    expect(issuesOf(broken)[0]?.params).toEqual({});
    expect(
      issuesOf(commandError("COMMON_VALIDATION_FAILED", undefined, { fields: [{ field: "a", rule: "b", param: "" }] })),
    ).toEqual([]);
  });

  it("edits rules, triggers and actions and keeps members it does not know", () => {
    const wizard = createWizard(readDoc({ name: "P", rules: [], voice: { preset_id: "v" }, extra: 1 }));
    wizard.addRule("Uno");
    expect(wizard.state.get()).toMatchObject({ step: "trigger", rule: 0 });
    const rule = wizard.state.get().doc.rules[0]!;
    expect(rule.rule_id).toMatch(/^[a-z0-9][a-z0-9_-]{0,63}$/);
    wizard.setTriggerType(0, "comment");
    wizard.editTrigger(0, { text: "hola" });
    wizard.setTriggerType(0, "comment");
    expect(wizard.state.get().doc.rules[0]!.trigger).toEqual({
      type: "comment",
      match: "contains",
      text: "hola",
      case_sensitive: false,
    });
    wizard.addAction(0, "keys.press");
    wizard.setParam(0, 1, "keys", "a");
    wizard.moveAction(0, 1, 0);
    expect(wizard.state.get().doc.rules[0]!.actions.map((a) => a.action_key)).toEqual(["keys.press", "wait"]);
    expect(wizard.state.get().doc).toMatchObject({ voice: { preset_id: "v" }, extra: 1 });
    wizard.removeRule(0);
    expect(wizard.state.get()).toMatchObject({ step: "rules", rule: null });
    wizard.go("actions");
    expect(wizard.state.get().step).toBe("rules");
  });

  it("counts a new profile as unsaved until it is stored, and asks before leaving with changes", () => {
    const doc = readDoc({ name: "P" });
    const calls: string[] = [];
    const leave = (saved: typeof doc | null, draft = doc) =>
      editorWatch(draft, saved).leave(
        () => calls.push("ask"),
        () => calls.push("close"),
      );
    leave(null);
    leave(doc);
    leave(doc, { ...doc, name: "Q" });
    expect(calls).toEqual(["ask", "close", "ask"]);
  });

  it.each([
    ["process", { process_name: "game", window_title: "Juego" }, "game"],
    ["title", { process_name: "game", window_title: "Juego" }, "Juego"],
    ["title", { process_name: "game", window_title: " " }, null],
    ["title", { process_name: "game", window_title: null }, null],
    ["any", { process_name: "game", window_title: "Juego" }, null],
  ] as const)("a %s target takes %j as %j", (kind, front, value) => expect(detectedValue(kind, front)).toBe(value));

  const press = (code: string, mods: Partial<Record<"ctrlKey" | "shiftKey" | "altKey" | "metaKey", boolean>> = {}) => ({
    code,
    ctrlKey: false,
    shiftKey: false,
    altKey: false,
    metaKey: false,
    ...mods,
  });
  it.each([
    [press("KeyA"), "a"],
    [press("KeyS", { ctrlKey: true, shiftKey: true }), "ctrl+shift+s"],
    [press("Digit7", { altKey: true }), "alt+7"],
    [press("Numpad7"), "numpad7"],
    [press("F24"), "f24"],
    [press("F25"), null],
    [press("ArrowLeft", { metaKey: true }), "meta+left"],
    [press("NumpadSubtract"), "numpad_sub"],
    [press("Escape"), "esc"],
    [press("ShiftLeft", { shiftKey: true }), null],
    [press("IntlBackslash"), null],
  ])("a press of %j is the chord %j", (event, chord) => expect(chordOf(event)).toBe(chord));

  it("shows keys as caps and puts variables at the caret", () => {
    expect(keyCaps(" ctrl+c ,w, ")).toEqual([["ctrl", "c"], ["w"]]);
    expect(appendChord(" ", "a")).toBe("a");
    expect(appendChord("a ", "ctrl+b")).toBe("a, ctrl+b");
    expect(insertVariable("Hola !", 5, "nickname")).toEqual({ text: "Hola {nickname}!", caret: 15 });
    expect(insertVariable("x", 99, "likes").text).toBe("x{likes}");
  });
});

// The agent's "thanks_voice" template in Spanish.
const thanksVoice = () => ({
  schema: "live-profile/v1",
  profile_id: "",
  name: "Agradecer regalos con voz",
  profile_version: 0,
  games: [],
  voice: { preset_id: null, reader_enabled: true, reader_overrides: {} },
  input: {
    enabled: false,
    target: { kind: "any", value: "" },
    max_actions_per_min: 600,
    max_pending: 200,
    stale_ms: 15000,
  },
  tts_policy: "wait",
  global_cooldown_ms: 0,
  rules: [
    {
      rule_id: "01936e00-0000-7000-8000-000000000001",
      name: "Gracias por el regalo",
      enabled: true,
      priority: 50,
      cooldown_seconds: 0,
      cooldown_user_seconds: 0,
      trigger: { type: "any_gift", min_count: 1, min_diamonds: 0 },
      repeat: { mode: "once", max: 0 },
      actions: [{ action_key: "tts.say", params: { text: "¡Gracias por {regalo}, {nombre}!" } }],
    },
  ],
});

const summaryOf = (doc: Record<string, unknown>) => ({
  profile_id: doc.profile_id,
  name: doc.name,
  games: [],
  profile_version: 0,
  server_version: 0,
  dirty: true,
  updated_at_ms: 5,
  rules: (doc.rules as unknown[]).length,
  input_enabled: false,
});

// A back end that keeps whole documents the way the agent does: a save without an id gives one.
function editorBackend(refuse?: (doc: Record<string, unknown>) => unknown) {
  const docs = new Map<string, Record<string, unknown>>();
  let next = 1;
  const bridge: FakeBridge = standardBackend()
    .on("auth_session", () => kSignedIn)
    .on("account_overview", () => ({}))
    .on("control_status", () => ({ status: "connected_ws", retry_in_ms: null }))
    .on("live_profiles_list", () => [...docs.values()].map(summaryOf))
    .on("live_profiles_status", () => ({ orchestrator: {}, permission: { state: "not_needed", hint_code: null } }))
    .on("live_profiles_activity", () => ({ entries: [] }))
    .on("live_profiles_settings_get", () => ({
      allow_games_start_live: false,
      tts_timeout_ms: 3000,
      panic_shortcut: "",
      panic_shortcut_registered: false,
    }))
    .on("live_profiles_template", (args) => ({ ...thanksVoice(), ...(args.name === "" ? {} : { name: args.name }) }))
    .on("live_profiles_get", (args) => {
      const doc = docs.get(String(args.profileId));
      if (doc === undefined) throw commandError("LIVE_PROFILE_NOT_FOUND");
      return { profile: doc, ...summaryOf(doc) };
    })
    .on("live_profiles_save", (args) => {
      const doc = structuredClone(args.profile) as Record<string, unknown>;
      const problem = refuse?.(doc);
      if (problem !== undefined) throw problem;
      doc.profile_id = args.profileId === "" ? `p-${next++}` : args.profileId;
      docs.set(String(doc.profile_id), doc);
      setTimeout(() => bridge.emit("live_profiles://changed", { what: "list" }), 0);
      return { profile: doc, ...summaryOf(doc) };
    });
  return { bridge, docs };
}

async function mount(bridge: FakeBridge) {
  window.location.hash = "#/live_profiles";
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await screen.findByTestId("live-profiles-page");
  await flush();
}

const choose = (testId: string, value: string) => {
  fireEvent.click(screen.getByTestId(testId).querySelector("[role=combobox]")!);
  fireEvent.click(screen.getByTestId(testId).querySelector(`[role=option][data-value="${value}"]`)!);
};

async function newFromTemplate(name: string) {
  fireEvent.click(screen.getByTestId("lp-new"));
  fireEvent.click(await screen.findByTestId("lp-template-thanks_voice"));
  fireEvent.input(screen.getByLabelText("Nombre"), { target: { value: `  ${name} ` } });
  fireEvent.click(screen.getByTestId("lp-new-start"));
  const editor = await screen.findByTestId("lp-editor");
  await flush();
  return editor;
}

// Clicks `testId` and waits for the screen to draw what follows.
async function go(testId: string) {
  fireEvent.click(screen.getByTestId(testId));
  await flush();
}

describe("the profile editor", () => {
  afterEach(() => cleanup());

  it("starts from a template, edits the rule's actions and saves a new profile", async () => {
    const { bridge, docs } = editorBackend();
    await mount(bridge);
    const editor = await newFromTemplate("Noche");
    expect(bridge.calls.find((c) => c.cmd === "live_profiles_template")?.args).toEqual({
      kind: "thanks_voice",
      lang: "es",
      name: "Noche",
    });
    expect(editor.getAttribute("data-unsaved")).toBe("true");
    expect((screen.getByLabelText("Nombre del perfil") as HTMLInputElement).value).toBe("Noche");

    await go("lp-step-next");
    fireEvent.click(within(screen.getByTestId("lp-rules-step")).getByTestId("lp-rule-open"));
    await flush();
    choose("lp-trigger-type", "comment");
    fireEvent.input(screen.getByLabelText("Texto"), { target: { value: "hola" } });
    await go("lp-step-next");
    const say = screen.getByTestId("lp-fields-say");
    expect((within(say).getByLabelText("Texto") as HTMLInputElement).value).toBe("¡Gracias por {regalo}, {nombre}!");
    choose("lp-action-kind", "wait");
    fireEvent.click(screen.getByTestId("lp-action-add"));
    fireEvent.input(screen.getByLabelText("Duración (ms)"), { target: { value: "2500" } });
    fireEvent.click(screen.getByTestId("lp-save"));

    await waitFor(() => expect(screen.getByTestId("lp-editor").getAttribute("data-unsaved")).toBe("false"));
    const save = bridge.calls.find((c) => c.cmd === "live_profiles_save")!;
    expect(save.args.profileId).toBe("");
    const stored = docs.get("p-1")!;
    expect(stored).toMatchObject({ name: "Noche", voice: { reader_enabled: true }, input: { max_pending: 200 } });
    const rule = (stored.rules as { trigger: unknown; actions: unknown[] }[])[0]!;
    expect(rule.trigger).toEqual({ type: "comment", match: "contains", text: "hola", case_sensitive: false });
    expect(rule.actions).toEqual([
      { action_key: "tts.say", params: { text: "¡Gracias por {regalo}, {nombre}!" } },
      { action_key: "wait", params: { ms: 2500, start: "after_previous" } },
    ]);
    expect(screen.getByTestId("lp-editor").getAttribute("data-profile-id")).toBe("p-1");

    // A second save edits the same profile.
    fireEvent.input(screen.getByLabelText("Duración (ms)"), { target: { value: "3000" } });
    expect(screen.getByTestId("lp-editor").getAttribute("data-unsaved")).toBe("true");
    fireEvent.click(screen.getByTestId("lp-save"));
    await waitFor(() => expect(screen.getByTestId("lp-editor").getAttribute("data-unsaved")).toBe("false"));
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_save").map((c) => c.args.profileId)).toEqual([
      "",
      "p-1",
    ]);
    expect(docs.size).toBe(1);
  });

  it("places the agent's refusal on its step, action and field, and keeps the draft", async () => {
    const { bridge, docs } = editorBackend(() =>
      commandError("LIVE_PROFILE_INVALID", undefined, {
        fields: [
          { field: "/rules/0/actions/0/params/text", rule: "text_length", param: '{"max":200,"min":1}' },
          { field: "/rules/0/actions", rule: "too_many_actions", param: '{"max":10}' },
          { field: "/name", rule: "weird_code", param: "{}" },
          { field: "", rule: "invalid_type", param: '{"message":"invalid type: string, expected u32"}' },
        ],
      }),
    );
    await mount(bridge);
    await newFromTemplate("");
    fireEvent.click(screen.getByTestId("lp-save"));
    await waitFor(() =>
      expect(screen.getByTestId("form-error").getAttribute("data-code")).toBe("LIVE_PROFILE_INVALID"),
    );
    expect(docs.size).toBe(0);
    expect(document.querySelector("[data-field=name]")?.textContent).toBe("Valor no válido (weird_code).");
    // The summary lists every issue with its place, also one the steps have no place for.
    expect([...screen.getByTestId("lp-issues").querySelectorAll("li")].map((li) => li.textContent)).toEqual([
      "Regla «Gracias por el regalo» · acción 1: El texto debe tener de 1 a 200 caracteres.",
      "Regla «Gracias por el regalo»: Como mucho 10 acciones por regla.",
      "Valor no válido (weird_code).",
      "Valor no válido (invalid_type).",
    ]);
    expect(screen.getByTestId("lp-step-rules").textContent).toContain("2");

    await go("lp-step-rules");
    expect(screen.getByTestId("lp-rule").getAttribute("data-invalid")).toBe("true");
    await go("lp-rule-open");
    await go("lp-step-actions");
    expect(document.querySelector("[data-field=lp-action-0-text]")?.textContent).toBe(
      "El texto debe tener de 1 a 200 caracteres.",
    );
    expect(document.querySelector("[data-field=actions]")?.textContent).toBe("Como mucho 10 acciones por regla.");
    expect(screen.getByTestId("lp-editor").getAttribute("data-unsaved")).toBe("true");
  });

  it("opens a stored profile, reorders actions by dragging and asks before leaving unsaved", async () => {
    const { bridge, docs } = editorBackend();
    const doc = thanksVoice();
    doc.profile_id = "p-9";
    doc.rules[0]!.actions.push({ action_key: "wait", params: { ms: 10, start: "after_previous" } } as never);
    docs.set("p-9", doc);
    await mount(bridge);
    fireEvent.click(await screen.findByTestId("lp-edit"));
    const editor = await screen.findByTestId("lp-editor");
    await flush();
    expect(editor.getAttribute("data-unsaved")).toBe("false");
    await go("lp-step-next");
    await go("lp-rule-open");
    await go("lp-step-actions");
    const kinds = () => screen.getAllByTestId("lp-action").map((a) => a.getAttribute("data-action"));
    expect(kinds()).toEqual(["tts.say", "wait"]);
    const [first, second] = screen.getAllByTestId("lp-action");
    fireEvent.dragStart(second!);
    fireEvent.dragOver(first!);
    expect(first!.getAttribute("data-drop-target")).toBe("true");
    fireEvent.drop(first!);
    expect(kinds()).toEqual(["wait", "tts.say"]);
    expect(editor.getAttribute("data-unsaved")).toBe("true");

    fireEvent.click(screen.getByTestId("lp-close"));
    expect(await screen.findByTestId("lp-leave")).toBeTruthy();
    fireEvent.click(screen.getByTestId("lp-leave-confirm"));
    await waitFor(() => expect(screen.queryByTestId("lp-editor")).toBeNull());
    expect(bridge.commands()).not.toContain("live_profiles_save");
  });

  it("follows the stored profile while it is open: takes another computer's version, asks when there are changes, offers a deleted one as new", async () => {
    const { bridge, docs } = editorBackend();
    const stored = { ...thanksVoice(), profile_id: "p-9", name: "Uno" };
    docs.set("p-9", stored);
    await mount(bridge);
    fireEvent.click(await screen.findByTestId("lp-edit"));
    await screen.findByTestId("lp-editor");
    await flush();
    const name = () => (screen.getByLabelText("Nombre del perfil") as HTMLInputElement).value;
    const changedElsewhere = async (doc: Record<string, unknown>) => {
      docs.set("p-9", doc);
      bridge.emit("live_profiles://changed", { what: "list" });
      await flush();
      await flush();
    };

    // Only the version moved (the sync uploaded it): nothing to tell.
    await changedElsewhere({ ...stored, profile_version: 4 });
    expect(screen.queryByTestId("lp-stored-changed")).toBeNull();
    await changedElsewhere({ ...stored, name: "Dos" });
    await waitFor(() => expect(name()).toBe("Dos"));
    expect(screen.getByTestId("lp-editor").getAttribute("data-unsaved")).toBe("false");

    fireEvent.input(screen.getByLabelText("Nombre del perfil"), { target: { value: "Mío" } });
    await changedElsewhere({ ...stored, name: "Tres" });
    await screen.findByTestId("lp-stored-changed");
    expect(name()).toBe("Mío");
    fireEvent.click(screen.getByTestId("lp-stored-load"));
    await waitFor(() => expect(name()).toBe("Tres"));
    expect(screen.queryByTestId("lp-stored-changed")).toBeNull();

    docs.delete("p-9");
    bridge.emit("live_profiles://changed", { what: "list" });
    fireEvent.click(await screen.findByTestId("lp-stored-as-new"));
    await flush();
    fireEvent.click(screen.getByTestId("lp-save"));
    await waitFor(() => expect(docs.has("p-1")).toBe(true));
    expect(bridge.calls.filter((c) => c.cmd === "live_profiles_save").map((c) => c.args.profileId)).toEqual([""]);
    expect(docs.get("p-1")?.name).toBe("Tres");
  });

  it("test-fires one rule of the saved profile with the agent's countdown", async () => {
    const { bridge } = editorBackend();
    let answer!: (value: unknown) => void;
    bridge.on("live_profiles_test_fire", () => new Promise((resolve) => (answer = resolve)));
    await mount(bridge);
    await newFromTemplate("Noche");
    await go("lp-step-next");
    expect((screen.getByTestId("lp-rule-test") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("lp-save"));
    await waitFor(() => expect((screen.getByTestId("lp-rule-test") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId("lp-rule-test"));
    await flush();
    expect(bridge.calls.find((c) => c.cmd === "live_profiles_test_fire")?.args).toEqual({
      profileId: "p-1",
      ruleId: "01936e00-0000-7000-8000-000000000001",
      event: {},
    });
    const seen: string[] = [];
    for (const remaining of [3000, 2000, 1000, 0]) {
      bridge.emit("live_profiles://test_countdown", { remaining_ms: remaining });
      await flush();
      seen.push(screen.getByTestId("lp-rule-countdown").getAttribute("data-seconds")!);
    }
    expect(seen).toEqual(["3", "2", "1", "0"]);
    answer({ run_ids: [7], cancelled: false });
    await waitFor(() => expect(screen.queryByTestId("lp-rule-countdown")).toBeNull());
  });

  it("records key presses into the keys of a key action", async () => {
    const { bridge } = editorBackend();
    await mount(bridge);
    await newFromTemplate("Noche");
    await go("lp-step-next");
    await go("lp-rule-open");
    await go("lp-step-actions");
    choose("lp-action-kind", "keys.press");
    fireEvent.click(screen.getByTestId("lp-action-add"));
    await flush();
    const record = screen.getByTestId("lp-keys-record");
    fireEvent.keyDown(record, { code: "KeyW" });
    expect((screen.getByLabelText("Teclas") as HTMLInputElement).value).toBe("");
    fireEvent.click(record);
    await flush();
    fireEvent.keyDown(record, { code: "KeyW" });
    await flush();
    fireEvent.keyDown(record, { code: "ControlLeft", ctrlKey: true });
    fireEvent.keyDown(record, { code: "KeyC", ctrlKey: true });
    await flush();
    fireEvent.keyDown(record, { code: "Escape" });
    await flush();
    fireEvent.keyDown(record, { code: "KeyX" });
    await flush();
    expect((screen.getByLabelText("Teclas") as HTMLInputElement).value).toBe("w, ctrl+c");
    expect([...screen.getByTestId("lp-keycaps").querySelectorAll("kbd")].map((cap) => cap.textContent)).toEqual([
      "W",
      "Ctrl",
      "C",
    ]);
  });

  it("detects the target window in front, and tells when there was none", async () => {
    const { bridge } = editorBackend();
    const fronts: unknown[] = [{ process_name: "Game.x86_64", window_title: null, elevated: null }, null];
    bridge.on("live_profiles_detect_target", () => fronts.shift());
    await mount(bridge);
    await newFromTemplate("Noche");
    fireEvent.click(screen.getByTestId("lp-input-enabled"));
    await flush();
    choose("lp-target-kind", "process");
    await flush();
    fireEvent.click(screen.getByTestId("lp-target-detect"));
    await waitFor(() =>
      expect((screen.getByLabelText("Nombre del programa") as HTMLInputElement).value).toBe("Game.x86_64"),
    );
    expect(bridge.calls.find((c) => c.cmd === "live_profiles_detect_target")?.args).toEqual({ delayMs: 5000 });
    choose("lp-target-kind", "title");
    await flush();
    fireEvent.click(screen.getByTestId("lp-target-detect"));
    await screen.findByTestId("lp-target-missed");
    expect((screen.getByLabelText("Título de la ventana") as HTMLInputElement).value).toBe("Game.x86_64");
  });

  it("picks, checks and previews a sound through the agent", async () => {
    const { bridge } = editorBackend();
    bridge
      .on("live_profiles_pick_sound", () => "/home/ana/ding.wav")
      .on("live_profiles_check_sound", () => ({ ok: true, audio_ms: 1500 }))
      .on("live_profiles_preview_sound", () => ({ ok: false, code: "VOICE_ENGINE_INIT" }));
    await mount(bridge);
    await newFromTemplate("Noche");
    await go("lp-step-next");
    await go("lp-rule-open");
    await go("lp-step-actions");
    choose("lp-action-kind", "sound.play");
    fireEvent.click(screen.getByTestId("lp-action-add"));
    expect((screen.getByTestId("lp-sound-check") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("lp-sound-pick"));
    await waitFor(() =>
      expect((screen.getByLabelText("Archivo") as HTMLInputElement).value).toBe("/home/ana/ding.wav"),
    );
    fireEvent.click(screen.getByTestId("lp-sound-check"));
    await waitFor(() =>
      expect(screen.getByTestId("lp-sound-result").textContent).toBe("El sonido se puede reproducir (1.5 s)."),
    );
    fireEvent.click(screen.getByTestId("lp-sound-preview"));
    await waitFor(() => expect(screen.getByTestId("lp-sound-result").getAttribute("data-ok")).toBe("false"));
    expect(bridge.calls.filter((c) => c.cmd.endsWith("_sound")).map((c) => c.args)).toEqual([
      {},
      { path: "/home/ana/ding.wav", volume: 80 },
      { path: "/home/ana/ding.wav", volume: 80 },
    ]);
  });
});

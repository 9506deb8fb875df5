import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createIpc } from "../src/shared/ipc";
import {
  conditionHolds,
  decodeCfg,
  type Kind,
  kindText,
  offeredActions,
  previewUrl,
  readConfigView,
} from "../src/overlays/model";
import { commandError, type FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

// A package of two kinds: a poll whose fields hide and show, with presets, gift slots of two
// teams and actions guarded by `when` and `if`; and a ranking without controls.
const pollKind = {
  id: "poll",
  icon: "chart",
  img: null,
  glyph: null,
  count: null,
  controls: {
    schema: "quorvane-controls/v1",
    groups: [],
    sections: [],
    presets: [{ id: "quick", label: "Rápida", values: { timed: true, duration: 30 } }],
    config: [
      { key: "question", type: "text", label: "Pregunta", default: "¿Sí o no?", max_length: 80 },
      { key: "timed", type: "bool", label: "Con tiempo", default: false, appearance: "checkbox" },
      {
        key: "duration",
        type: "int",
        label: "Duración",
        default: 60,
        visible_if: { key: "timed", equals: true },
        min: 10.0,
        max: 600.0,
        unit: "s",
        unit_i18n: true,
      },
      {
        key: "look",
        type: "select",
        label: "Aspecto",
        default: "bars",
        options: [
          { value: "bars", label: "Barras" },
          { value: "cards", label: "Tarjetas" },
        ],
        appearance: "pills",
      },
      {
        key: "gifts",
        type: "gift_slots",
        label: "Regalos",
        default: [],
        slots: { default_count: 1, max_count: 1 },
        teams: [
          { id: "a", label: "Rojo" },
          { id: "b", label: "Azul" },
        ],
        actions: ["vote"],
      },
    ],
  },
  texts: {
    es: {
      name: "Encuesta",
      title: "Vota",
      "config.question.label": "Pregunta",
      "config.timed.label": "Con tiempo",
      "config.duration.label": "Duración",
      "config.duration.unit": "segundos",
      "config.look.label": "Aspecto",
      "config.look.options.bars": "Barras",
      "config.look.options.cards": "Tarjetas",
      "config.gifts.label": "Regalos",
      "actions.open": "Abrir",
      "actions.close": "Cerrar votación",
      "actions.add30": "+30 s",
      votes_one: "{{count}} voto",
      votes_other: "{{count}} votos",
    },
    en: { name: "Poll", "actions.open": "Open" },
    ru: { votes_one: "{{count}} голос", votes_few: "{{count}} голоса", votes_many: "{{count}} голосов" },
  },
  sources: {},
  actions: [
    {
      id: "open",
      icon: "play",
      confirm: false,
      primary: true,
      do: [],
      when: { source: "poll", in: ["idle", "ended"] },
    },
    {
      id: "add30",
      icon: "plus",
      confirm: false,
      primary: false,
      do: [],
      when: { source: "poll", in: ["running"] },
      if: { key: "timed", equals: true },
    },
    { id: "close", icon: "stop", confirm: true, primary: false, do: [], when: { source: "poll", in: ["running"] } },
  ],
};
const rankingKind = {
  id: "ranking",
  icon: "gift",
  img: "gem",
  glyph: "💎",
  count: { min: 1, max: 10, default: 5 },
  controls: { schema: "quorvane-controls/v1", groups: [], sections: [], presets: [], config: [] },
  texts: { es: { name: "Ranking" } },
  sources: {},
  actions: [],
};
const design = (id: string, kinds: string[]) => ({
  id,
  w: 440,
  h: 620,
  kinds,
  name: { es: `Diseño ${id}`, en: `Design ${id}` },
  description: { es: "", en: "" },
});

function configView(items: unknown[], change: Record<string, unknown> = {}) {
  return {
    enabled: true,
    port: 17931,
    items,
    pkg: {
      channel: "stable",
      version: "1.2.2",
      source: "embedded",
      embedded_version: "1.2.2",
      embedded_kinds: ["poll", "ranking"],
      manifest: {
        schema: "quorvane-overlays/v1",
        version: "1.2.2",
        requires: { overlay_api: 2 },
        kinds: [pollKind, rankingKind],
        styles: [design("bars", ["poll"]), design("tv", ["poll"]), design("neon", ["ranking"])],
      },
    },
    obs_base: "https://overlays.example.com",
    ...change,
  };
}

const storedPoll = {
  id: 3,
  name: "Encuesta final",
  kind: "poll",
  style: "tv",
  title: "",
  count: 5,
  accent: null,
  params: { question: "¿Pizza?", timed: false, duration: 60, look: "bars", gifts: [] },
};

const snapshotIn = (state: string) => ({
  type: "snapshot",
  id: 3,
  live: { active: true, live_id: null, started_at: null },
  round: { n: 2 },
  data: {
    poll: { state, open: state === "running", started_at_ms: null },
    votes: { votes: [3, 1], total: 4, voters: 4 },
  },
});

afterEach(() => {
  cleanup();
  window.location.hash = "";
});

async function mountOverlays(bridge: FakeBridge) {
  window.location.hash = "#/overlays";
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await flush();
  await screen.findByTestId("overlays-page");
  await waitFor(() => expect(screen.getByTestId("overlays-page").dataset.state).toBe("ready"));
}

function overlaysBackend(view: () => unknown) {
  return standardBackend()
    .on("auth_session", () => kSignedIn)
    .on("overlays_list", () => view());
}

describe("overlay model", () => {
  const kind = readConfigView(configView([])).kinds[0] as Kind;

  it("reads the configuration view and builds the preview address with the unsaved values", () => {
    const view = readConfigView(configView([storedPoll]));
    expect(view.port).toBe(17931);
    expect(view.items.map((o) => o.id)).toEqual([3]);
    expect(view.kinds.map((k) => k.id)).toEqual(["poll", "ranking"]);
    const url = new URL(previewUrl(view.port, { ...storedPoll, title: "Año 🎉", accent: "#a1b2c3" }, "es"));
    expect(`${url.origin}${url.pathname}`).toBe("http://127.0.0.1:17931/overlay/3");
    expect(url.searchParams.get("demo")).toBe("1");
    const cfg = url.searchParams.get("cfg") ?? "";
    expect(cfg).toMatch(/^[A-Za-z0-9_-]+$/);
    expect(decodeCfg(cfg)).toEqual({
      kind: "poll",
      style: "tv",
      count: 5,
      title: "Año 🎉",
      lang: "es",
      params: storedPoll.params,
      accent: "a1b2c3",
    });
    expect(readConfigView(null)).toMatchObject({ enabled: false, port: 17920, items: [], kinds: [] });
  });

  it("holds conditions by equals first, then in", () => {
    const cases: [Parameters<typeof conditionHolds>[0], Record<string, unknown>, boolean][] = [
      [undefined, {}, true],
      [{ key: "mode" }, {}, true],
      [{ key: "mode", equals: "a" }, { mode: "a" }, true],
      [{ key: "mode", equals: "a" }, {}, false],
      [{ key: "mode", equals: "a", in: ["b"] }, { mode: "b" }, false],
      [{ key: "mode", in: ["a", "b"] }, { mode: "b" }, true],
      [{ key: "mode", in: [] }, { mode: "b" }, false],
      [{ key: "list", equals: [1, 2] }, { list: [1, 2] }, true],
      [{ key: "list", equals: [1, 2] }, { list: [2, 1] }, false],
    ];
    for (const [condition, params, holds] of cases) {
      expect(conditionHolds(condition, params), JSON.stringify([condition, params])).toBe(holds);
    }
  });

  it("offers the actions whose source state and parameter condition hold", () => {
    const cases: [unknown, Record<string, unknown>, string[]][] = [
      [null, {}, ["open"]], // no runtime yet: the poll is idle
      [snapshotIn("idle"), {}, ["open"]],
      [snapshotIn("running"), {}, ["close"]], // add30 needs timed
      [snapshotIn("running"), { timed: true }, ["add30", "close"]],
      [snapshotIn("ended"), { timed: true }, ["open"]],
      [snapshotIn("paused"), {}, []],
    ];
    for (const [snapshot, params, ids] of cases) {
      expect(offeredActions(kind, params, snapshot).map((a) => a.id)).toEqual(ids);
    }
  });

  it("translates kind texts with fallbacks and plural forms", () => {
    expect(kindText(kind, "en", "name")).toBe("Poll");
    expect(kindText(kind, "fr", "name")).toBe("Poll"); // English before Spanish
    expect(kindText(kind, "en", "title")).toBe("Vota"); // then Spanish
    expect(kindText(kind, "en", "missing", "fallback")).toBe("fallback");
    expect(kindText(kind, "ru", "votes", "", { count: 3 })).toBe("3 голоса");
    expect(kindText(kind, "ru", "votes", "", { count: 11 })).toBe("11 голосов");
    expect(kindText(kind, "es", "votes", "", { count: 1 })).toBe("1 voto");
    expect(kindText(kind, "en", "votes", "", { count: 7 })).toBe("7 votos");
  });
});

describe("overlays screen", () => {
  it("lists each overlay with the page address of the local API's port and reloads on a change", async () => {
    let items: unknown[] = [storedPoll];
    const bridge = overlaysBackend(() => configView(items));
    await mountOverlays(bridge);
    const card = screen.getByTestId("overlay-card");
    expect(within(card).getByTestId("overlay-name").textContent).toBe("Encuesta final");
    expect(within(card).getByTestId("overlay-kind").textContent).toBe("Encuesta");
    expect((within(card).getByTestId("overlay-address") as HTMLInputElement).value).toBe(
      "http://127.0.0.1:17931/overlay/3",
    );
    items = [storedPoll, { ...storedPoll, id: 4, name: "", kind: "ranking", style: "neon", count: 3, params: {} }];
    bridge.emit("overlays:changed", null);
    await waitFor(() => expect(screen.getAllByTestId("overlay-card")).toHaveLength(2));
    expect(screen.getAllByTestId("overlay-name")[1]?.textContent).toBe("Overlay sin nombre");
  });

  it("says when overlays are off and offers no new overlay", async () => {
    await mountOverlays(overlaysBackend(() => configView([], { enabled: false })));
    expect(screen.getByTestId("overlays-disabled")).toBeTruthy();
    expect(screen.getByTestId("overlays-empty")).toBeTruthy();
    expect((screen.getByTestId("overlays-add") as HTMLButtonElement).disabled).toBe(true);
  });

  it("refuses a 21st overlay before asking the agent", async () => {
    const twenty = Array.from({ length: 20 }, (_, i) => ({ ...storedPoll, id: i + 1 }));
    await mountOverlays(overlaysBackend(() => configView(twenty)));
    expect((screen.getByTestId("overlays-add") as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Ya tienes el máximo de 20 overlays.")).toBeTruthy();
  });

  it("deletes an overlay only after the question is answered", async () => {
    const bridge = overlaysBackend(() => configView([storedPoll])).on("overlays_delete", () => configView([]));
    await mountOverlays(bridge);
    fireEvent.click(screen.getByTestId("overlay-delete"));
    expect(bridge.commands()).not.toContain("overlays_delete");
    fireEvent.click(await screen.findByTestId("overlay-delete-yes"));
    await screen.findByTestId("overlays-empty");
    expect(bridge.calls.find((c) => c.cmd === "overlays_delete")?.args).toEqual({ id: 3 });
  });
});

describe("overlay editor", () => {
  it("draws the kind's fields, shows a field while its condition holds and applies a preset", async () => {
    await mountOverlays(overlaysBackend(() => configView([storedPoll])));
    fireEvent.click(screen.getByTestId("overlay-edit"));
    const editor = await screen.findByTestId("overlay-editor");
    const shown = () => [...editor.querySelectorAll<HTMLElement>("[data-param]")].map((el) => el.dataset.param);
    expect(shown()).toEqual(["question", "timed", "look", "gifts"]);
    fireEvent.click(editor.querySelector("#overlay-param-timed") as HTMLInputElement);
    expect(shown()).toEqual(["question", "timed", "duration", "look", "gifts"]);
    expect(editor.querySelector("[data-param=duration] .qv-overlay-unit")?.textContent).toBe("segundos");
    fireEvent.click(editor.querySelector("#overlay-param-timed") as HTMLInputElement);
    expect(shown()).not.toContain("duration");
    fireEvent.click(within(editor).getByText("Rápida"));
    expect((editor.querySelector("#overlay-param-duration") as HTMLInputElement).value).toBe("30");
    expect(within(editor).getByText("Tarjetas")).toBeTruthy();
  });

  it("adds gift slots per team up to the slot limit", async () => {
    await mountOverlays(overlaysBackend(() => configView([storedPoll])));
    fireEvent.click(screen.getByTestId("overlay-edit"));
    const editor = await screen.findByTestId("overlay-editor");
    const addA = within(editor).getByTestId("overlay-slots-add-a") as HTMLButtonElement;
    fireEvent.click(addA);
    expect(addA.disabled).toBe(true); // one slot per team
    expect((within(editor).getByTestId("overlay-slots-add-b") as HTMLButtonElement).disabled).toBe(false);
    expect(editor.querySelectorAll("[data-team=a] [data-slot]")).toHaveLength(1);
    expect(editor.querySelectorAll("[data-team=b] [data-slot]")).toHaveLength(0);
  });

  it("saves the overlay with every parameter and shows a refusal beside the field it names", async () => {
    const saves: unknown[] = [];
    let refuse = true;
    const bridge = overlaysBackend(() => configView([storedPoll])).on("overlays_save", (args) => {
      saves.push(args.overlay);
      if (refuse)
        throw commandError("COMMON_VALIDATION_FAILED", undefined, {
          fields: [{ field: "params.question", rule: "invalid", param: "" }],
        });
      return configView([{ ...storedPoll, name: "Otra" }]);
    });
    await mountOverlays(bridge);
    fireEvent.click(screen.getByTestId("overlay-edit"));
    const editor = await screen.findByTestId("overlay-editor");
    fireEvent.input(editor.querySelector("#overlay-name") as HTMLInputElement, { target: { value: "Otra" } });
    fireEvent.click(within(editor).getByText("Tarjetas"));
    fireEvent.click(screen.getByTestId("overlay-save"));
    await waitFor(() =>
      expect(editor.querySelector("[data-field='params.question']")?.textContent).toBe("Revisa este valor."),
    );
    expect(saves[0]).toEqual({ ...storedPoll, name: "Otra", params: { ...storedPoll.params, look: "cards" } });
    refuse = false;
    fireEvent.click(screen.getByTestId("overlay-save"));
    await waitFor(() => expect(screen.queryByTestId("overlay-editor")).toBeNull());
    expect(screen.getByTestId("overlay-name").textContent).toBe("Otra");
  });

  it("starts a new overlay of the chosen kind with its first design, default count and defaults", async () => {
    const saves: Record<string, unknown>[] = [];
    const bridge = overlaysBackend(() => configView([])).on("overlays_save", (args) => {
      saves.push(args.overlay as Record<string, unknown>);
      return configView([{ ...(args.overlay as object), id: 1 }]);
    });
    await mountOverlays(bridge);
    fireEvent.change(document.querySelector("#overlay-new-kind") as HTMLSelectElement, {
      target: { value: "ranking" },
    });
    fireEvent.click(screen.getByTestId("overlays-add"));
    const editor = await screen.findByTestId("overlay-editor");
    expect((editor.querySelector("#overlay-count") as HTMLInputElement).value).toBe("5");
    expect((within(editor).getByTestId("overlay-preview") as HTMLIFrameElement).src).toContain(
      "http://127.0.0.1:17931/overlay/0?demo=1&cfg=",
    );
    fireEvent.click(screen.getByTestId("overlay-save"));
    await waitFor(() => expect(saves).toHaveLength(1));
    expect(saves[0]).toEqual({
      id: 0,
      name: "",
      kind: "ranking",
      style: "neon",
      title: "",
      count: 5,
      accent: null,
      params: {},
    });
  });
});

describe("overlay live panel", () => {
  it("offers the actions of the current state, confirms the risky one and shows the answer", async () => {
    let state = "idle";
    const actions: unknown[] = [];
    const bridge = overlaysBackend(() => configView([storedPoll]))
      .on("overlays_state", () => snapshotIn(state))
      .on("overlays_action", (args) => {
        actions.push(args);
        state = args.action === "open" ? "running" : "ended";
        return snapshotIn(state);
      });
    await mountOverlays(bridge);
    fireEvent.click(screen.getByTestId("overlay-live"));
    const panel = await screen.findByTestId("overlay-live-panel");
    await waitFor(() => expect(panel.querySelector("[data-source=votes] dd")?.textContent).toBe("3 / 1 (4)"));
    expect([...panel.querySelectorAll("[data-source] dt")].map((label) => label.textContent)).toEqual([
      "Encuesta",
      "Votos",
    ]);
    const offered = () => [...panel.querySelectorAll<HTMLElement>("[data-action]")].map((b) => b.dataset.action);
    expect(offered()).toEqual(["open"]);
    expect(panel.querySelector("[data-action=open]")?.getAttribute("data-primary")).toBe("true");
    fireEvent.click(panel.querySelector("[data-action=open]") as HTMLButtonElement);
    await waitFor(() => expect(offered()).toEqual(["close"]));
    expect(panel.querySelector("[data-source=poll] dd")?.textContent).toBe("En marcha");
    fireEvent.click(panel.querySelector("[data-action=close]") as HTMLButtonElement);
    expect(actions).toHaveLength(1); // asks first
    fireEvent.click(await screen.findByTestId("overlay-action-yes"));
    await waitFor(() => expect(offered()).toEqual(["open"]));
    expect(actions).toEqual([
      { id: 3, action: "open" },
      { id: 3, action: "close" },
    ]);
  });

  it("reads the snapshot again on a change and explains a refused action", async () => {
    let state = "idle";
    const bridge = overlaysBackend(() => configView([storedPoll]))
      .on("overlays_state", () => snapshotIn(state))
      .on("overlays_action", () => {
        throw commandError("COMMON_VALIDATION_FAILED", undefined, {
          fields: [{ field: "action", rule: "invalid", param: "" }],
        });
      });
    await mountOverlays(bridge);
    fireEvent.click(screen.getByTestId("overlay-live"));
    const panel = await screen.findByTestId("overlay-live-panel");
    await waitFor(() => expect(panel.querySelector("[data-action=open]")).toBeTruthy());
    fireEvent.click(panel.querySelector("[data-action=open]") as HTMLButtonElement);
    await waitFor(() =>
      expect(within(panel).getByTestId("form-error").textContent).toBe(
        "Esta acción no se puede usar ahora en este overlay.",
      ),
    );
    state = "running";
    bridge.emit("overlays:changed", null);
    await waitFor(() => expect(panel.querySelector("[data-action=close]")).toBeTruthy());
  });

  it("says so when the overlay has no snapshot", async () => {
    await mountOverlays(overlaysBackend(() => configView([storedPoll])).on("overlays_state", () => null));
    fireEvent.click(screen.getByTestId("overlay-live"));
    expect(await screen.findByTestId("overlay-no-snapshot")).toBeTruthy();
  });
});

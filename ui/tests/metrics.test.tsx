import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createFirstSteps } from "../src/home/_hooks/use_first_steps";
import { alignByOffset } from "../src/metrics/_components/minute_chart";
import { createLoadTask } from "../src/metrics/_hooks/load_task";
import { createLiveView } from "../src/metrics/_hooks/use_live_detail";
import { createLiveGames } from "../src/metrics/_hooks/use_live_games";
import { createMetricsLives } from "../src/metrics/_hooks/use_metrics_lives";
import { canCompare, createSelection } from "../src/metrics-analytics/selection";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

// The canvas chart needs a real canvas; here it only records what it was given.
const charts: { series: { label?: string }[]; data: unknown[] }[] = [];
vi.mock("uplot", () => ({
  default: class {
    constructor(options: { series: { label?: string }[] }, data: unknown[]) {
      charts.push({ series: options.series, data });
    }
    destroy() {}
  },
}));

const card = (live_id: string, change: Record<string, unknown> = {}) => ({
  live_id,
  unique_id: "rosa.demo",
  observer: false,
  status: "ended",
  started_at: "2026-11-25T19:00:00.000Z",
  duration_s: 5700,
  duration: { hours: 1, minutes: 35 },
  diamonds: 120,
  gifts: 30,
  viewers_peak: 88,
  game_names: [],
  ...change,
});

const totals = {
  diamonds: 120,
  gifts: 30,
  likes: 9,
  comments: 4,
  follows: 1,
  shares: 1,
  subscribes: 0,
  viewers_peak: 88,
};
const minute = (offset_min: number, viewers: number | null) => ({
  offset_min,
  viewers,
  likes: 1,
  comments: 2,
  joins: 3,
  gifts: 0,
  diamonds: 0,
});

describe("comparison selection", () => {
  it("keeps the picking order, takes a repeated pick back and refuses a sixth", () => {
    const selection = createSelection();
    for (const id of ["c", "a", "b"]) expect(selection.toggle(id)).toBe(true);
    expect(selection.toggle("a")).toBe(true);
    expect(selection.picked.get()).toEqual(["c", "b"]);
    for (const id of ["d", "e", "f"]) selection.toggle(id);
    expect(selection.toggle("g")).toBe(false);
    expect(selection.picked.get()).toEqual(["c", "b", "d", "e", "f"]);
    expect([[], ["a"], ["a", "b"], ["a", "b", "c", "d", "e"], ["a", "b", "c", "d", "e", "f"]].map(canCompare)).toEqual([
      false,
      false,
      true,
      true,
      false,
    ]);
  });
});

describe("metrics hooks", () => {
  it("drops an answer a newer read overtook and keeps the value when a read fails", async () => {
    const task = createLoadTask<string>();
    let release: (value: string) => void = () => {};
    const slow = task.run(() => new Promise<string>((resolve) => (release = resolve)));
    await task.run(async () => "new");
    release("old");
    await slow;
    expect(task.state.get()).toEqual({ value: "new", loading: false, error: null });
    await task.run(async () => {
      throw commandError("NETWORK", "common:toast.offline");
    });
    expect(task.state.get()).toMatchObject({ value: "new", error: { code: "NETWORK" } });
  });

  it("pages the lives through their cursors", async () => {
    const bridge = new FakeBridge().on("metrics_lives_list", (args) =>
      args.cursor === null
        ? { cards: [card("l1"), card("l2")], next_cursor: "2" }
        : { cards: [card("l3")], next_cursor: null },
    );
    const lives = createMetricsLives(createIpc(bridge));
    await lives.load(null);
    await lives.more();
    await lives.more();
    expect(lives.state.get().items.map((c) => c.live_id)).toEqual(["l1", "l2", "l3"]);
    expect(bridge.calls.map((call) => call.args)).toEqual([{ cursor: null }, { cursor: "2" }]);
  });

  it("reads a live's three views together and its gifters page by page", async () => {
    const bridge = new FakeBridge()
      .on("metrics_live_detail", () => ({ live_id: "l1", totals }))
      .on("metrics_live_minutes", () => ({ live_id: "l1", complete: true, minutes: [minute(0, 5)] }))
      .on("metrics_top_gifters", (args) => ({
        live_id: "l1",
        items: [
          {
            rank: args.cursor === null ? 1 : 6,
            viewer_id: "v",
            unique_id: "u",
            nickname: "N",
            avatar_url: "",
            diamonds: 1,
            gifts: 1,
          },
        ],
        next_cursor: args.cursor === null ? "5" : null,
      }));
    const view = createLiveView(createIpc(bridge));
    await view.show("l1");
    await view.gifters.more();
    expect(view.detail.state.get().value?.live_id).toBe("l1");
    expect(view.gifters.state.get().items.map((row) => row.rank)).toEqual([1, 6]);
    expect(bridge.calls.filter((call) => call.cmd !== "metrics_top_gifters").map((call) => call.args)).toEqual([
      { liveId: "l1" },
      { liveId: "l1" },
    ]);
    expect(bridge.calls.filter((call) => call.cmd === "metrics_top_gifters").map((call) => call.args)).toEqual([
      { liveId: "l1", cursor: null },
      { liveId: "l1", cursor: "5" },
    ]);
  });

  it("reads a live's games on their own, the newest choice winning", async () => {
    const shares = (diamonds: number) => ({
      totals: { diamonds, gifts: 1 },
      games: [],
      unassigned: { diamonds, gifts: 1 },
    });
    let release: () => void = () => undefined;
    const held = new Promise<void>((resolve) => {
      release = resolve;
    });
    const bridge = new FakeBridge().on("metrics_live_games", async (args) => {
      if (args.liveId === "l1") await held;
      return shares(args.liveId === "l1" ? 1 : 2);
    });
    const view = createLiveGames(createIpc(bridge));
    const first = view.show("l1");
    await view.show("l2");
    release();
    await first;
    expect(view.games.state.get().value?.totals.diamonds).toBe(2);
    expect(bridge.calls.map((call) => [call.cmd, call.args])).toEqual([
      ["metrics_live_games", { liveId: "l1" }],
      ["metrics_live_games", { liveId: "l2" }],
    ]);
  });

  it("lines lives up by their minute offsets, leaving gaps empty", () => {
    const aligned = alignByOffset(
      [
        [minute(0, 5), minute(2, null)],
        [minute(1, 7), minute(2, 8)],
      ],
      (row) => row.viewers,
    );
    expect(aligned).toEqual({
      offsets: [0, 1, 2],
      columns: [
        [5, null, null],
        [null, 7, 8],
      ],
    });
  });

  it("counts the saved lives on the home screen", async () => {
    const bridge = new FakeBridge().on("metrics_lives_list", () => ({ cards: [card("l1")], next_cursor: "1" }));
    const steps = createFirstSteps(createIpc(bridge));
    await steps.load();
    expect(steps.state.get().lives).toEqual({ count: 1, more: true });
  });
});

describe("metrics screen", () => {
  afterEach(() => {
    cleanup();
    charts.length = 0;
    window.location.hash = "";
  });

  const backend = (flags: { compare: boolean; csv_export: boolean }) =>
    standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("metrics_flags", () => flags)
      .on("metrics_live_now", () => ({ active: false, live: null, counters: null, updated_at: null, stale: false }))
      .on("metrics_lives_list", () => ({ cards: [card("l1"), card("l2"), card("l3")], next_cursor: null }))
      .on("metrics_live_detail", (args) => ({ ...card(String(args.liveId)), ended_at: null, totals, gifters: 3 }))
      .on("metrics_live_minutes", () => ({ live_id: "l1", complete: true, minutes: [minute(0, 5), minute(1, 6)] }))
      .on("metrics_live_games", () => ({
        totals: { diamonds: 100, gifts: 1 },
        games: [{ game_id: "g", name: "Teclado", platform: "web", diamonds: 50, gifts: 1, share_of_diamonds: 0.5 }],
        unassigned: { diamonds: 50, gifts: 0 },
      }))
      .on("metrics_top_gifters", () => ({ live_id: "l1", items: [], next_cursor: null }))
      .on("metrics_games_totals", () => ({
        items: ["g1", "g2", "g3"].map((game_id) => ({
          game_id,
          name: `Juego ${game_id}`,
          platform: "web",
          lives: 2,
          sessions_duration_s: 3600,
          diamonds: 40,
          gifts: 4,
          events: 9,
          diamonds_per_hour: null,
          last_played_at: "t",
        })),
      }));

  it("hides comparisons and exports unless the cloud turned them on", async () => {
    window.location.hash = "#/metrics";
    const services = createServices(createIpc(backend({ compare: false, csv_export: false })), window);
    await startServices(services);
    render(<App services={services} />);
    await screen.findAllByTestId("metrics-live");
    await waitFor(() => expect(screen.getByTestId("live-panel").getAttribute("data-live")).toBe("l1"));
    expect(screen.queryByTestId("compare")).toBeNull();
    expect(await screen.findAllByTestId("games-total")).toHaveLength(3);
    expect(screen.queryByTestId("compare-game-pick")).toBeNull();
    expect(screen.queryByTestId("export-buttons")).toBeNull();
    expect(screen.getByTestId("game-shares").querySelector(".qv-share-bar")?.getAttribute("style")).toContain("50%");
    await waitFor(() => expect(charts.length).toBeGreaterThan(0));
    expect(charts[0].series.map((s) => s.label)).toEqual([
      "Minuto",
      "Espectadores",
      "Me gusta",
      "Comentarios",
      "Diamantes",
    ]);
  });

  it("compares the picked lives in order and toasts an export by its error's key", async () => {
    const bridge = backend({ compare: true, csv_export: true })
      .on("metrics_compare_lives", (args) => ({
        kind: "lives",
        items: (args.liveIds as string[]).map((live_id, i) => ({
          live_id,
          started_at: `2026-11-2${i}T19:00:00.000Z`,
          duration_s: 60,
          totals,
          viewers_avg: null,
          diamonds_per_hour: null,
          minutes: [minute(i, 10 + i)],
        })),
      }))
      .on("metrics_export_csv", () => {
        throw commandError("EXPORT_INCOMPLETE", "metrics:export.toast.incomplete");
      });
    window.location.hash = "#/metrics";
    const services = createServices(createIpc(bridge), window);
    await startServices(services);
    render(<App services={services} />);
    const lives = await screen.findAllByTestId("metrics-live");
    for (const index of [2, 0, 1]) fireEvent.change(within(lives[index]).getByTestId("compare-pick"));
    fireEvent.click(screen.getByTestId("compare-run"));
    await screen.findByTestId("compare-table");
    expect(bridge.calls.find((call) => call.cmd === "metrics_compare_lives")?.args).toEqual({
      liveIds: ["l3", "l1", "l2"],
    });
    expect(screen.getAllByTestId("compare-row")).toHaveLength(3);

    fireEvent.click(screen.getByTestId("export-user-lives"));
    await flush();
    await waitFor(() =>
      expect(services.toasts.list.get().map((toast) => toast.key)).toContain("metrics:export.toast.incomplete"),
    );
    expect(bridge.calls.find((call) => call.cmd === "metrics_export_csv")?.args).toEqual({
      request: { scope: "user", dataset: "lives" },
    });

    bridge.on("metrics_compare_games", (args) => ({
      kind: "games",
      observer: args.observer,
      items: (args.gameIds as string[]).map((game_id) => ({
        game_id,
        name: game_id,
        platform: "web",
        lives: 1,
        sessions: 1,
        diamonds: 1,
        gifts: 1,
        events: 1,
        diamonds_per_hour: 2.5,
        events_per_hour: null,
      })),
    }));
    const games = await screen.findAllByTestId("games-total");
    for (const index of [1, 0]) fireEvent.change(within(games[index]).getByTestId("compare-game-pick"));
    fireEvent.change(screen.getByTestId("compare-games-observer"), { target: { value: "exclude" } });
    fireEvent.click(screen.getByTestId("compare-games-run"));
    await screen.findByTestId("compare-games-table");
    expect(bridge.calls.find((call) => call.cmd === "metrics_compare_games")?.args).toEqual({
      gameIds: ["g2", "g1"],
      observer: "exclude",
      from: null,
      to: null,
    });
    expect(screen.getAllByTestId("compare-game-row")).toHaveLength(2);
  });
});

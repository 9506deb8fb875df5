import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { readGamesPage } from "../src/games/_hooks/games_model";
import {
  kitErrorKey,
  kitStatus,
  kKitErrorCodes,
  type KitProgress,
  progressPercent,
} from "../src/games/_hooks/kit_model";
import { createGameSessions } from "../src/games/_hooks/use_game_sessions";
import { createKits } from "../src/games/_hooks/use_kits";
import { createLiveGame } from "../src/games/_hooks/use_live_game";
import { createVisibleGames } from "../src/games/_hooks/use_visible_games";
import { createFirstSteps } from "../src/home/_hooks/use_first_steps";
import { kCatalog } from "../src/shared/catalog";
import { makeT } from "../src/shared/i18n_context";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

const game = (game_id: string, platform: string, change: Record<string, unknown> = {}) => ({
  game_id,
  slug: game_id,
  name: `Juego ${game_id}`,
  platform,
  visibility: "public",
  actions: [{ action_key: "jump", name_i18n: { es: "Saltar", en: "Jump" }, icon: null }],
  config_version: 1,
  has_custom_config: false,
  created_at: "c",
  updated_at: "u",
  images: { cover: null, icon: null, screenshots: [] },
  release: null,
  play_url: null,
  ...change,
});

const webRelease = { release_id: "r1", version: "1.0.0", target: "web", size_bytes: 1000 };

const page = (items: unknown[], next_cursor: string | null, enabled = ["roblox", "web"]) => ({
  items,
  next_cursor,
  rules_editor_enabled: true,
  enabled_platforms: enabled,
});

const installedKit = (game_id: string, version = "1.0.0") => ({
  game_id,
  slug: game_id,
  version,
  target: "web",
  root: `/data/kits/web/${game_id}`,
  entry: "index.html",
  conflicts: [],
  installed_at: "2026-12-29T07:00:00.000Z",
});

// A promise with its resolver, so that a test decides when a command answers.
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("visible games and game sessions, page by page", () => {
  it("reads the first page of a platform, appends the next ones and stops at the last", async () => {
    const bridge = new FakeBridge().on("games_list", (args) =>
      args.cursor === null ? page([game("r1", "roblox")], "c2") : page([game("w1", "web")], null),
    );
    const games = createVisibleGames(createIpc(bridge));
    await games.load("roblox");
    expect(games.state.get().items.map((g) => g.game_id)).toEqual(["r1"]);
    await games.more();
    await games.more();
    expect(games.state.get().items.map((g) => g.game_id)).toEqual(["r1", "w1"]);
    expect(bridge.calls.map((call) => call.args)).toEqual([
      { platform: "roblox", cursor: null },
      { platform: "roblox", cursor: "c2" },
    ]);
    expect(games.state.get().last?.enabled_platforms).toEqual(["roblox", "web"]);
  });

  it("drops a page a newer filter overtook and keeps the list when a read fails", async () => {
    const slow = deferred<unknown>();
    let failing = false;
    const bridge = new FakeBridge().on("games_list", (args) => {
      if (failing) throw commandError("NETWORK", "common:toast.offline");
      return args.platform === "roblox" ? slow.promise : page([game("w1", "web")], "c2");
    });
    const games = createVisibleGames(createIpc(bridge));
    const first = games.load("roblox");
    await games.load("web");
    slow.resolve(page([game("r1", "roblox")], null));
    await first;
    expect(games.state.get().items.map((g) => g.game_id)).toEqual(["w1"]);
    expect(games.state.get().filter).toBe("web");

    failing = true;
    await games.more();
    expect(games.state.get().items.map((g) => g.game_id)).toEqual(["w1"]);
    expect(games.state.get().error?.code).toBe("NETWORK");
  });

  it("pages the sessions of one game and keeps the running one", async () => {
    const item = (id: string, ended: boolean) => ({
      game_session_id: id,
      live_id: "l1",
      game: { game_id: "g1", name: "Teclado", platform: "web" },
      platform: "web",
      started_at: "2026-01-05T20:00:00.000Z",
      ended_at: ended ? "2026-01-05T20:30:00.000Z" : null,
      duration_seconds: ended ? 1800 : null,
      live: { started_at: "s", ended_at: null, unique_id: "rosa.live", observer: true },
    });
    const active = { game_session_id: "s3", live_id: "l1", game_id: "g1", started_at: "t" };
    const bridge = new FakeBridge().on("game_sessions_list", (args) =>
      args.cursor === null
        ? { items: [item("s3", false), item("s2", true)], next_cursor: "2", active }
        : { items: [item("s1", true)], next_cursor: null, active },
    );
    const sessions = createGameSessions(createIpc(bridge));
    await sessions.load("g1");
    await sessions.more();
    const state = sessions.state.get();
    expect(state.items.map((s) => [s.game_session_id, s.ended_at === null])).toEqual([
      ["s3", true],
      ["s2", false],
      ["s1", false],
    ]);
    expect(state.last?.active?.game_session_id).toBe("s3");
    expect(bridge.calls.map((call) => call.args)).toEqual([
      { gameId: "g1", cursor: null },
      { gameId: "g1", cursor: "2" },
    ]);
  });
});

describe("kits", () => {
  const progress = (game_id: string, phase: string, received: number, total: number) => ({
    game_id,
    phase,
    received,
    total,
  });

  it("shows an install's progress while it runs and the installed kit after it", async () => {
    const answer = deferred<unknown>();
    let listed: unknown[] = [];
    const bridge = new FakeBridge().on("kits_list", () => listed).on("kits_install", () => answer.promise);
    const kits = createKits(createIpc(bridge));
    await kits.start();
    bridge.emit("kits://progress", progress("w1", "downloading", 10, 100));
    expect(kits.state.get().progress).toEqual({});

    const installing = kits.install("w1");
    expect(await kits.install("w1")).toBeNull();
    bridge.emit("kits://progress", progress("w1", "downloading", 50, 200));
    expect(progressPercent(kits.state.get().progress.w1)).toBe(25);
    bridge.emit("kits://progress", progress("w1", "verifying", 200, 200));
    bridge.emit("kits://progress", { game_id: "w1", phase: "unpacking" });
    expect(kits.state.get().progress.w1.phase).toBe("verifying");

    const shown: string[] = [];
    kits.state.subscribe((s) => shown.push(`${s.busy.length}:${s.installed.w1?.version ?? "-"}`));
    listed = [installedKit("w1")];
    answer.resolve(installedKit("w1"));
    expect((await installing)?.entry).toBe("index.html");
    const state = kits.state.get();
    expect(state.busy).toEqual([]);
    expect(state.progress).toEqual({});
    expect(state.installed.w1.version).toBe("1.0.0");
    expect(shown).not.toContain("0:-"); // never idle without the kit in between

    expect(bridge.calls.filter((call) => call.cmd === "kits_install").map((call) => call.args)).toEqual([
      { gameId: "w1" },
    ]);
    kits.stop();
    expect(bridge.listenerCount("kits://progress")).toBe(0);
  });

  it("keeps each game's failure with its kit text and hands the folder to the install", async () => {
    const bridge = new FakeBridge()
      .on("kits_list", () => [])
      .on("kits_install", (args) => {
        throw args.folder === undefined
          ? commandError("folder_required", "games:kit.errors.folder_required")
          : commandError("busy", "games:kit.errors.busy");
      })
      .on("kits_pick_folder", (args) => {
        if (args.target === "gtav") throw commandError("folder_invalid", "games:kit.errors.folder_invalid");
        return null;
      });
    const kits = createKits(createIpc(bridge));
    await kits.start();
    expect(await kits.install("g1")).toBeNull();
    expect(kits.state.get().errors.g1.i18n_key).toBe("games:kit.errors.folder_required");
    await kits.install("g1", "/games/GTA V");
    expect(bridge.calls.filter((call) => call.cmd === "kits_install")[1].args).toEqual({
      gameId: "g1",
      folder: "/games/GTA V",
    });
    expect(kits.state.get().errors.g1.code).toBe("busy");

    expect(await kits.pickFolder("f1", "fivem")).toBeNull();
    expect(kits.state.get().errors.f1).toBeUndefined();
    expect(await kits.pickFolder("g2", "gtav")).toBeNull();
    expect(kitErrorKey(kits.state.get().errors.g2)).toBe("games:kit.errors.folder_invalid");
  });

  it("uninstalls, reads the list again and answers what was removed and kept", async () => {
    let listed: unknown[] = [installedKit("w1")];
    const bridge = new FakeBridge()
      .on("kits_list", () => listed)
      .on("kits_uninstall", () => {
        listed = [];
        return { removed: ["index.html", "game.js"], kept: ["save.json"] };
      })
      .on("kits_gta_detect", () => []);
    const kits = createKits(createIpc(bridge));
    await kits.start();
    expect(kits.state.get().installed.w1).toBeDefined();
    expect(await kits.uninstall("w1")).toEqual({ removed: ["index.html", "game.js"], kept: ["save.json"] });
    expect(kits.state.get().installed).toEqual({});
    expect(await kits.detectGta()).toEqual([]);
    expect(kits.state.get().detected).toEqual([]);
  });

  it.each([
    [progress("g", "downloading", 0, 0), 0],
    [progress("g", "downloading", 1, 3), 33],
    [progress("g", "installing", 90, 90), 100],
    [progress("g", "downloading", 120, 100), 100],
  ])("progress %j is %d %%", (value, percent) => expect(progressPercent(value as KitProgress)).toBe(percent));

  it.each([
    ["roblox game", game("r", "roblox"), undefined, false, "none"],
    ["web game without release", game("w", "web"), undefined, false, "no_release"],
    ["web game with release", game("w", "web", { release: webRelease }), undefined, false, "available"],
    ["installing", game("w", "web", { release: webRelease }), undefined, true, "installing"],
    ["installed", game("w", "web", { release: webRelease }), installedKit("w"), false, "installed"],
    ["newer release", game("w", "web", { release: webRelease }), installedKit("w", "0.9.0"), false, "update"],
  ])("a %s shows %s", (_name, value, installed, busy, status) => {
    const [summary] = readGamesPage(page([value], null)).items;
    expect(kitStatus(summary, installed as never, busy)).toBe(status);
  });

  it("has a text for every kit error code and the missing play address in every language", () => {
    expect(kKitErrorCodes).toHaveLength(17);
    for (const language of kCatalog.languages) {
      const texts = kCatalog.texts.get(language.code);
      for (const code of kKitErrorCodes)
        expect(texts?.has(`games:kit.errors.${code}`), `${language.code} ${code}`).toBe(true);
      expect(texts?.has("games:list.card.play_missing"), language.code).toBe(true);
    }
    expect(makeT("es")("games:kit.errors.busy")).toBe("Ya hay una instalación en curso para este juego.");
  });
});

describe("the live's game and the home screen's first steps", () => {
  it("sets and clears the live's game from the command's answer", async () => {
    let fail = false;
    const bridge = new FakeBridge().on("live_profiles_set_live_game", (args) => {
      if (fail) throw commandError("COMMON_INTERNAL");
      return { profile_id: "p1", name: "Perfil", reason: "live_game", live_game_id: args.gameId };
    });
    const live = createLiveGame(createIpc(bridge));
    await live.choose("w1");
    expect(live.state.get()).toMatchObject({ gameId: "w1", profileName: "Perfil", error: null });
    await live.choose(null);
    expect(live.state.get().gameId).toBeNull();
    fail = true;
    await live.choose("w1");
    expect(live.state.get()).toMatchObject({ gameId: null, error: { code: "COMMON_INTERNAL" } });
    expect(bridge.calls.map((call) => call.args)).toEqual([{ gameId: "w1" }, { gameId: null }, { gameId: "w1" }]);
  });

  it("counts the first pages and leaves out a line whose read failed", async () => {
    const bridge = new FakeBridge()
      .on("games_list", () => page([game("r1", "roblox"), game("w1", "web")], "c2"))
      .on("game_sessions_list", () => {
        throw commandError("NETWORK", "common:toast.offline");
      });
    const steps = createFirstSteps(createIpc(bridge));
    await steps.load();
    expect(steps.state.get()).toEqual({ games: { count: 2, more: true }, sessions: null, lives: null });
    bridge.on("game_sessions_list", () => ({ items: [], next_cursor: null, active: { game_session_id: "s" } }));
    await steps.load();
    expect(steps.state.get().sessions).toEqual({ count: 0, more: false, active: true });
  });
});

describe("games screen", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("plays a Roblox game, installs and opens a web kit, and shows a missing play address", async () => {
    let listed: unknown[] = [];
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("games_list", () => page([game("r1", "roblox"), game("w1", "web", { release: webRelease })], null))
      .on("kits_list", () => listed)
      .on("kits_install", () => {
        listed = [installedKit("w1")];
        return installedKit("w1");
      })
      .on("kits_open_game", () => null)
      .on("games_open_play", () => {
        throw commandError("GAME_PLAY_URL_MISSING", "games:list.card.play_missing");
      });
    window.location.hash = "#/games";
    const services = createServices(createIpc(bridge), window);
    await startServices(services);
    render(<App services={services} />);
    const cards = await screen.findAllByTestId("game-card");
    expect(cards.map((card) => card.getAttribute("data-platform"))).toEqual(["roblox", "web"]);
    expect(screen.getAllByTestId(/^games-filter-/).map((b) => b.getAttribute("data-testid"))).toEqual([
      "games-filter-all",
      "games-filter-roblox",
      "games-filter-web",
    ]);

    fireEvent.click(within(cards[0]).getByTestId("game-play"));
    expect(await within(cards[0]).findByText("Este juego todavía no tiene su link de Roblox.")).toBeTruthy();

    fireEvent.click(within(cards[1]).getByTestId("kit-install"));
    await waitFor(() =>
      expect(within(cards[1]).getByTestId("kit-panel").getAttribute("data-status")).toBe("installed"),
    );
    fireEvent.click(within(cards[1]).getByTestId("kit-open"));
    await flush();
    expect(bridge.calls.find((call) => call.cmd === "kits_open_game")?.args).toEqual({ gameId: "w1" });
    expect(within(cards[0]).queryByTestId("kit-panel")).toBeNull();
  });
});

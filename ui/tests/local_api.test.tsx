import { cleanup, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { addToLocalFeed, createLocalFeed, type LocalFeedItem } from "../src/home/_hooks/use_feed";
import { createSnapshot, readSnapshot } from "../src/home/_hooks/use_snapshot";
import { kLiveBeatMs } from "../src/shared/live_beat";
import { createIpc } from "../src/shared/ipc";
import { flush, kSignedIn, standardBackend } from "./fake_bridge";

const kGame = "0190b000-0000-7000-8000-000000000001";

const kSnapshot = {
  port: 17920,
  listening: true,
  listen_error: null,
  tiktok_state: "streaming",
  control_channel: "websocket",
  live: { live_id: "l-1", unique_id: "rosa", observer: false, started_at: "2026-01-01T00:00:00.000Z" },
  counters: { diamonds: 50, gifts: 5, likes: 10, comments: 2, viewers: 80 },
  connected_count: 1,
  connected_games: [
    {
      game_id: kGame,
      name: "Racer",
      platform: "web",
      ws_connections: 2,
      polling: true,
      connected_since: "2026-01-01T00:00:01.000Z",
      game_session_id: null,
    },
  ],
  active_game: null,
};

function fed(n: number, actions: unknown[] = []) {
  return {
    event: { type: "like", n, user: { nickname: `fan${n}` } },
    games: [{ game_id: kGame, game_name: "Racer", actions }],
  };
}

describe("local API snapshot", () => {
  it.each([
    [
      null,
      {
        port: 0,
        listening: false,
        listen_error: null,
        live: null,
        counters: null,
        connected_count: 0,
        connected_games: [],
      },
    ],
    [
      { port: 17921, listening: false, listen_error: "port_in_use", live: null, counters: { likes: 3 } },
      {
        port: 17921,
        listening: false,
        listen_error: "port_in_use",
        live: null,
        counters: null,
        connected_count: 0,
        connected_games: [],
      },
    ],
    [
      { connected_games: [{ name: "no id" }, { game_id: "g", ws_connections: -1, polling: "yes" }] },
      {
        port: 0,
        listening: false,
        listen_error: null,
        live: null,
        counters: null,
        connected_count: 0,
        connected_games: [
          { game_id: "g", name: "", platform: "", ws_connections: 0, polling: false, connected_since: "" },
        ],
      },
    ],
  ])("%j reads as %j", (payload, expected) => expect(readSnapshot(payload)).toEqual(expected));

  it("reads the command's answer, then every event", async () => {
    const bridge = standardBackend().on("local_api_snapshot", () => ({ ...kSnapshot, listening: false }));
    const snapshot = createSnapshot(createIpc(bridge));
    await snapshot.start();
    expect(snapshot.state.get().value?.listening).toBe(false);
    bridge.emit("local-api://snapshot", kSnapshot);
    await new Promise((resolve) => setTimeout(resolve, kLiveBeatMs + 5));
    expect(snapshot.state.get().value?.listening).toBe(true);
    expect(snapshot.state.get().value?.counters?.viewers).toBe(80);
    snapshot.stop();
    expect(bridge.listenerCount("local-api://snapshot")).toBe(0);
  });
});

describe("local API feed", () => {
  it("puts each batch in front, newest first, bounded, skipping items it cannot read", () => {
    let key = 0;
    const next = () => ++key;
    let feed: LocalFeedItem[] = [];
    feed = addToLocalFeed(
      feed,
      [fed(1), { event: "bad" }, fed(2, [{ action_key: "jump" }, { rule_id: "r" }])],
      next,
      3,
    );
    expect(feed.map((item) => item.nickname)).toEqual(["fan2", "fan1"]);
    expect(feed[0]?.games).toEqual([{ game_id: kGame, game_name: "Racer", actions: ["jump"] }]);
    feed = addToLocalFeed(feed, [fed(3), fed(4)], next, 3);
    expect(feed.map((item) => item.nickname)).toEqual(["fan4", "fan3", "fan2"]);
    expect(addToLocalFeed(feed, "not a batch", next, 3)).toBe(feed);
  });

  it("listens to the feed event until stopped", async () => {
    const bridge = standardBackend();
    const feed = createLocalFeed(createIpc(bridge));
    await feed.start();
    bridge.emit("local-api://feed", [fed(1)]);
    await new Promise((resolve) => setTimeout(resolve, kLiveBeatMs + 5));
    expect(feed.items.get().map((item) => item.type)).toEqual(["like"]);
    feed.stop();
    expect(bridge.listenerCount("local-api://feed")).toBe(0);
  });
});

describe("home local API panel", () => {
  afterEach(() => cleanup());

  it("shows the port, the games, the counters and the newest events with their actions", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("account_overview", () => ({ email: "ana@example.com", email_verified: true }))
      .on("control_status", () => ({ status: "connected_ws", retry_in_ms: null }))
      .on("local_api_snapshot", () => ({ ...kSnapshot, listening: false, listen_error: "port_in_use", live: null }));
    window.location.hash = "#/home";
    const services = createServices(createIpc(bridge), window);
    await startServices(services);
    render(<App services={services} />);
    const status = await screen.findByTestId("local-api-status");
    expect(status.textContent).toBe("Puerto 17920 Otro programa usa el puerto");
    expect(screen.getByTestId("local-api-no-live").textContent).toBe("No hay ningún directo ahora.");
    expect(screen.getByTestId("local-api-no-feed")).toBeTruthy();

    bridge.emit("local-api://snapshot", kSnapshot);
    bridge.emit("local-api://feed", [fed(1), fed(2, [{ action_key: "jump" }, { action_key: "boost" }])]);
    await flush();
    await waitFor(() => expect(screen.getByTestId("local-api-status").textContent).toBe("Puerto 17920 Escuchando"));
    expect(screen.getByTestId("local-api-game").textContent).toBe("Racer web WebSocket: 2 · consultando");
    expect(screen.getByTestId("local-api-counters").textContent).toContain("Espectadores80");
    await waitFor(() => expect(screen.getAllByTestId("local-api-feed-item")).toHaveLength(2));
    const items = screen.getAllByTestId("local-api-feed-item").map((item) => item.textContent);
    expect(items).toEqual(["like fan2Racer: acciones: jump, boost", "like fan1Racer: sin acciones"]);
  });
});

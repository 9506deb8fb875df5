import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { readBridgeStatus, readBridgeView } from "../src/games/_hooks/use_roblox_bridge";
import { kilobytes } from "../src/roblox/page";
import { createIpc } from "../src/shared/ipc";
import { routeHash } from "../src/shared/routes";
import { type FakeBridge, flush, standardBackend } from "./fake_bridge";

const signedIn = {
  state: "authenticated",
  user_id: "u-1",
  email: "ana@example.com",
  roles: ["streamer"],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

const kGame = "0190a8b2-d3e0-7000-8000-000000000002";

const status = {
  enabled: true,
  live_id: "0190a8b2-0000-7000-8000-0000000000aa",
  live_confirmed: true,
  games: [
    {
      game_id: kGame,
      session_id: "rbx-1",
      state: "paused_inactive",
      last_code: "GAME_NOT_VISIBLE",
      mailbox: { pending_events: 1, pending_bytes: 512, ack: "1767225600000-1" },
    },
  ],
};

const mailbox = (change: Record<string, unknown> = {}) => ({
  game_id: kGame,
  game_name: "Obby de la demo",
  active: true,
  session: {
    session_id: "rbx-1",
    roblox_user_id: "261",
    job_id: "job-1",
    place_id: "place-1",
    selected_by: "first_joined",
    created_at: "2026-01-01T00:00:00.000Z",
    last_poll_at: "2026-01-01T00:00:05.000Z",
  },
  types: ["gift", "comment"],
  pending_events: 2,
  pending_bytes: 2048,
  ack: "1767225600000-4",
  ack_at_ms: 1767225600000,
  live_id: "0190a8b2-0000-7000-8000-0000000000aa",
  ended_at: null,
  local_state: "paused_inactive",
  local_pending: null,
  last_code: "GAME_NOT_VISIBLE",
  ...change,
});

const view = (change: Record<string, unknown> = {}) => ({
  fetched_at_ms: 1767225600000,
  stale: false,
  last_error: null,
  games: [mailbox()],
  ...change,
});

async function mountRoblox(bridge: FakeBridge) {
  window.location.hash = "#/roblox";
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await flush();
  return services;
}

const watched = (bridge: FakeBridge) =>
  bridge.calls.filter((call) => call.cmd === "roblox_bridge_view_watch").map((call) => call.args.visible);

describe("roblox bridge records", () => {
  it("read missing or broken parts as the switched-off bridge and the view before any fetch", () => {
    expect(readBridgeStatus(null)).toEqual({ enabled: false, liveId: null, liveConfirmed: false, games: [] });
    expect(readBridgeView("x")).toEqual({ fetchedAtMs: null, stale: false, lastError: null, games: [] });
    const odd = readBridgeView({ games: [null, { game_id: 4 }, mailbox({ pending_events: -2, local_state: "lost", types: ["a", 3] })] });
    expect(odd.games).toHaveLength(1);
    expect(odd.games[0]).toMatchObject({ pendingEvents: 0, localState: null, types: ["a"] });
    expect(readBridgeStatus({ games: [{ game_id: "g", state: "odd", mailbox: 5 }] }).games[0]).toMatchObject({
      state: "active",
      mailbox: null,
    });
  });

  it.each([
    [0, "0.0"],
    [512, "0.5"],
    [2048, "2.0"],
    [1_572_864, "1536.0"],
  ])("%d bytes show as %s KB", (bytes, kb) => expect(kilobytes(bytes)).toBe(kb));
});

describe("roblox screen", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("shows the bridge and the mailboxes, watches while shown and stops watching when left", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("roblox_bridge_status", () => status)
      .on("roblox_bridge_view_get", () => view())
      .on("roblox_bridge_view_watch", () => null);
    const services = await mountRoblox(bridge);
    const card = await screen.findByTestId("roblox-game");
    expect(watched(bridge)).toEqual([true]);
    expect(card.getAttribute("data-local-state")).toBe("paused_inactive");
    expect(within(card).getByTestId("roblox-game-pending").textContent).toBe("2 eventos pendientes (2.0 KB)");
    expect(within(card).getByTestId("roblox-game-server").textContent).toBe("Servidor de 261 · primero en entrar");
    expect(within(card).getByTestId("roblox-game-local").textContent).toBe(
      "Subida en pausa: sesión inactiva Última respuesta: GAME_NOT_VISIBLE",
    );
    expect(within(card).getByTestId("roblox-game-ack").textContent).toMatch(/^Último ack: /);
    expect(screen.getByTestId("roblox-status-mailbox").textContent).toBe("1 evento pendiente (0.5 KB)");
    expect(screen.getByTestId("roblox-live").textContent).toBe(
      "Live: 0190a8b2-0000-7000-8000-0000000000aa · confirmado por la nube",
    );
    expect(screen.queryByTestId("roblox-stale")).toBeNull();

    bridge.emit(
      "roblox-bridge://view",
      view({ stale: true, last_error: "NETWORK", games: [mailbox({ ack: "", ack_at_ms: null, session: null, active: false, ended_at: "2026-01-01T00:10:00.000Z" })] }),
    );
    expect((await screen.findByTestId("roblox-stale")).textContent).toMatch(/^Datos desactualizados · Último dato recibido a las /);
    const ended = screen.getByTestId("roblox-game");
    expect(within(ended).getByTestId("roblox-game-ack").textContent).toBe("Sin ack todavía");
    expect(within(ended).getByTestId("roblox-game-session").textContent).toMatch(/^Sesión terminada a las /);
    await waitFor(() => expect(bridge.commands().filter((c) => c === "roblox_bridge_status")).toHaveLength(2));

    services.router.navigate("sync");
    await waitFor(() => expect(watched(bridge)).toEqual([true, false]));
    window.location.hash = routeHash("roblox");
    await waitFor(() => expect(watched(bridge)).toEqual([true, false, true]));
    services.router.stop();
  });

  it("refreshes on request, and without games says how one appears", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("roblox_bridge_status", () => readBridgeStatus(null))
      .on("roblox_bridge_view_get", () => view({ games: [] }))
      .on("roblox_bridge_view_refresh", () => view())
      .on("roblox_bridge_view_watch", () => null);
    const services = await mountRoblox(bridge);
    expect((await screen.findByTestId("roblox-empty")).textContent).toContain("Sin juegos con el puente activo");
    expect(screen.getByTestId("roblox-live").textContent).toBe("Sin live activo");
    expect(screen.getByTestId("roblox-disabled")).toBeTruthy();
    fireEvent.click(screen.getByTestId("roblox-refresh"));
    expect((await screen.findByTestId("roblox-game")).getAttribute("data-game-id")).toBe(kGame);
    services.router.stop();
  });
});

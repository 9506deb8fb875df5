import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createIpc } from "../src/shared/ipc";
import { readSyncStatus, type SyncBatch } from "../src/sync/_hooks/use_sync_status";
import { secondsUntil } from "../src/sync/page";
import { commandError, type FakeBridge, flush, standardBackend } from "./fake_bridge";

const signedIn = {
  state: "authenticated",
  user_id: "u-1",
  email: "ana@example.com",
  roles: ["streamer"],
  must_change_password: false,
  logged_in_at_ms: 5,
  email_verified: true,
};

const batch = (batchId: string, change: Partial<SyncBatch>): SyncBatch => ({
  batchId,
  liveId: "l-1",
  createdAt: "2026-12-17T08:00:00.000Z",
  final: false,
  status: "pending",
  serverStatus: null,
  rows: 12,
  sizeBytes: 340,
  attempts: 0,
  nextAttemptAt: null,
  lastAttemptAt: null,
  lastError: null,
  rejectReason: null,
  rejectPath: null,
  ...change,
});

const queued = {
  pendingEvents: 24,
  pendingBatches: 2,
  retries: 1,
  nextAttemptAt: Date.now() + 90_000,
  nextSealAt: null,
  lastBatch: null,
  batches: [
    batch("b-3", {
      status: "rejected",
      attempts: 1,
      lastError: "INGEST_BATCH_INVALID",
      rejectReason: "range",
      rejectPath: "/gifts/0",
    }),
    batch("b-2", { attempts: 1, lastError: "HTTP_500" }),
    batch("b-1", {}),
  ],
  rejected: 1,
  pausedForSession: false,
};

async function mountSync(bridge: FakeBridge) {
  window.location.hash = "#/sync";
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await flush();
  return services;
}

const shownBatches = () =>
  screen
    .getAllByTestId("sync-batch")
    .map((item) => `${item.getAttribute("data-batch-id")} ${item.getAttribute("data-status")}`);

describe("sync status", () => {
  it("reads a missing or broken status as the empty queue", () => {
    const empty = readSyncStatus(null);
    expect(empty).toEqual({
      pendingEvents: 0,
      pendingBatches: 0,
      retries: 0,
      nextAttemptAt: null,
      nextSealAt: null,
      lastBatch: null,
      batches: [],
      rejected: 0,
      pausedForSession: false,
    });
    const odd = readSyncStatus({ pendingEvents: -3, batches: [null, { batchId: "b", status: "lost", rows: 2.7 }] });
    expect(odd.pendingEvents).toBe(0);
    expect(odd.batches).toHaveLength(1);
    expect(odd.batches[0]).toMatchObject({ batchId: "b", status: "pending", rows: 2 });
  });

  it.each([
    [10_500, 0, 11],
    [0, 5_000, 0],
    [1_000, 1_000, 0],
  ])("until %d from %d is %d s", (at, now, seconds) => expect(secondsUntil(at, now)).toBe(seconds));
});

describe("sync screen", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("lists the queue, retries now and follows sync:changed", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("sync_status", () => queued)
      .on("sync_retry_now", () => ({ ...queued, nextAttemptAt: Date.now() }));
    const services = await mountSync(bridge);
    await screen.findByTestId("sync-batches");
    expect(shownBatches()).toEqual(["b-3 rejected", "b-2 pending", "b-1 pending"]);
    expect(screen.getByTestId("sync-pending-batches").textContent).toBe("2");
    expect(screen.getByTestId("sync-pending-events").textContent).toBe("24");
    expect(screen.getByTestId("sync-next-attempt").textContent).toMatch(/^en (89|90) s$/);
    expect(screen.getByTestId("sync-next-seal").textContent).toBe("—");
    const rejected = screen.getAllByTestId("sync-batch")[0];
    expect(within(rejected).getByTestId("sync-batch-reason").textContent).toBe(
      "El servidor lo rechazó: range (/gifts/0)",
    );
    expect(within(rejected).getByTestId("sync-batch-error").textContent).toBe(
      "Último error: Un lote de datos del live no es válido.",
    );
    expect(within(screen.getAllByTestId("sync-batch")[1]!).getByTestId("sync-batch-error").textContent).toBe(
      "Último error: Algo salió mal. Inténtalo de nuevo en unos minutos.",
    );
    const sealed = within(rejected).getByTestId("sync-batch-created").textContent ?? "";
    expect(sealed).toMatch(/^Sellado el .*dic.* 2026/);
    expect(sealed).not.toContain("T08:00");
    expect(screen.queryByTestId("sync-paused")).toBeNull();

    fireEvent.click(screen.getByTestId("sync-retry"));
    await waitFor(() => expect(bridge.commands()).toContain("sync_retry_now"));
    await waitFor(() => expect(screen.getByTestId("sync-next-attempt").textContent).toBe("en 0 s"));

    bridge.emit("sync:changed", {
      ...queued,
      pendingBatches: 0,
      pendingEvents: 0,
      nextAttemptAt: null,
      lastBatch: batch("b-2", { status: "confirmed", serverStatus: "queued", attempts: 2 }),
      batches: [queued.batches[0], batch("b-2", { status: "confirmed", serverStatus: "queued", attempts: 2 })],
      pausedForSession: true,
    });
    await waitFor(() => expect(shownBatches()).toEqual(["b-3 rejected", "b-2 confirmed"]));
    expect(screen.getByTestId("sync-paused").textContent).toBe(
      "Las subidas están en pausa hasta que vuelvas a iniciar sesión.",
    );
    expect((screen.getByTestId("sync-retry") as HTMLButtonElement).disabled).toBe(true);
    services.router.stop();
  });

  it("an empty queue says so, and a failed retry shows its error", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => signedIn)
      .on("sync_status", () => ({ ...readSyncStatus(null), pendingBatches: 1 }))
      .on("sync_retry_now", () => {
        throw commandError("COMMON_INTERNAL");
      });
    const services = await mountSync(bridge);
    expect((await screen.findByTestId("sync-empty")).textContent).toBe("No hay nada pendiente de subir.");
    fireEvent.click(screen.getByTestId("sync-retry"));
    expect((await screen.findByTestId("form-error")).getAttribute("data-code")).toBe("COMMON_INTERNAL");
    services.router.stop();
  });
});

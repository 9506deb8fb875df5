import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createIpc } from "../src/shared/ipc";
import { downloadPercent, readUpdateState } from "../src/updates/ipc";
import { commandError, type FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

const fresh = {
  current_version: "0.1.44153",
  last_check_at: null,
  auto_check: true,
  live_active: false,
  state: { kind: "idle" },
  banner_version: null,
  updated_version: null,
  mandatory: null,
};

async function mount(bridge: FakeBridge, hash: string) {
  window.location.hash = hash;
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await flush();
  return services;
}

describe("update state", () => {
  it("reads each phase and reads what it cannot as a fresh installation's", () => {
    expect(readUpdateState(null)).toEqual({
      currentVersion: "",
      lastCheckAt: null,
      autoCheck: true,
      liveActive: false,
      phase: { kind: "idle" },
      bannerVersion: null,
      updatedVersion: null,
    });
    const phase = (state: unknown) => readUpdateState({ ...fresh, state }).phase;
    expect(phase({ kind: "available", version: "0.1.45000", pub_date: null })).toEqual({
      kind: "available",
      version: "0.1.45000",
      pubDate: null,
    });
    expect(phase({ kind: "downloading", version: "1", received: 10, total: null })).toEqual({
      kind: "downloading",
      version: "1",
      received: 10,
      total: null,
    });
    expect(phase({ kind: "error", error: "signature" })).toEqual({ kind: "error", error: "signature" });
    expect(phase({ kind: "error", error: "weird" })).toEqual({ kind: "error", error: "server" });
    expect(phase({ kind: "unknown" })).toEqual({ kind: "idle" });
  });

  it.each([
    [0, 5000, 0],
    [2500, 5000, 50],
    [5100, 5000, 100],
    [7, null, null],
    [0, 0, 0],
  ])("%d of %s bytes is %s %%", (received, total, percent) => expect(downloadPercent(received, total)).toBe(percent));
});

describe("updates in the settings, the notice and the screen", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("checks now, keeps a choice the agent could not store off the switch, and shows the last check", async () => {
    let state: Record<string, unknown> = { ...fresh };
    const bridge = standardBackend()
      .on("settings_get", () => ({ autostart: false, local_api_port: 17920 }))
      .on("updates_status", () => state)
      .on("updates_check_now", () => {
        state = { ...state, state: { kind: "checking" }, last_check_at: "2026-03-01T09:30:12.345Z" };
        return state;
      })
      .on("updates_set_auto_check", () => {
        throw commandError("COMMON_INTERNAL");
      });
    await mount(bridge, "#/settings");
    fireEvent.click(await screen.findByRole("tab", { name: "Actualizaciones" }));
    expect((await screen.findByTestId("updates-last-check")).textContent).toBe(
      "Aún no se ha buscado ninguna actualización",
    );

    fireEvent.click(screen.getByTestId("updates-check-now"));
    await waitFor(() => expect(screen.getByTestId("updates-last-check").textContent).toMatch(/^Última búsqueda: /));
    expect(bridge.commands()).toContain("updates_check_now");
    expect((screen.getByTestId("updates-check-now") as HTMLButtonElement).disabled).toBe(true);

    const toggle = screen.getByTestId("updates-auto-check") as HTMLInputElement;
    fireEvent.click(toggle);
    await waitFor(() => expect(bridge.calls.some((c) => c.cmd === "updates_set_auto_check")).toBe(true));
    expect(bridge.calls.find((c) => c.cmd === "updates_set_auto_check")?.args).toEqual({ enabled: false });
    await waitFor(() => expect(toggle.disabled).toBe(false));
    expect(toggle.checked).toBe(true);
  });

  it("opens the notice of a new release, postpones it, and the banner leads to the updates screen", async () => {
    let state: Record<string, unknown> = { ...fresh };
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("updates_status", () => state)
      .on("updates_postpone", () => {
        state = { ...state, state: { kind: "postponed", version: "0.1.45000" } };
        return state;
      });
    await mount(bridge, "#/updates");
    expect((await screen.findByTestId("update-current-version")).textContent).toBe("0.1.44153");
    expect(screen.queryByTestId("update-banner")).toBeNull();

    state = {
      ...state,
      state: { kind: "available", version: "0.1.45000", pub_date: null },
      banner_version: "0.1.45000",
    };
    bridge.emit("updates://state", state);
    bridge.emit("updates://notice", { version: "0.1.45000", pub_date: "2026-03-01T12:00:00.000Z" });
    expect((await screen.findByTestId("update-dialog-version")).textContent).toBe(
      "Quorvane 0.1.45000 está disponible.",
    );
    expect((await screen.findByTestId("update-banner")).textContent).toContain("0.1.45000");
    expect(screen.getByTestId("update-phase").textContent).toBe("Versión 0.1.45000 disponible");

    fireEvent.click(screen.getByTestId("update-postpone"));
    await waitFor(() => expect(screen.queryByTestId("update-dialog")).toBeNull());
    expect(bridge.commands()).toContain("updates_postpone");

    bridge.emit("updates://state", {
      ...state,
      state: { kind: "downloading", version: "0.1.45000", received: 2_097_152, total: 4_194_304 },
    });
    await waitFor(() => expect(screen.getByTestId("update-progress").getAttribute("data-percent")).toBe("50"));
    bridge.emit("updates://state", { ...state, state: { kind: "error", error: "signature" } });
    await waitFor(() =>
      expect(screen.getByTestId("update-phase").textContent).toBe("La firma de la actualización no es válida"),
    );
  });
});

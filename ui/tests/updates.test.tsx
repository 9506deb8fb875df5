import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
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
      mandatory: null,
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

  it("reads a mandatory update, and one without a minimum version as none", () => {
    const mandatory = (view: unknown) => readUpdateState({ ...fresh, mandatory: view }).mandatory;
    expect(
      mandatory({ min_version: "0.1.45000", latest_version: null, live_deadline_at: null, retry_secs: null }),
    ).toEqual({ minVersion: "0.1.45000", latestVersion: null, liveDeadlineAt: null, retrySecs: null });
    expect(
      mandatory({
        min_version: "0.1.45000",
        latest_version: "0.1.46000",
        live_deadline_at: "2026-03-01T09:35:12.345Z",
        retry_secs: 60,
      }),
    ).toEqual({
      minVersion: "0.1.45000",
      latestVersion: "0.1.46000",
      liveDeadlineAt: "2026-03-01T09:35:12.345Z",
      retrySecs: 60,
    });
    expect(mandatory({ latest_version: "0.1.46000" })).toBeNull();
    expect(mandatory(null)).toBeNull();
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

describe("the update state", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("is read once for the whole application, so the version just updated to reaches the screen", async () => {
    let reported = false;
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("updates_status", () => {
        const updated = reported ? null : "0.1.44154";
        reported = true;
        return { ...fresh, current_version: "0.1.44154", updated_version: updated };
      });
    await mount(bridge, "#/updates");
    expect((await screen.findByTestId("update-current-version")).textContent).toBe("0.1.44154");
    expect(screen.getByText("El agente se actualizó a la versión 0.1.44154.")).toBeTruthy();
    expect(bridge.commands().filter((c) => c === "updates_status")).toHaveLength(1);
  });
});

describe("install now", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("starts the install once per request, waits while the service works, and tells a refusal", async () => {
    let release: () => void = () => {};
    let refuse = false;
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("updates_status", () => fresh)
      .on(
        "updates_install_now",
        () =>
          new Promise<null>((resolve, reject) => {
            release = () => (refuse ? reject(commandError("COMMON_INTERNAL")) : resolve(null));
          }),
      );
    await mount(bridge, "#/updates");
    const button = (await screen.findByTestId("update-install-now")) as HTMLButtonElement;
    fireEvent.click(button);
    fireEvent.click(button);
    await flush();
    expect(bridge.calls.filter((c) => c.cmd === "updates_install_now")).toEqual([
      { cmd: "updates_install_now", args: {} },
    ]);
    expect(button.disabled).toBe(true);
    release();
    await waitFor(() => expect(button.disabled).toBe(false));

    for (const state of [{ kind: "checking" }, { kind: "installing", version: "0.1.45000" }]) {
      bridge.emit("updates://state", { ...fresh, state });
      await waitFor(() => expect(button.disabled).toBe(true));
    }
    bridge.emit("updates://state", { ...fresh, state: { kind: "error", error: "network" } });
    await waitFor(() => expect(button.disabled).toBe(false));

    refuse = true;
    fireEvent.click(button);
    await flush();
    release();
    expect(await screen.findByText("Algo salió mal. Inténtalo de nuevo en unos minutos.")).toBeTruthy();
    expect(bridge.commands().filter((c) => c === "updates_install_now")).toHaveLength(2);
  });
});

describe("the mandatory update screen", () => {
  const kNow = Date.parse("2026-03-01T09:30:12.345Z");
  const mandatory = { min_version: "0.1.45000", latest_version: null, live_deadline_at: null, retry_secs: null };

  afterEach(() => {
    vi.useRealTimers();
    cleanup();
    window.location.hash = "";
  });

  // The screen's countdowns run on fake clocks; promises and the page's own timeouts stay real.
  const fakeClock = () => vi.useFakeTimers({ now: kNow, toFake: ["Date", "setInterval", "clearInterval"] });
  const seconds = (testId: string) => Number(screen.getByTestId(testId).getAttribute("data-seconds"));
  const tick = (ms: number) =>
    act(() => {
      vi.advanceTimersByTime(ms);
    });
  // An update state, its effects (the countdown's timer) run before the test goes on.
  const push = (bridge: FakeBridge, state: unknown) => act(() => bridge.emit("updates://state", state));

  it("stands in place of every screen while the cloud requires a newer agent, and goes with the requirement", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("updates_status", () => ({ ...fresh, mandatory: { ...mandatory, latest_version: "0.1.46000" } }));
    await mount(bridge, "#/updates");
    expect((await screen.findByTestId("mandatory-versions")).textContent).toBe(
      "Esta versión (0.1.44153) ya no es compatible: el agente necesita la versión 0.1.45000 o posterior y se actualizará por sí mismo.",
    );
    expect(screen.getByText("Versión más reciente: 0.1.46000")).toBeTruthy();
    expect(screen.getByTestId("mandatory-phase").textContent).toBe("Sin novedades desde el inicio");
    expect(screen.queryByTestId("updates-page")).toBeNull();
    expect(screen.queryByTestId("mandatory-live-deadline")).toBeNull();
    expect(screen.queryByTestId("mandatory-retry")).toBeNull();

    bridge.emit("updates://state", { ...fresh, mandatory: null });
    expect(await screen.findByTestId("updates-page")).toBeTruthy();
    expect(screen.queryByTestId("mandatory-screen")).toBeNull();
  });

  it("counts down to the live deadline, then the retry wait, and force now ends the wait", async () => {
    let answer: Record<string, unknown> = { ...fresh, mandatory };
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("updates_status", () => fresh)
      .on("updates_force_now", () => answer);
    await mount(bridge, "#/updates");
    await screen.findByTestId("updates-page");
    fakeClock();
    await push(bridge, {
      ...fresh,
      live_active: true,
      mandatory: { ...mandatory, live_deadline_at: "2026-03-01T09:35:12.345Z" },
    });
    expect(screen.getByTestId("mandatory-live-deadline").textContent).toBe(
      "Estás en directo: la actualización se instalará dentro de 5:00, aunque el live siga.",
    );
    await tick(1000);
    expect(screen.getByTestId("mandatory-live-deadline").textContent).toContain("dentro de 4:59,");
    await tick(238_500);
    expect(seconds("mandatory-live-deadline")).toBe(61);
    expect(screen.getByTestId("mandatory-live-deadline").textContent).toContain("dentro de 1:01,");
    await tick(61_000);
    expect(screen.getByTestId("mandatory-live-deadline").textContent).toBe(
      "Se acabó la espera del live: la actualización se instala ahora.",
    );

    await push(bridge, {
      ...fresh,
      state: { kind: "error", error: "network" },
      mandatory: { ...mandatory, retry_secs: 60 },
    });
    expect(screen.queryByTestId("mandatory-live-deadline")).toBeNull();
    expect(screen.getByTestId("mandatory-phase").textContent).toBe(
      "No se pudo contactar con el servidor de actualizaciones",
    );
    expect(screen.getByTestId("mandatory-retry").textContent).toBe("El intento falló; nuevo intento dentro de 60 s.");
    await tick(15_000);
    expect(seconds("mandatory-retry")).toBe(45);
    await tick(45_000);
    expect(screen.getByTestId("mandatory-retry").textContent).toBe("Nuevo intento en breve.");

    answer = { ...fresh, state: { kind: "checking" }, mandatory };
    await act(async () => {
      fireEvent.click(screen.getByTestId("mandatory-force-now"));
      await flush();
    });
    expect(bridge.commands()).toContain("updates_force_now");
    expect(screen.queryByTestId("mandatory-retry")).toBeNull();
    expect(screen.getByTestId("mandatory-phase").textContent).toBe("Buscando actualizaciones…");
    expect((screen.getByTestId("mandatory-force-now") as HTMLButtonElement).disabled).toBe(true);

    await push(bridge, {
      ...fresh,
      state: { kind: "error", error: "server" },
      mandatory: { ...mandatory, retry_secs: 60 },
    });
    expect(seconds("mandatory-retry")).toBe(60);
  });
});

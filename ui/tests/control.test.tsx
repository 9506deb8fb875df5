import { cleanup, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { readControlStatus } from "../src/home/_hooks/use_control";
import { createIpc } from "../src/shared/ipc";
import { flush, kSignedIn, standardBackend } from "./fake_bridge";

describe("control status", () => {
  it.each([
    [
      { status: "connected_ws", retry_in_ms: null },
      { status: "connected_ws", retryAtMs: null },
    ],
    [
      { status: "offline", retry_in_ms: 4000 },
      { status: "offline", retryAtMs: 1_004_000 },
    ],
    [
      { status: "offline", retry_in_ms: null },
      { status: "offline", retryAtMs: null },
    ],
    [
      { status: "offline", retry_in_ms: -50 },
      { status: "offline", retryAtMs: 1_000_000 },
    ],
    [
      { status: "connecting", retry_in_ms: 4000 },
      { status: "connecting", retryAtMs: null },
    ],
    [{ status: "unheard_of" }, { status: "offline", retryAtMs: null }],
    [null, { status: "offline", retryAtMs: null }],
  ])("%j reads as %j", (payload, expected) => expect(readControlStatus(payload, 1_000_000)).toEqual(expected));
});

describe("home channel line", () => {
  afterEach(() => cleanup());

  it("shows the channel's status from the command, then from every event, with the wait while offline", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("account_overview", () => ({ email: "ana@example.com", email_verified: true }))
      .on("control_status", () => ({ status: "connecting", retry_in_ms: null }));
    window.location.hash = "#/home";
    const services = createServices(createIpc(bridge), window);
    await startServices(services);
    render(<App services={services} />);
    const line = await screen.findByTestId("home-channel");
    expect(line.getAttribute("data-status")).toBe("connecting");
    expect(line.textContent).toBe("Canal con la nube: Conectando…");

    bridge.emit("control://status", { status: "connected_ws", retry_in_ms: null });
    await waitFor(() => expect(screen.getByTestId("home-channel").textContent).toBe("Canal con la nube: Conectado"));
    bridge.emit("control://status", { status: "offline", retry_in_ms: 30_000 });
    await flush();
    expect(screen.getByTestId("home-channel").textContent).toMatch(
      /^Canal con la nube: Sin conexión Nuevo intento en 30 s$/,
    );
  });
});

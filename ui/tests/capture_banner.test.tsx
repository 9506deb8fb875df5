import { cleanup, render, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { StatusBanner } from "../src/capture/_components/status_banner";
import { type CaptureStatusView, readCaptureStatus } from "../src/capture/_hooks/use_capture_status";

const status = (change: Partial<CaptureStatusView>): CaptureStatusView => ({ ...readCaptureStatus(null), ...change });
const shown = (testId: string) => screen.queryByTestId(testId)?.textContent ?? null;

describe("status banner", () => {
  afterEach(cleanup);

  it.each([
    [{ state: "ended", lastError: "not_live" }, "Esa cuenta no está en directo ahora."],
    [{ state: "idle", lastError: "user_stop" }, "Detuviste la captura."],
    [{ state: "ended", lastError: "account_unreadable" }, "No se pudo leer la cuenta de TikTok de Chrome."],
    [{ state: "ended", lastError: "Chrome salió con 9" }, "Algo salió mal. Inténtalo de nuevo en unos minutos."],
    [
      { state: "idle", lastError: "se perdieron 3 eventos de Chrome" },
      "Algo salió mal. Inténtalo de nuevo en unos minutos.",
    ],
    [{ state: "streaming", lastError: "live_ended" }, null],
  ] as const)("after %j shows why it ended", (change, text) => {
    render(<StatusBanner status={status(change)} />);
    expect(shown("capture-end-reason")).toBe(text);
  });

  it("shows reconnection attempts of the allowed ones, the mode and the live", () => {
    render(
      <StatusBanner
        status={status({
          state: "reconnecting",
          observer: true,
          reconnectAttempt: 2,
          maxReconnects: 3,
          live: { liveId: "l", roomId: "7", uniqueId: "ana", observer: true, startedAt: "" },
          observerAllowed: true,
        })}
      />,
    );
    expect(shown("capture-reconnect")).toBe("Reintento 2 de 3");
    expect(shown("capture-mode")).toBe("Modo observador");
    expect(shown("capture-live")).toBe("En directo: @ana");
    expect(shown("capture-observer-allowed")).toBe("Puedes observar lives de otras cuentas.");
    expect(shown("capture-no-session")).toBeNull();
  });

  it.each([
    ["streaming", true],
    ["connecting", true],
    ["idle", false],
    ["ended", false],
  ] as const)("the missing TikTok session notice while %s: %s", (state, notice) => {
    render(<StatusBanner status={status({ state, noSessionWarning: true })} />);
    expect(shown("capture-no-session") !== null).toBe(notice);
  });

  it("a new capture counts from zero until its live opens; a stopped one keeps its last counts", () => {
    const counters = { ...readCaptureStatus(null).counters, comments: 12, diamonds: 30 };
    const live = { liveId: "l", roomId: "7", uniqueId: "ana", observer: true, startedAt: "" };
    const counted = (key: string) => document.querySelector(`[data-counter=${key}] dd`)?.textContent;
    const { rerender } = render(<StatusBanner status={status({ state: "idle", counters })} />);
    expect(counted("comments")).toBe("12");
    rerender(<StatusBanner status={status({ state: "launching", counters })} />);
    expect(counted("comments")).toBe("0");
    expect(counted("diamonds")).toBe("0");
    rerender(<StatusBanner status={status({ state: "streaming", live, counters: { ...counters, comments: 1 } })} />);
    expect(counted("comments")).toBe("1");
  });
});

import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { ConnectPanel } from "../src/capture/_components/connect_panel";
import { createCaptureStatus, readCaptureStatus } from "../src/capture/_hooks/use_capture_status";
import { createConnect } from "../src/capture/_hooks/use_connect";
import { keyLabel, keysLabel } from "../src/live_profiles/key_labels";
import { sourceLabel } from "../src/overlays/live_panel";
import { errorCodeKey } from "../src/shared/error_text";
import { formatDateTime, kNoTime } from "../src/shared/format_time";
import { makeT } from "../src/shared/i18n_context";
import { createIpc } from "../src/shared/ipc";
import { presetName } from "../src/voice/_components/preset_name";
import { commandError, FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

const en = makeT("en");
const es = makeT("es");

describe("bare error codes", () => {
  it.each([
    ["NETWORK", "You're offline. Check your internet connection and try again."],
    ["COMMON_NOT_FOUND", "We couldn't find what you're looking for."],
    ["INGEST_BACKLOG", en("errors:INGEST_BACKLOG")],
    ["AUTH_TOKEN_EXPIRED", "Your session expired. Sign in again."],
    ["HTTP_404", "We couldn't find what you're looking for."],
    ["HTTP_429", "Too many attempts. Wait a moment and try again."],
    ["HTTP_503", "An external service isn't responding. Try again later."],
    ["HTTP_500", "Something went wrong. Try again in a few minutes."],
    ["HTTP_200", "Something went wrong. Try again in a few minutes."],
    ["INGEST_SCHEMA", "Something went wrong. Try again in a few minutes."],
    ["VOICE_MODEL_MISSING", "The voice model is missing: download the language."],
    ["VOICE_NO_SUCH_THING", "Something went wrong. Try again in a few minutes."],
    ["common_not_found", "Something went wrong. Try again in a few minutes."],
    ["", "Something went wrong. Try again in a few minutes."],
  ])("%j reads %j", (code, text) => {
    expect(en(errorCodeKey(code))).toBe(text);
    expect(es(errorCodeKey(code))).not.toContain(code === "" ? "errors:" : code);
  });

  it("the texts of the catalogue exist in every language", () => {
    for (const lang of ["es", "en", "pt", "fr", "de", "it", "ca", "ja", "ru", "zh"]) {
      const t = makeT(lang);
      for (const code of ["NETWORK", "HTTP_413", "COMMON_CONFLICT"]) {
        expect(t(errorCodeKey(code))).not.toMatch(/^(errors|common):/);
      }
    }
  });
});

describe("key names", () => {
  it.each([
    ["cmd+alt+escape", "Super+Alt+Esc"],
    ["ctrl+f5", "Ctrl+F5"],
    ["Cmd + Shift + 4", "Super+Shift+4"],
    ["option+command+Return", "Alt+Super+Enter"],
    ["win+e, a, b", "Super+E, A, B"],
    ["meta+rmeta+altgr+rctrl", "Super+Right Super+Right Alt+Right Ctrl"],
    ["Page Down, PgUp, page-down", "Page Down, Page Up, Page Down"],
    ["num5+kp 0+numpad_add+NumpadEnter", "Numpad 5+Numpad 0+Numpad ++Numpad Enter"],
    ["-, =, /, grave, dot", "-, =, /, `, ."],
    ["shift", "Shift"],
    ["space+prtsc+volup+mediaplaypause", "Space+Print+Volume Up+Play/Pause"],
    ["ctrl+nokey", "Ctrl+nokey"],
    ["", ""],
  ])("%j shows as %j", (keys, shown) => expect(keysLabel(keys)).toBe(shown));

  it("names each key cap alone", () => {
    expect(["meta", "cmd", "escape", "a", "F12", "Rshift"].map(keyLabel)).toEqual([
      "Super",
      "Super",
      "Esc",
      "A",
      "F12",
      "Right Shift",
    ]);
  });
});

describe("overlay source labels", () => {
  it.each([
    ["board", 0, "Ranking", "Clasificación"],
    ["votes", 1, "Votes", "Votos"],
    ["top_b", 4, "Team B ranking", "Clasificación del equipo B"],
    ["my_counter", 2, "Data 3", "Datos 3"],
  ])("source %j (place %d) is %j", (name, index, english, spanish) => {
    expect(sourceLabel(en, name, index)).toBe(english);
    expect(sourceLabel(es, name, index)).toBe(spanish);
  });
});

describe("preset names", () => {
  it.each([
    [{ id: "default", name: "Mi voz (es)" }, "My voice (es)"],
    [{ id: "default", name: "Mi voz (de)" }, "My voice (de)"],
    [{ id: "default", name: "Mi voz (es) 2" }, "Mi voz (es) 2"],
    [{ id: "p-7", name: "Mi voz (es)" }, "Mi voz (es)"],
    [{ id: "default", name: "Noche" }, "Noche"],
  ])("%j shows as %j in English", (preset, shown) => expect(presetName(en, preset)).toBe(shown));
});

describe("dates", () => {
  it("write an instant in the UI language, and nothing for one that does not read", () => {
    const at = "2026-12-17T12:00:00.000Z";
    expect(formatDateTime("en", at)).toMatch(/^Dec 1[678], 2026/);
    expect(formatDateTime("es", at)).toMatch(/^1[678] dic 2026/);
    expect(formatDateTime("de", Date.parse(at))).toMatch(/^1[678]\.12\.2026/);
    expect(formatDateTime("en", "")).toBe(kNoTime);
    expect(formatDateTime("en", "yesterday")).toBe(kNoTime);
  });
});

describe("capture mode", () => {
  afterEach(cleanup);

  it("shows the mode and the handle of the running session, not the form's last pick", async () => {
    const ipc = createIpc(new FakeBridge().on("capture_status", () => null));
    const connect = createConnect(ipc, createCaptureStatus(ipc));
    const observing = {
      ...readCaptureStatus(null),
      state: "streaming" as const,
      observer: true,
      uniqueId: "rosa.live",
    };
    const { rerender } = render(<ConnectPanel status={observing} state={connect.state.get()} connect={connect} />);
    const radio = (mode: string) => document.querySelector<HTMLInputElement>(`input[value=${mode}]`)!;
    expect(radio("observer").checked).toBe(true);
    expect(radio("own").checked).toBe(false);
    expect((document.getElementById("capture-handle") as HTMLInputElement).value).toBe("rosa.live");

    const own = { ...observing, observer: false, uniqueId: "ana" };
    rerender(<ConnectPanel status={own} state={connect.state.get()} connect={connect} />);
    expect(radio("own").checked).toBe(true);
    expect(document.getElementById("capture-handle")).toBeNull();

    connect.setMode("observer");
    connect.setHandle("otra");
    const ended = { ...observing, state: "ended" as const, observer: false };
    rerender(<ConnectPanel status={ended} state={connect.state.get()} connect={connect} />);
    expect(radio("observer").checked).toBe(true);
    expect((document.getElementById("capture-handle") as HTMLInputElement).value).toBe("otra");
  });
});

describe("logs folder", () => {
  afterEach(() => {
    cleanup();
    window.location.hash = "";
  });

  it("a failed open says why and where the logs are", async () => {
    const bridge = standardBackend()
      .on("auth_session", () => kSignedIn)
      .on("app_info", () => ({ version: "1", api_base_url: "", data_dir: "/d", logs_dir: "/d/logs" }))
      .on("diagnostics_system_info", () => null)
      .on("diagnostics_open_logs_dir", () => {
        throw commandError("COMMON_INTERNAL", "agent:diagnostics.open_logs_failed", {
          fields: [{ field: "path", rule: "open_failed", param: "/home/ana/.local/share/Quorvane/logs" }],
        });
      });
    window.location.hash = "#/diagnostics";
    const services = createServices(createIpc(bridge), window);
    await startServices(services);
    render(<App services={services} />);
    await flush();
    await services.preferences.change({ command: "preferences_set_language", language: "en" });
    fireEvent.click(await screen.findByText("Open the logs folder"));
    await waitFor(() =>
      expect(screen.getByTestId("diagnostics-logs-failed").textContent).toBe(
        "The logs folder couldn't be opened: no program on this computer opens folders. " +
          "The logs are in /home/ana/.local/share/Quorvane/logs",
      ),
    );
    services.router.stop();
  });
});

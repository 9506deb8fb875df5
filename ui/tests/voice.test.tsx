import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "../src/app/app";
import { createServices, startServices } from "../src/app/services";
import { createIpc } from "../src/shared/ipc";
import {
  readPrefs,
  readQueue,
  readSpeaking,
  readStatus,
  sayLength,
  voiceError,
  writePrefs,
} from "../src/voice/_hooks/ipc";
import { readBenchmark, readPresetList, writePreset } from "../src/voice/_hooks/ipc_ext";
import { foldProgress } from "../src/voice/_hooks/use_languages";
import { foldSpeaking, kRecentSpoken } from "../src/voice/_hooks/use_voice";
import { cleanPronunciations } from "../src/voice/_components/reader_pronounce";
import { downloadPercent } from "../src/voice/page";
import { commandError, FakeBridge, flush, kSignedIn, standardBackend } from "./fake_bridge";

// A status report as the agent writes it (the event's keys arrive sorted; readers do not care).
const status = (extra: Record<string, unknown> = {}) => ({
  hw: { cpu: { brand: "Test CPU", physical_cores: 4, logical_cores: 8 }, gpus: [] },
  plan: { device: "cpu", threads: 4, quality: "fast", reason: "cpu_no_gpu", downgraded_from: null, low_memory: false },
  quality: "fast",
  engines: [],
  reader: { enabled: true, paused: false, pending: 0, in_flight: 0, speaking_seq: null, pushed: 0, inbox_dropped: 0 },
  models: [language("es", "not_downloaded", 0)],
  asr: null,
  catalog: {
    catalog_version: "2026.12",
    schema: 1,
    origin: "builtin",
    etag: null,
    languages: 1,
    refreshed_at_ms: null,
    last_error: null,
  },
  qvtts_version: "1.0",
  whisper_version: "1.7",
  ...extra,
});

function language(lang: string, state: string, onDisk: number) {
  return {
    lang,
    name: "Español",
    enabled: true,
    quality: "fast",
    state,
    download_bytes: 4_000_000,
    remaining_bytes: state === "ready" ? 0 : 4_000_000,
    bytes_on_disk: onDisk,
    qualities: [
      { quality: "small", download_bytes: 2_000_000, remaining_bytes: 2_000_000, state: "not_downloaded" },
      { quality: "fast", download_bytes: 4_000_000, remaining_bytes: 4_000_000, state },
    ],
    files: [],
  };
}

// The settings record with members the screen does not show, which must travel back untouched.
const prefs = () => ({
  reader: {
    enabled: false,
    read: { comments: true, gifts: true, follows: true, shares: false },
    max_chars: 120,
    default_lang: "es",
    pronunciations: [{ lang: "*", from: "gg", to: "buena partida" }],
    spam: { enabled: true, flood_max: 4 },
    audience: ["subscriber", "moderator"],
  },
  voices: {
    active: {},
    other_langs: "generic",
    generic_gender: "female",
    synth: { speed: 1.1, temperature: null, seed: null },
  },
  output: { by: "default" },
  input: { by: "default" },
  volume: 0.8,
  device: "auto",
  quality: "fast",
  quality_auto: true,
  enroll: { quality: null, denoise: "auto", target_ms: 10000, takes: 3, similarity: true, ab: true },
});

const preset = (id: string, name: string, extra: Record<string, unknown> = {}) => ({
  id,
  name,
  lang: "es",
  voice: "builtin:es:lucia",
  speed: 1,
  volume: 0.8,
  quality: "fast",
  enhance: true,
  master: { highpass: true, deesser: false, compressor: true, gain_db: 0, limiter: true },
  gain_for: null,
  emojis: null,
  moderation: { enabled: true, preset: "family" },
  created_at_ms: 1,
  updated_at_ms: 1,
  ...extra,
});

function voiceBackend(): FakeBridge {
  const state = {
    prefs: prefs() as Record<string, unknown>,
    presets: { schema: 1, active: null as string | null, presets: [] as unknown[] },
  };
  const bridge: FakeBridge = standardBackend()
    .on("auth_session", () => kSignedIn)
    .on("account_overview", () => ({}))
    .on("control_status", () => ({ status: "connected_ws", retry_in_ms: null }))
    .on("voice_status", () => status())
    .on("voice_reader_get", () => state.prefs)
    .on("voice_reader_set", (args) => {
      state.prefs = args.settings as Record<string, unknown>;
      return state.prefs;
    })
    .on("voice_output_devices", () => [
      {
        id: "sink-1",
        name: "Altavoces",
        direction: "output",
        is_default: true,
        channels: 2,
        sample_rate: 48000,
        sample_format: "f32",
      },
    ])
    .on("voice_voices_list", () => [
      { id: "builtin:es:lucia", name: "Lucia", lang: "es", kind: "builtin", gender: "female" },
    ])
    .on("voice_presets_list", () => state.presets)
    .on("voice_devices", () => ({
      preference: "auto",
      plan: { device: "cpu" },
      hw: {},
      compute: [],
      inputs: [],
      outputs: [],
    }))
    .on("voice_benchmark_last", () => null);
  return Object.assign(bridge, { state });
}

async function mountVoice(bridge: FakeBridge) {
  window.location.hash = "#/voice";
  const services = createServices(createIpc(bridge), window);
  await startServices(services);
  render(<App services={services} />);
  await screen.findByTestId("voice-page");
  await flush();
}

const tab = (id: string) => fireEvent.click(document.querySelector(`[data-tab=${id}]`)!);
const args = (bridge: FakeBridge, cmd: string) => bridge.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

describe("voice readers", () => {
  it("read a sorted event payload like the command's answer and forgive missing members", () => {
    const sortKeys = (value: unknown): unknown =>
      Array.isArray(value)
        ? value.map(sortKeys)
        : typeof value === "object" && value !== null
          ? Object.fromEntries(
              Object.keys(value)
                .sort()
                .map((key) => [key, sortKeys((value as Record<string, unknown>)[key])]),
            )
          : value;
    const sorted = sortKeys(status());
    expect(Object.keys(sorted as object)[0]).toBe("asr");
    expect(readStatus(sorted)).toEqual(readStatus(status()));
    const empty = readStatus({ models: [{ lang: "xx" }, { lang: "en" }], plan: { device: { cuda: 1 } } });
    expect(empty.models.map((m) => m.lang)).toEqual(["en"]);
    expect(empty.device).toBe("cuda 1");
    expect(empty.reader.speaking_seq).toBeNull();
  });

  it("write the settings back whole, with only the screen's members changed", () => {
    const read = readPrefs(prefs());
    expect(read.speed).toBe(1.1);
    const written = writePrefs(read, { ...read.form, enabled: true, output: "sink-1", pronunciations: [] });
    expect(written).toEqual({
      ...prefs(),
      reader: { ...prefs().reader, enabled: true, pronunciations: [] },
      output: { by: "id", value: "sink-1" },
    });
    const kept = writePreset(readPresetList({ presets: [preset("p-1", "Noche")] }).presets[0]!);
    expect(kept).toEqual(preset("p-1", "Noche"));
  });

  it("count characters as the agent does and give voice failures the voice texts", () => {
    expect(sayLength(`  ${"é".repeat(300)}  `)).toBe(300);
    expect(sayLength("👍".repeat(2))).toBe(2);
    expect(voiceError(commandError("VOICE_CANCELLED")).i18n_key).toBe("agent:voice.errors.VOICE_CANCELLED");
    expect(voiceError(commandError("COMMON_INTERNAL")).i18n_key).toBe("errors:COMMON_INTERNAL");
  });

  it.each([
    [{ verdict: "fast", rtf: 0.4 }, "fast"],
    [{ verdict: "nonsense", rtf: null }, "slow"],
  ])("reads a benchmark %j as %s, and null as none", (value, verdict) => {
    expect(readBenchmark(value)?.verdict).toBe(verdict);
    expect(readBenchmark(null)).toBeNull();
  });

  it("keep the item spoken now and the last ones, newest first and bounded", () => {
    const event = (phase: string, seq: number) =>
      readSpeaking({ phase, seq, nickname: "vi", text: `t${seq}`, kind: { type: "comment" } })!;
    let spoken = foldSpeaking({ current: null, recent: [] }, event("start", 1));
    expect(spoken.current?.seq).toBe(1);
    spoken = foldSpeaking(spoken, event("start", 2));
    spoken = foldSpeaking(spoken, event("end", 1));
    expect(spoken.current?.seq).toBe(2);
    for (let seq = 2; seq < 40; seq++) spoken = foldSpeaking(spoken, event("end", seq));
    expect(spoken.current).toBeNull();
    expect(spoken.recent).toHaveLength(kRecentSpoken);
    expect(spoken.recent[0]!.seq).toBe(39);
    expect(readSpeaking({ phase: "unknown" })).toBeNull();
    expect(readQueue({ len: 25, pending: [{ seq: 1 }] }).len).toBe(25);
  });

  it("fold download progress per language over the whole pack", () => {
    const progress = (lang: string | null, pack_received: number) => ({
      id: "es-fast",
      file: "model.gguf",
      received: 1,
      total: 2,
      phase: "downloading",
      pack_received,
      pack_total: 4000,
      lang,
    });
    const one = foldProgress({}, progress("es", 1000));
    expect(downloadPercent(one.es)).toBe(25);
    expect(foldProgress(one, progress(null, 3000))).toBe(one);
    expect(downloadPercent({ ...one.es!, total: 0 })).toBeNull();
  });

  it("drop pronunciation rows without a word and trim both sides", () => {
    expect(
      cleanPronunciations([
        { from: " gg ", to: " buena partida ", lang: "*" },
        { from: "  ", to: "x", lang: "es" },
      ]),
    ).toEqual([{ from: "gg", to: "buena partida", lang: "*" }]);
  });
});

describe("voice screen: the reader", () => {
  afterEach(() => cleanup());

  it("shows the status, follows its event, and says only a text the agent takes", async () => {
    const bridge = voiceBackend().on("voice_say", () => true);
    await mountVoice(bridge);
    await waitFor(() => expect(screen.getByTestId("voice-reader-state").textContent).toBe("Encendido"));
    bridge.emit("voice://status", status({ reader: { enabled: true, paused: true, pending: 3, in_flight: 1 } }));
    await waitFor(() => expect(screen.getByTestId("voice-reader-state").textContent).toBe("En pausa"));
    expect(screen.getByTestId("voice-pending").textContent).toBe("4");

    const text = screen.getByLabelText("Texto") as HTMLTextAreaElement;
    const send = screen.getByTestId("voice-say-send") as HTMLButtonElement;
    fireEvent.input(text, { target: { value: "é".repeat(301) } });
    expect(send.disabled).toBe(true);
    fireEvent.input(text, { target: { value: "   " } });
    expect(send.disabled).toBe(true);
    fireEvent.input(text, { target: { value: `  ${"é".repeat(300)}  ` } });
    expect(screen.getByTestId("voice-say-count").textContent).toBe("300 / 300 caracteres");
    fireEvent.click(send);
    await screen.findByTestId("voice-say-queued");
    expect(args(bridge, "voice_say")).toEqual([{ text: "é".repeat(300), lang: null }]);
  });

  it("shows the queue and what is spoken from the reader's events, and skips", async () => {
    const bridge = voiceBackend()
      .on("voice_skip", () => null)
      .on("voice_queue_clear", () => null);
    await mountVoice(bridge);
    bridge.emit("voice://queue", {
      len: 22,
      pending: [
        {
          seq: 7,
          item_id: "i7",
          kind: { type: "comment" },
          nickname: "ana",
          text: "hola",
          priority: 0,
          enqueued_ms: 1,
        },
      ],
      metrics: { spoken: 3, received: 9 },
    });
    bridge.emit("voice://speaking", {
      phase: "start",
      seq: 6,
      kind: { type: "gift", name: "Rosa", count: 1, value: 1 },
      nickname: "leo",
      lang: "es",
      text: "gracias por la rosa",
      simulated: true,
    });
    await waitFor(() => expect(screen.getByTestId("voice-queue").dataset.len).toBe("22"));
    expect(screen.getByTestId("voice-queue").textContent).toContain("y 21 más");
    expect(screen.getByTestId("voice-speaking-now").textContent).toContain("leo · regalo gracias por la rosa");
    fireEvent.click(screen.getByTestId("voice-skip"));
    fireEvent.click(screen.getByTestId("voice-queue-clear"));
    await waitFor(() => expect(bridge.commands()).toContain("voice_queue_clear"));
    expect(bridge.commands()).toContain("voice_skip");
    bridge.emit("voice://speaking", {
      phase: "skipped",
      seq: 6,
      kind: { type: "comment" },
      nickname: "leo",
      text: "x",
    });
    await waitFor(() => expect(screen.getByTestId("voice-live").dataset.speaking).toBe(""));
    // A text said here comes back under the reader's internal nickname, which is not shown.
    bridge.emit("voice://speaking", {
      phase: "start",
      seq: 8,
      kind: { type: "manual" },
      nickname: "__streamer__",
      text: "hola a todos",
    });
    await waitFor(() => expect(screen.getByTestId("voice-speaking-now").textContent).toBe("manual hola a todos"));
  });

  it("saves the settings whole, tells a refusal in the voice texts and chooses a voice", async () => {
    const bridge = voiceBackend().on("voice_set_active", (a) => ({
      ...prefs(),
      voices: { ...prefs().voices, active: { [String(a.lang)]: a.voiceId } },
    }));
    await mountVoice(bridge);
    const form = await screen.findByTestId("voice-reader");
    fireEvent.click(within(form).getByLabelText("Leer el chat en voz alta"));
    fireEvent.click(screen.getByTestId("voice-pronounce-add"));
    fireEvent.change(within(form).getByLabelText("Salida de audio"), { target: { value: "sink-1" } });
    fireEvent.click(screen.getByTestId("voice-reader-save"));
    await screen.findByText("Ajustes de voz guardados.");
    const sent = args(bridge, "voice_reader_set")[0]!.settings as ReturnType<typeof prefs>;
    expect(sent.reader.enabled).toBe(true);
    expect(sent.reader.spam).toEqual(prefs().reader.spam);
    expect(sent.reader.audience).toEqual(["subscriber", "moderator"]);
    expect(sent.reader.pronunciations).toEqual([{ from: "gg", to: "buena partida", lang: "*" }]);
    expect(sent.output).toEqual({ by: "id", value: "sink-1" });
    expect(sent.enroll).toEqual(prefs().enroll);

    bridge.on("voice_reader_set", () => {
      throw commandError("VOICE_INVALID_INPUT");
    });
    fireEvent.click(screen.getByTestId("voice-reader-save"));
    await waitFor(() => expect(within(form).getByTestId("form-error").textContent).toBe("El valor no es válido."));

    await waitFor(() => expect(within(form).getAllByRole("option", { name: "Lucia" })).toHaveLength(1));
    fireEvent.change(within(form).getByLabelText("Voz"), { target: { value: "builtin:es:lucia" } });
    await waitFor(() =>
      expect(args(bridge, "voice_set_active")).toEqual([{ lang: "es", voiceId: "builtin:es:lucia" }]),
    );
    await waitFor(() =>
      expect((within(form).getByLabelText("Voz") as HTMLSelectElement).value).toBe("builtin:es:lucia"),
    );
  });

  it("says why voice is unavailable", async () => {
    const bridge = voiceBackend().on("voice_status", () => {
      throw commandError("VOICE_ENGINE_INIT");
    });
    await mountVoice(bridge);
    await waitFor(() =>
      expect(screen.getByTestId("voice-status").textContent).toContain("La voz no está disponible todavía."),
    );
    expect(screen.getByTestId("voice-page").dataset.ready).toBe("false");
  });
});

describe("voice screen: the catalogue", () => {
  afterEach(() => cleanup());

  // A refresh that failed as the agent reports it: the detail is its log's, never shown.
  const failed = (kind: string, detail: string, cause: Record<string, string> | null) => ({
    ...status().catalog,
    last_error: cause === null ? { kind, detail } : { kind, detail, cause },
  });
  const kNotFound = failed("download", 'catálogo: Api {status: 404, code: "COMMON_NOT_FOUND", details: null}', {
    code: "COMMON_NOT_FOUND",
    i18n_key: "errors:COMMON_NOT_FOUND",
  });
  const kOffline = failed("download", "catálogo: Network(connection refused)", {
    code: "NETWORK",
    i18n_key: "common:toast.offline",
  });
  const kInvalid = failed("invalid_input", "catálogo inválido: models[0].url: url_not_https", null);

  it.each([
    ["en", kNotFound, "last refresh failed: We couldn't find what you're looking for."],
    ["en", kOffline, "last refresh failed: You're offline. Check your internet connection and try again."],
    ["en", kInvalid, "last refresh failed: The value is not valid."],
    ["es", kNotFound, "última actualización fallida: No encontramos lo que buscas."],
    ["es", kOffline, "última actualización fallida: Sin conexión. Revisa tu conexión a internet e inténtalo de nuevo."],
    ["es", kInvalid, "última actualización fallida: El valor no es válido."],
  ])("in %s tells a failed refresh in the catalogue's words", async (language, catalog, shown) => {
    const bridge = voiceBackend().on("preferences_get", () => ({ language, theme: "dark", device_language: language }));
    await mountVoice(bridge);
    bridge.emit("voice://catalog", catalog);
    const error = await screen.findByTestId("voice-catalog-error");
    expect(error.textContent?.trim()).toBe(shown);
    expect(error.textContent).not.toMatch(/catálogo|Api|COMMON_|NETWORK|url_not_https/);
  });
});

describe("voice screen: presets", () => {
  afterEach(() => cleanup());

  it("makes a preset from the template, saves, activates and deletes it after a confirmation", async () => {
    const bridge = voiceBackend();
    const { state } = bridge as FakeBridge & { state: { presets: { active: string | null; presets: unknown[] } } };
    bridge
      .on("voice_preset_template", (a) => preset("", "", { lang: a.lang, moderation: null, created_at_ms: 0 }))
      .on("voice_preset_save", (a) => {
        const saved = {
          ...(a.preset as object),
          id: "preset-noche-9",
          name: String((a.preset as { name: string }).name).trim(),
        };
        state.presets.presets.push(saved);
        bridge.emit("voice://presets", state.presets);
        return saved;
      })
      .on("voice_preset_activate", (a) => {
        state.presets = { ...state.presets, active: (a.id as string | null) ?? null };
        return state.presets;
      })
      .on("voice_preset_delete", (a) => {
        state.presets = {
          ...state.presets,
          active: null,
          presets: state.presets.presets.filter((p) => (p as { id: string }).id !== a.id),
        };
        return state.presets;
      })
      .on("voice_preset_preview", () => ({ audio_ms: 1200, synth_ms: 300, first_chunk_ms: 80, rtf: 0.25 }))
      .on("voice_speed_set", (a) => {
        state.presets.presets = state.presets.presets.map((p) => ({ ...(p as object), speed: a.speed }));
        return state.presets;
      });
    await mountVoice(bridge);
    tab("presets");
    fireEvent.change(screen.getByLabelText("Idioma", { selector: "#voice-new-lang" }), { target: { value: "pt" } });
    fireEvent.click(await screen.findByTestId("voice-preset-new"));
    const editor = await screen.findByTestId("voice-preset-editor");
    expect(args(bridge, "voice_preset_template")).toEqual([{ lang: "pt" }]);
    fireEvent.input(within(editor).getByLabelText("Nombre"), { target: { value: "  Noche  " } });
    fireEvent.click(within(editor).getByTestId("voice-preset-preview"));
    await within(editor).findByTestId("voice-preset-preview-stats");
    expect((args(bridge, "voice_preset_preview")[0]!.preset as { lang: string }).lang).toBe("pt");
    fireEvent.click(within(editor).getByTestId("voice-preset-save"));
    await waitFor(() => expect(screen.queryByTestId("voice-preset-editor")).toBeNull());
    const row = await waitFor(() => screen.getByText("Noche").closest("li")!);
    expect(row.dataset.preset).toBe("preset-noche-9");

    fireEvent.click(within(row).getByTestId("voice-preset-activate"));
    await waitFor(() => expect(screen.getByText("Noche").closest("li")!.dataset.active).toBe("true"));
    expect(screen.getByTestId("voice-quick").textContent).toContain("«Noche»");
    fireEvent.change(screen.getByLabelText("Velocidad", { selector: "#voice-quick-speed" }), {
      target: { value: "1.3" },
    });
    await waitFor(() => expect(args(bridge, "voice_speed_set")).toEqual([{ speed: 1.3 }]));

    fireEvent.click(within(screen.getByText("Noche").closest("li")!).getByTestId("voice-preset-delete"));
    expect(bridge.commands()).not.toContain("voice_preset_delete");
    fireEvent.click(screen.getByTestId("voice-preset-delete-yes"));
    await screen.findByText("Todavía no hay perfiles de lectura.");
    expect(args(bridge, "voice_preset_delete")).toEqual([{ id: "preset-noche-9" }]);
  });
});

describe("voice screen: languages and tests", () => {
  afterEach(() => cleanup());

  it("downloads a language with its progress, and a cancel is no error", async () => {
    const bridge = voiceBackend();
    let finish: (value: unknown) => void = () => undefined;
    let fail: (error: unknown) => void = () => undefined;
    bridge
      .on("voice_language_download", () => new Promise((resolve, reject) => ((finish = resolve), (fail = reject))))
      .on("voice_language_cancel", () => {
        fail(commandError("VOICE_CANCELLED"));
        return { cancelled: true };
      })
      .on("voice_language_delete", () => ({ freed_bytes: 4_000_000 }));
    await mountVoice(bridge);
    tab("languages");
    const row = await waitFor(() => document.querySelector<HTMLElement>("[data-lang=es]")!);
    fireEvent.click(within(row).getByTestId("voice-lang-download"));
    await waitFor(() => expect(row.dataset.state).toBe("downloading"));
    expect(args(bridge, "voice_language_download")).toEqual([{ lang: "es", quality: "fast" }]);
    bridge.emit("voice://download", {
      id: "es",
      file: "m.gguf",
      received: 1,
      total: 3,
      phase: "downloading",
      pack_received: 3_000_000,
      pack_total: 4_000_000,
      lang: "es",
    });
    await waitFor(() => expect(within(row).getByTestId("voice-download-progress").dataset.percent).toBe("75"));
    fireEvent.click(within(row).getByTestId("voice-lang-cancel"));
    await waitFor(() => expect(row.dataset.state).toBe("not_downloaded"));
    expect(within(row).queryByTestId("form-error")).toBeNull();

    fireEvent.click(within(row).getByTestId("voice-lang-download"));
    await waitFor(() => expect(row.dataset.state).toBe("downloading"));
    bridge.emit("voice://status", status({ models: [language("es", "ready", 4_000_000)] }));
    finish(language("es", "ready", 4_000_000));
    await waitFor(() => expect(row.dataset.state).toBe("ready"));
    fireEvent.click(within(row).getByTestId("voice-lang-delete"));
    await within(row).findByText("Se liberaron 4.0 MB.");
  });

  it("runs the benchmark, tells a busy reader, and runs and stops a simulation", async () => {
    const bridge = voiceBackend();
    let busy = true;
    bridge
      .on("voice_benchmark", () => {
        if (busy) throw commandError("VOICE_CANCELLED");
        return {
          lang: "es",
          voice_id: "builtin:es:lucia",
          quality: "fast",
          device: "cpu",
          gpu: false,
          device_name: "Test CPU",
          load_ms: 900,
          first_chunk_ms: 120,
          phrase_ms: 500,
          phrase_audio_ms: 2000,
          rtf: 0.3,
          phrases: 3,
          speed: 1,
          verdict: "fast",
          measured_at_ms: 1,
        };
      })
      .on("voice_simulate_chat", (a) => ({
        running: true,
        lang: a.lang,
        total: a.count,
        sent: 0,
        rate: a.rate,
        reader_enabled: false,
      }))
      .on("voice_simulate_stop", () => true)
      .on("voice_simulate_status", () => ({
        running: false,
        lang: null,
        total: 0,
        sent: 0,
        rate: 0,
        reader_enabled: false,
      }))
      .on("voice_test_text", () => "qué juego es este? 🔥")
      .on("voice_moderation_preview", (a) => ({
        report: { tokens: [], hits: [], action: "read", censored: a.text },
        spam: null,
        spoken: "qué juego es este",
      }));
    await mountVoice(bridge);
    tab("tests");
    const bench = await screen.findByTestId("voice-bench");
    await within(bench).findByText("Todavía no se midió.");
    fireEvent.click(within(bench).getByTestId("voice-bench-run"));
    await waitFor(() => expect(within(bench).getByTestId("form-error").textContent).toBe("Se canceló."));
    busy = false;
    fireEvent.click(within(bench).getByTestId("voice-bench-run"));
    await waitFor(() => expect(within(bench).getByTestId("voice-bench-result").dataset.verdict).toBe("fast"));

    const sim = screen.getByTestId("voice-sim");
    fireEvent.input(within(sim).getByLabelText("Mensajes"), { target: { value: "5000" } });
    fireEvent.click(within(sim).getByTestId("voice-sim-start"));
    await waitFor(() => expect(sim.dataset.running).toBe("true"));
    expect(args(bridge, "voice_simulate_chat")).toEqual([{ lang: "es", count: 2000, rate: 1 }]);
    expect(sim.textContent).toContain("El lector está apagado");
    fireEvent.click(within(sim).getByTestId("voice-sim-stop"));
    await waitFor(() => expect(sim.dataset.running).toBe("false"));

    const moderation = screen.getByTestId("voice-moderation");
    fireEvent.click(within(moderation).getByTestId("voice-moderation-sample"));
    await waitFor(() =>
      expect((within(moderation).getByLabelText("Mensaje") as HTMLTextAreaElement).value).toBe("qué juego es este? 🔥"),
    );
    fireEvent.click(within(moderation).getByTestId("voice-moderation-check"));
    await waitFor(() =>
      expect(within(moderation).getByTestId("voice-moderation-spoken").textContent).toBe("qué juego es este"),
    );
  });
});

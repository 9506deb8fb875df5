// ui/e2e/fake_voice_backend.js - the voice commands for the end-to-end checks, over a voice runtime
// that keeps its settings, presets and language packs. Loaded after fake_backend.js, it wraps
// `qvFakeBackend` so that the voice commands answer here and every other one as before. A said
// text goes through the queue and is spoken with "voice://queue" and "voice://speaking"; a
// download reports its progress in steps that the check releases with `backend.voice.step()`.
// `backend.voice` shows the state and the calls.
(() => {
  const base = qvFakeBackend;
  qvFakeBackend = (emit, options = {}) => {
    const backend = base(emit, options);
    const error = (code) => ({ code, i18n_key: `errors:${code}`, retry_after_ms: null });
    const kPack = 4_000_000;
    const state = {
      calls: [],
      seq: 0,
      prefs: {
        reader: {
          enabled: true,
          read: { comments: true, gifts: true, follows: true, shares: false },
          max_chars: 120,
          default_lang: "es",
          pronunciations: [],
          spam: { enabled: true },
        },
        voices: {
          active: {},
          other_langs: "generic",
          generic_gender: "female",
          synth: { speed: 1, temperature: null, seed: null },
        },
        output: { by: "default" },
        input: { by: "default" },
        volume: 0.8,
        device: "auto",
        quality: "fast",
        quality_auto: true,
        enroll: { quality: null, denoise: "auto", target_ms: 10000, takes: 3, similarity: true, ab: true },
      },
      presets: { schema: 1, active: null, presets: [] },
      packs: { es: "ready", en: "not_downloaded" },
      download: null,
      queue: [],
      spoken: 0,
      received: 0,
    };
    const language = (lang) => ({
      lang,
      name: lang === "es" ? "Español" : "English",
      enabled: true,
      quality: "fast",
      state: state.packs[lang],
      download_bytes: kPack,
      remaining_bytes: state.packs[lang] === "ready" ? 0 : kPack,
      bytes_on_disk: state.packs[lang] === "ready" ? kPack : 0,
      qualities: [{ quality: "fast", download_bytes: kPack, remaining_bytes: 0, state: state.packs[lang] }],
      files: [],
    });
    const status = () => ({
      hw: { os: "linux", arch: "x86_64", cpu: { brand: "Test CPU" }, gpus: [] },
      plan: {
        device: "cpu",
        threads: 4,
        quality: "fast",
        reason: "cpu_no_gpu",
        downgraded_from: null,
        low_memory: false,
      },
      quality: "fast",
      engines: state.spoken > 0 ? [{ name: "qvtts", device: "cpu", sample_rate: 24000, lang: "es" }] : [],
      reader: {
        enabled: state.prefs.reader.enabled,
        paused: false,
        pending: state.queue.length,
        in_flight: 0,
        speaking_seq: null,
        pushed: state.received,
        inbox_dropped: 0,
      },
      models: [language("es"), language("en")],
      asr: null,
      catalog: {
        catalog_version: "2026.12",
        schema: 1,
        origin: "remote",
        etag: '"v1"',
        languages: 2,
        refreshed_at_ms: Date.now(),
        last_error: null,
      },
      qvtts_version: "1.0.0",
      whisper_version: "1.7.0",
    });
    const queueSnapshot = () => ({
      len: state.queue.length,
      pending: state.queue.slice(0, 20),
      metrics: { spoken: state.spoken, received: state.received },
    });
    // Reads the queue's first item: start now, end after a moment.
    const speakNext = () => {
      const item = state.queue.shift();
      if (item === undefined) return;
      emit("voice://queue", queueSnapshot());
      const event = { ...item, lang: "es", voice_id: "builtin:es:lucia", simulated: item.simulated === true };
      emit("voice://speaking", { ...event, phase: "start" });
      setTimeout(() => {
        state.spoken += 1;
        emit("voice://speaking", { ...event, phase: "end" });
        emit("voice://queue", queueSnapshot());
        speakNext();
      }, 400);
    };
    const enqueue = (nickname, text, simulated = false) => {
      state.seq += 1;
      state.received += 1;
      state.queue.push({
        seq: state.seq,
        item_id: `i${state.seq}`,
        kind: { type: "comment" },
        nickname,
        text,
        priority: 0,
        enqueued_ms: Date.now(),
        simulated,
      });
      emit("voice://queue", queueSnapshot());
      if (state.queue.length === 1) setTimeout(speakNext, 200);
    };
    const stats = { audio_ms: 1800, synth_ms: 420, first_chunk_ms: 95, rtf: 0.23 };
    let simulation = null;
    const handlers = {
      voice_status: () => status(),
      voice_reader_get: () => state.prefs,
      voice_reader_set: ({ settings }) => {
        state.prefs = settings;
        setTimeout(() => emit("voice://status", status()), 0);
        return state.prefs;
      },
      voice_output_devices: () => [
        {
          id: "null-sink",
          name: "Salida nula",
          direction: "output",
          is_default: true,
          channels: 2,
          sample_rate: 48000,
          sample_format: "f32",
        },
      ],
      voice_say: ({ text }) => {
        enqueue("tú", text);
        return true;
      },
      voice_skip: () => null,
      voice_queue_clear: () => {
        state.queue = [];
        emit("voice://queue", queueSnapshot());
        return null;
      },
      voice_reader_pause: () => null,
      voice_reader_resume: () => null,
      voice_voices_list: ({ lang }) => [
        {
          id: `builtin:${lang}:lucia`,
          name: "Lucia",
          lang,
          kind: "builtin",
          gender: "female",
          created_at_ms: 0,
          source: { type: "builtin", pack_voice: "lucia" },
        },
        {
          id: `builtin:${lang}:mateo`,
          name: "Mateo",
          lang,
          kind: "builtin",
          gender: "male",
          created_at_ms: 0,
          source: { type: "builtin", pack_voice: "mateo" },
        },
      ],
      voice_set_active: ({ lang, voiceId }) => {
        state.prefs = {
          ...state.prefs,
          voices: { ...state.prefs.voices, active: { ...state.prefs.voices.active, [lang]: voiceId } },
        };
        return state.prefs;
      },
      voice_preview: () => new Promise((resolve) => setTimeout(() => resolve(stats), 300)),
      voice_presets_list: () => state.presets,
      voice_preset_template: ({ lang }) => ({
        id: "",
        name: "",
        lang,
        voice: `builtin:${lang}:lucia`,
        speed: 1,
        volume: 0.8,
        quality: "fast",
        enhance: true,
        master: { highpass: true, deesser: false, compressor: true, gain_db: 0, limiter: true },
        gain_for: null,
        emojis: null,
        moderation: null,
        created_at_ms: 0,
        updated_at_ms: 0,
      }),
      voice_preset_save: ({ preset }) => {
        const name = String(preset.name ?? "").trim();
        if (name === "") throw error("VOICE_INVALID_INPUT");
        const now = Date.now();
        const saved = preset.id
          ? { ...preset, name, updated_at_ms: now }
          : {
              ...preset,
              name,
              id: `preset-${name.toLowerCase().replace(/[^a-z0-9]+/g, "-")}-${now}`,
              created_at_ms: now,
              updated_at_ms: now,
            };
        const others = state.presets.presets.filter((p) => p.id !== saved.id);
        state.presets = { ...state.presets, presets: [...others, saved] };
        emit("voice://presets", state.presets);
        return saved;
      },
      voice_preset_activate: ({ id }) => {
        state.presets = { ...state.presets, active: id ?? null };
        emit("voice://presets", state.presets);
        return state.presets;
      },
      voice_preset_delete: ({ id }) => {
        state.presets = {
          ...state.presets,
          active: state.presets.active === id ? null : state.presets.active,
          presets: state.presets.presets.filter((p) => p.id !== id),
        };
        emit("voice://presets", state.presets);
        return state.presets;
      },
      voice_preset_preview: () => new Promise((resolve) => setTimeout(() => resolve(stats), 300)),
      voice_speed_set: ({ speed }) => {
        const value = Math.min(1.5, Math.max(0.7, speed));
        state.presets = {
          ...state.presets,
          presets: state.presets.presets.map((p) => (p.id === state.presets.active ? { ...p, speed: value } : p)),
        };
        emit("voice://presets", state.presets);
        return state.presets;
      },
      voice_volume_set: ({ volume }) => {
        const value = Math.min(1, Math.max(0, volume));
        state.presets = {
          ...state.presets,
          presets: state.presets.presets.map((p) => (p.id === state.presets.active ? { ...p, volume: value } : p)),
        };
        emit("voice://presets", state.presets);
        return state.presets;
      },
      voice_language_download: ({ lang }) => {
        if (state.download !== null) throw error("VOICE_DOWNLOAD");
        return new Promise((resolve, reject) => {
          state.download = { lang, received: 0, resolve, reject };
        });
      },
      voice_language_cancel: ({ lang }) => {
        const running = state.download;
        if (running === null || running.lang !== lang) return { cancelled: false };
        state.download = null;
        running.reject(error("VOICE_CANCELLED"));
        return { cancelled: true };
      },
      voice_language_delete: ({ lang }) => {
        const freed = state.packs[lang] === "ready" ? kPack : 0;
        state.packs[lang] = "not_downloaded";
        emit("voice://status", status());
        return { freed_bytes: freed };
      },
      voice_devices: () => ({
        preference: "auto",
        plan: status().plan,
        hw: status().hw,
        compute: [
          { name: "CPU", description: "Test CPU", kind: "cpu", memory_total: 0, memory_free: 0, device: "cpu" },
        ],
        inputs: [],
        outputs: handlers.voice_output_devices(),
      }),
      voice_calibrate: ({ lang }) => ({
        version: 1,
        fingerprint: "f1",
        lang: lang ?? "es",
        scores: [{ device: "cpu", rtf: 0.31, first_chunk_ms: 110, load_ms: 800, error: null }],
        best: "cpu",
      }),
      voice_catalog_refresh: () => {
        emit("voice://catalog", status().catalog);
        return { result: "not_modified" };
      },
      voice_credits: () => ({
        models: [{ id: "es-fast", file: "es-fast.gguf", license: "MIT", attribution: "Quorvane", source_url: "" }],
        voices: [
          {
            name: "lucia",
            gender: "female",
            native: "es",
            license: "cc0",
            attribution: "Lucía",
            source_url: "",
            license_spdx: "CC0-1.0",
            requires_attribution: false,
          },
        ],
        native: [{ name: "qvtts", license: "MIT", copyright: "Quorvane", url: "" }],
        notices: "",
        data: [],
        data_notices: "",
      }),
      voice_benchmark_last: () => state.bench ?? null,
      voice_benchmark: ({ lang }) =>
        new Promise((resolve) =>
          setTimeout(() => {
            state.bench = {
              lang: lang ?? "es",
              voice_id: "builtin:es:lucia",
              quality: "fast",
              device: "cpu",
              gpu: false,
              device_name: "Test CPU",
              load_ms: 850,
              first_chunk_ms: 120,
              phrase_ms: 700,
              phrase_audio_ms: 2900,
              rtf: 0.24,
              phrases: 3,
              speed: 1,
              verdict: "fast",
              measured_at_ms: Date.now(),
            };
            resolve(state.bench);
          }, 500),
        ),
      voice_benchmark_cancel: () => null,
      voice_test_text: () => "qué juego es este? 🔥",
      voice_moderation_preview: ({ text }) => {
        const rude = /m1erda/i.test(text);
        return {
          report: {
            tokens: text.toLowerCase().split(/\s+/),
            hits: rude
              ? [{ text: "m1erda", word: "mierda", severity: "medium", category: "profanity", action: "beep" }]
              : [],
            action: rude ? "beep" : "read",
            censored: rude ? text.replace(/m1erda/i, "***") : text,
          },
          spam: null,
          spoken: rude ? text.replace(/m1erda/i, "pii") : text.replace(/[^\p{L}\p{N}\s?]/gu, "").trim(),
        };
      },
      voice_simulate_chat: ({ lang, count, rate }) => {
        if (!(rate > 0)) throw error("VOICE_INVALID_INPUT");
        if (simulation !== null) clearInterval(simulation.timer);
        const total = Math.min(count ?? 30, 2000);
        simulation = { total, sent: 0, running: true, timer: null };
        const mine = simulation;
        mine.timer = setInterval(
          () => {
            if (mine.sent >= mine.total) {
              mine.running = false;
              clearInterval(mine.timer);
              return;
            }
            mine.sent += 1;
            enqueue(`sim_${mine.sent}`, `mensaje simulado ${mine.sent}`, true);
          },
          1000 / Math.min(rate, 20),
        );
        return {
          running: true,
          lang,
          total,
          sent: 0,
          rate: Math.min(rate, 20),
          reader_enabled: state.prefs.reader.enabled,
        };
      },
      voice_simulate_status: () => ({
        running: simulation?.running === true,
        lang: null,
        total: simulation?.total ?? 0,
        sent: simulation?.sent ?? 0,
        rate: 0,
        reader_enabled: state.prefs.reader.enabled,
      }),
      voice_simulate_stop: () => {
        if (simulation === null || !simulation.running) return false;
        clearInterval(simulation.timer);
        simulation = null;
        return true;
      },
    };
    // The next quarter of the running download; the last one completes it.
    const step = () => {
      const running = state.download;
      if (running === null) return false;
      running.received += kPack / 4;
      emit("voice://download", {
        id: `${running.lang}-fast`,
        file: "model.gguf",
        received: running.received,
        total: kPack,
        phase: running.received >= kPack ? "done" : "downloading",
        pack_received: running.received,
        pack_total: kPack,
        lang: running.lang,
      });
      if (running.received >= kPack) {
        state.download = null;
        state.packs[running.lang] = "ready";
        emit("voice://status", status());
        running.resolve(language(running.lang));
      }
      return true;
    };
    return {
      ...backend,
      voice: { state, step },
      invoke(cmd, args = {}) {
        const handler = handlers[cmd];
        if (handler === undefined) return backend.invoke(cmd, args);
        state.calls.push({ cmd, args });
        return handler(args);
      },
    };
  };
})();

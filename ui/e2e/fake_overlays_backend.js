// ui/e2e/fake_overlays_backend.js - the overlay commands for the end-to-end checks, over the
// package the check hands in (`options.overlayManifest`, the assembled built-in manifest) and the
// local API port `options.overlayPort`. Loaded after fake_backend.js, it wraps `qvFakeBackend` so
// that these commands answer here and every other one as before. Saves are checked and completed
// the way the agent does it for what the screen can get wrong (kind, design, count bounds, accent,
// the 20-overlay limit, ids, 40-character names); each overlay's timer or gate walks through the
// states its kind's actions name. `backend.overlays` shows the calls.
(() => {
  const base = qvFakeBackend;
  qvFakeBackend = (emit, options = {}) => {
    const backend = base(emit, options);
    const manifest = options.overlayManifest ?? { kinds: [], styles: [] };
    const error = (code) => ({ code, i18n_key: `errors:${code}`, retry_after_ms: null });
    const invalid = (field) => ({
      ...error("COMMON_VALIDATION_FAILED"),
      fields: [{ field, rule: "invalid", param: "" }],
    });
    const state = { items: [], saves: [], deletes: [], actions: [], runtime: new Map() };
    const kindOf = (id) => manifest.kinds.find((kind) => kind.id === id);
    const cut = (text) => [...String(text ?? "").trim()].slice(0, 40).join("");
    const view = () => ({
      enabled: true,
      port: options.overlayPort ?? 17920,
      items: structuredClone(state.items),
      pkg: {
        channel: "stable",
        version: manifest.version,
        source: "embedded",
        embedded_version: manifest.version,
        embedded_kinds: manifest.kinds.map((kind) => kind.id),
        manifest,
      },
      obs_base: "https://overlays.example.com",
    });
    const clockOf = (kind) =>
      Object.keys(kind.sources).find((name) => (kind.actions ?? []).some((a) => a.when?.source === name));
    const nextState = {
      open: "running",
      start: "running",
      resume: "running",
      pause: "paused",
      close: "ended",
      end: "ended",
      reset: "idle",
    };
    const snapshot = (overlay) => {
      const kind = kindOf(overlay.kind);
      const clock = clockOf(kind);
      const data = {};
      for (const name of Object.keys(kind.sources)) {
        data[name] =
          name === clock ? { state: state.runtime.get(overlay.id) ?? "idle", remaining_ms: 60000 } : { value: 0 };
      }
      return {
        type: "snapshot",
        v: 2,
        overlay_api: 2,
        id: overlay.id,
        kind: overlay.kind,
        style: overlay.style,
        title: overlay.title,
        count: overlay.count,
        accent: overlay.accent,
        lang: "es",
        params: overlay.params,
        live: { active: true, live_id: null, started_at: null },
        now_ms: Date.now(),
        round: { n: 1 },
        data,
        entries: [],
      };
    };
    const save = ({ overlay }) => {
      state.saves.push(structuredClone(overlay));
      const kind = kindOf(overlay.kind);
      if (kind === undefined) throw invalid("kind");
      const design = manifest.styles.find((style) => style.id === overlay.style);
      if (design === undefined || !design.kinds.includes(kind.id)) throw invalid("style");
      if (kind.count && (overlay.count < kind.count.min || overlay.count > kind.count.max)) throw invalid("count");
      const accent = overlay.accent === null ? null : String(overlay.accent).trim().toLowerCase() || null;
      if (accent !== null && !/^#[0-9a-f]{6}$/.test(accent)) throw invalid("accent");
      const params = {};
      for (const field of kind.controls.config)
        params[field.key] = field.key in overlay.params ? overlay.params[field.key] : field.default;
      const stored = { ...overlay, name: cut(overlay.name), title: cut(overlay.title), accent, params };
      if (overlay.id === 0) {
        if (state.items.length >= 20) throw invalid("limit");
        stored.id = Math.max(0, ...state.items.map((item) => item.id)) + 1;
        state.items.push(stored);
      } else {
        const at = state.items.findIndex((item) => item.id === overlay.id);
        if (at < 0) throw invalid("id");
        state.items[at] = stored;
      }
      emit("overlays:changed", null);
      return view();
    };
    const act = ({ id, action }) => {
      state.actions.push({ id, action });
      const overlay = state.items.find((item) => item.id === id);
      if (overlay === undefined) throw error("COMMON_NOT_FOUND");
      if (!(kindOf(overlay.kind).actions ?? []).some((a) => a.id === action)) throw invalid("action");
      if (action in nextState) state.runtime.set(id, nextState[action]);
      emit("overlays:changed", null);
      return snapshot(overlay);
    };
    const commands = {
      overlays_list: () => view(),
      overlays_save: save,
      overlays_delete: ({ id }) => {
        state.deletes.push(id);
        state.items = state.items.filter((item) => item.id !== id);
        state.runtime.delete(id);
        emit("overlays:changed", null);
        return view();
      },
      overlays_action: act,
      overlays_state: ({ id }) => {
        const overlay = state.items.find((item) => item.id === id);
        return overlay === undefined ? null : snapshot(overlay);
      },
    };
    return {
      ...backend,
      overlays: state,
      invoke(cmd, args = {}) {
        const handler = commands[cmd];
        return handler === undefined ? backend.invoke(cmd, args) : handler(args);
      },
    };
  };
})();

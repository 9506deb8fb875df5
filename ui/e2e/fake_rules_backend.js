// ui/e2e/fake_rules_backend.js - the rules editor's and game controls' commands for the
// end-to-end checks, over a cloud that keeps one game's rules and controls. Loaded after
// fake_backend.js, it wraps `qvFakeBackend` so that these commands answer here and every other
// one as before. Validation and preview answers wait a little, so a newer request supersedes an
// older one as the agent would ("SUPERSEDED", empty key). `backend.rules` shows the calls.
(() => {
  const base = qvFakeBackend;
  const kGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  qvFakeBackend = (emit, options = {}) => {
    const backend = base(emit, options);
    const error = (code, extra = {}) => ({
      code,
      i18n_key: code === "SUPERSEDED" ? "" : `errors:${code}`,
      retry_after_ms: null,
      issues: [],
      warnings: [],
      current_config_version: null,
      ...extra,
    });
    const state = {
      unsaved: [],
      quits: 0,
      saves: [],
      configVersion: 4,
      rules: [
        {
          rule_id: "r1",
          name: "Saludo al seguidor",
          enabled: true,
          priority: 0,
          cooldown_seconds: 5,
          trigger: { type: "follow" },
          actions: [{ action_key: "say", params: { text: "¡Gracias {{nickname}}!" } }],
        },
        {
          rule_id: "r2",
          name: "Rosa = salto",
          enabled: true,
          priority: 1,
          cooldown_seconds: 0,
          trigger: { type: "gift", gift_id: "5655", min_count: 1, min_diamonds: 0 },
          actions: [{ action_key: "jump", params: { height: 3 } }],
        },
      ],
      controls: {
        game_id: kGame,
        definition_version: "d1",
        controls: [
          { key: "speed", type: "number", min: 1, max: 10, default: 3 },
          { key: "difficulty", type: "select", options: ["easy", "hard"] },
          { key: "music", type: "boolean", default: true },
          { key: "welcome", type: "text", max_length: 40 },
        ],
        i18n: {
          es: { speed: "Velocidad", difficulty: "Dificultad", "difficulty.easy": "Fácil", "difficulty.hard": "Difícil", music: "Música", welcome: "Mensaje de bienvenida" },
        },
        base_lang: "es",
        values: { speed: 4, difficulty: "easy" },
        settings: { speed: 4, difficulty: "easy" },
        settings_version: "s7",
        updated_at: null,
        overridden_gift_ids: [],
      },
    };
    let validating = null;
    const checkGame = (gameId) => {
      if (!/^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(String(gameId))) {
        throw error("COMMON_VALIDATION_FAILED");
      }
    };
    const configView = () => ({ config: { rules: state.rules }, meta: { config_version: state.configVersion }, warnings: [] });
    const handlers = {
      rules_editor_open: ({ gameId }) => {
        checkGame(gameId);
        return {
          game: { game_id: gameId, name: "Carrera de Ranas" },
          actions: [
            { action_key: "say", name: "Decir", params: [{ name: "text", type: "text" }] },
            { action_key: "jump", name: "Saltar", params: [{ name: "height", type: "number" }] },
          ],
          ...configView(),
          templates: [],
          flags: { rules_editor: true, rule_test_event: true },
        };
      },
      rules_gifts: () => ({
        catalog_version: "2026-12",
        items: [
          { gift_id: 5655, name: "Rosa", diamonds: 1 },
          { gift_id: 7934, name: "León", diamonds: 29999 },
        ],
        user_region: "ES",
      }),
      rules_validate: ({ gameId, rules, seq }) => {
        checkGame(gameId);
        if (validating) validating.reject(error("SUPERSEDED"));
        return new Promise((resolve, reject) => {
          const mine = { reject };
          validating = mine;
          setTimeout(() => {
            if (validating === mine) validating = null;
            const issues = rules.filter((r) => r.name.trim() === "").map((r) => ({ path: `/${r.rule_id}/name`, code: "required" }));
            resolve({ seq, valid: issues.length === 0, document_bytes: JSON.stringify(rules).length, issues, warnings: [] });
          }, 150);
        });
      },
      rules_preview: ({ seq, event }) => ({ seq, response: { matched: ["r2"], actions: [{ action_key: "jump" }], event } }),
      rules_save: ({ gameId, expectedConfigVersion, rules }) => {
        checkGame(gameId);
        if (expectedConfigVersion !== state.configVersion) {
          throw error("CONFIG_VERSION_CONFLICT", { current_config_version: state.configVersion });
        }
        state.rules = rules;
        state.configVersion += 1;
        state.saves.push(rules.length);
        return configView();
      },
      rules_reset: () => configView(),
      rules_test_event: ({ event }) => ({ response: { delivered: true, event } }),
      rules_set_unsaved: ({ unsaved }) => {
        state.unsaved.push(unsaved);
        return null;
      },
      app_quit_now: () => {
        state.quits += 1;
        return null;
      },
      controls_open: ({ gameId }) => {
        checkGame(gameId);
        return state.controls;
      },
      controls_save: ({ gameId, values }) => {
        checkGame(gameId);
        state.controls = { ...state.controls, values, settings: values, settings_version: "s8" };
        return state.controls;
      },
    };
    return {
      ...backend,
      rules: state,
      invoke(cmd, args = {}) {
        const handler = handlers[cmd];
        return handler === undefined ? backend.invoke(cmd, args) : handler(args);
      },
    };
  };
})();

// ui/e2e/fake_backend.js - the back end the end-to-end checks talk to, as one plain function so
// that the page (through the fake window bridge) and Node (through the fake test bridge) share it.
// It keeps a signed-out session that "correct horse battery" signs in (or a new account, whose
// e-mail is not yet verified), the preferences, the status commands of the frame, the pending
// deep link `options.pendingRoute`, and a capture session that walks from "launching" to
// "streaming" as the agent's runner publishes it; `options.signedInAs` starts it signed in with
// that e-mail. `emit(event, payload)` delivers an event to the page.
function qvFakeBackend(emit, options = {}) {
  const error = (code, i18n_key = `errors:${code}`) => ({ code, i18n_key, retry_after_ms: null });
  const invalid = (field, rule, param = "") => ({
    ...error("COMMON_VALIDATION_FAILED"),
    fields: [{ field, rule, param }],
  });
  const preferences = { language: "es", theme: "dark", device_language: "es" };
  let session =
    options.signedInAs === undefined
      ? { state: "logged_out", reason: null }
      : {
          state: "authenticated",
          user_id: "u-1",
          email: options.signedInAs,
          roles: ["streamer"],
          must_change_password: false,
          logged_in_at_ms: Date.now(),
          email_verified: true,
        };
  let pendingRoute = options.pendingRoute ?? null;
  const signedIn = () => {
    if (session.state === "logged_out") throw error("AUTH_TOKEN_INVALID");
    return session;
  };
  const captureRefusal = (code) => ({ code, checked: [] });
  const emptyCounters = {
    diamonds: 0,
    gifts: 0,
    likes: 0,
    comments: 0,
    viewers: 0,
    follows: 0,
    shares: 0,
    subscribes: 0,
  };
  let capture = {
    state: "idle",
    observer: false,
    uniqueId: null,
    account: null,
    live: null,
    counters: { ...emptyCounters },
    reconnectAttempt: 0,
    maxReconnects: 3,
    lastError: null,
    noSessionWarning: false,
    observerAllowed: true,
    ownership: null,
  };
  const captureRunning = () => capture.state !== "idle" && capture.state !== "ended";
  const publishCapture = (change) => {
    capture = { ...capture, ...change };
    emit("capture://status", { ...capture });
  };
  // The runner's later snapshots, each after the previous one, once the start has answered.
  const runCapture = (steps) => {
    const [next, ...rest] = steps;
    if (next === undefined) return;
    setTimeout(() => {
      if (!captureRunning()) return;
      publishCapture(next);
      runCapture(rest);
    }, 20);
  };
  const handlers = {
    deeplink_take_pending: () => {
      const route = pendingRoute;
      pendingRoute = null;
      return route;
    },
    auth_register: ({ email, password, acceptTerms }) => {
      const address = String(email ?? "")
        .trim()
        .toLowerCase();
      if (address === "") throw invalid("email", "required");
      if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(address)) throw invalid("email", "email");
      const secret = String(password ?? "");
      if (secret === "") throw invalid("password", "required");
      if (secret.length < 10) throw invalid("password", "min", "10");
      if (secret.length > 128) throw invalid("password", "max", "128");
      if (acceptTerms !== true) throw invalid("accept_terms", "required");
      session = {
        state: "authenticated",
        user_id: "u-2",
        email: address,
        roles: ["streamer"],
        must_change_password: false,
        logged_in_at_ms: Date.now(),
        email_verified: false,
      };
      emit("session:changed", session);
      return session;
    },
    account_verification_status: () => {
      const { email, email_verified } = signedIn();
      return { email, email_verified, required: true };
    },
    account_overview: () => {
      const { user_id, email, email_verified, roles } = signedIn();
      if (!email_verified) throw error("AUTH_EMAIL_NOT_VERIFIED");
      return { user_id, email, email_verified, roles, observer_mode: false };
    },
    auth_session: () => session,
    auth_login: ({ email, password }) => {
      if (password !== "correct horse battery") throw error("AUTH_INVALID_CREDENTIALS");
      session = {
        state: "authenticated",
        user_id: "u-1",
        email: String(email).trim().toLowerCase(),
        roles: ["streamer"],
        must_change_password: false,
        logged_in_at_ms: Date.now(),
        email_verified: true,
      };
      emit("session:changed", session);
      return session;
    },
    auth_logout: () => {
      session = { state: "logged_out", reason: null };
      emit("session:changed", session);
      return session;
    },
    preferences_get: () => ({ ...preferences }),
    preferences_set_language: ({ language }) => {
      preferences.language = language;
      preferences.device_language = language;
      emit("preferences:changed", { ...preferences });
      return { ...preferences };
    },
    preferences_set_theme: ({ theme }) => {
      preferences.theme = theme;
      emit("preferences:changed", { ...preferences });
      return { ...preferences };
    },
    connectivity_status: () => ({ state: "online", since_ms: Date.now() }),
    connectivity_retry: () => null,
    problems_list: () => ({ problems: [] }),
    state_status: () => ({
      outcome: null,
      cooldown_until_ms: 0,
      retry_until_ms: 0,
      state_version: null,
      fetched_at_ms: 0,
    }),
    state_refresh: () => ({
      outcome: "updated",
      cooldown_until_ms: Date.now() + 30000,
      retry_until_ms: 0,
      state_version: "v1",
      fetched_at_ms: Date.now(),
    }),
    settings_get: () => ({ local_api_port: 17920, autostart: false }),
    app_info: () => ({
      version: "0.1.44153",
      api_base_url: "https://api.example.test",
      data_dir: "~/.local/share/Quorvane/data",
      logs_dir: "~/.local/share/Quorvane/logs",
    }),
    diagnostics_system_info: () => ({
      os_family: "linux",
      os_name: "Debian GNU/Linux",
      os_display_version: "12",
      os_build: "6.1",
      arch: "x86_64",
      webview2_version: null,
      chrome_path: "/usr/bin/chromium",
      meets_requirements: true,
    }),
    diagnostics_report_ui_panic: () => null,
    capture_status: () => ({ ...capture }),
    capture_start: ({ req }) => {
      if (captureRunning()) throw captureRefusal("already_running");
      const observer = req?.mode === "observer";
      let uniqueId = null;
      if (observer) {
        if (!capture.observerAllowed) throw captureRefusal("observer_not_allowed");
        uniqueId = String(req.uniqueId ?? "")
          .trim()
          .replace(/^@/, "");
        if (!/^[A-Za-z0-9_.]{2,24}$/.test(uniqueId)) throw captureRefusal("invalid_unique_id");
      }
      capture = {
        ...capture,
        state: "launching",
        observer,
        uniqueId,
        account: null,
        live: null,
        counters: { ...emptyCounters },
        reconnectAttempt: 0,
        lastError: null,
        ownership: null,
      };
      const handle = uniqueId ?? "ana.streams";
      runCapture([
        { state: "checking_session" },
        { state: "connecting", uniqueId: handle },
        {
          state: "streaming",
          live: {
            liveId: "0193e0c4-1111-7000-8000-000000000001",
            roomId: "7412345678901234567",
            uniqueId: handle,
            observer,
            startedAt: "2026-12-14T17:20:05.500+00:00",
          },
        },
      ]);
      return { ...capture };
    },
    capture_stop: () => {
      if (captureRunning()) publishCapture({ state: "idle", live: null, lastError: "user_stop" });
      else capture = { ...capture, state: "idle" };
      return { ...capture };
    },
    capture_open_login: () => {
      if (captureRunning()) throw captureRefusal("already_running");
      return { userId: "6800000000000000001", uniqueId: "ana.streams", nickname: "Ana" };
    },
  };
  return {
    // The command's answer; throws the command's error.
    invoke(cmd, args = {}) {
      const handler = handlers[cmd];
      if (handler === undefined) throw error("COMMON_NOT_FOUND");
      return handler(args);
    },
  };
}

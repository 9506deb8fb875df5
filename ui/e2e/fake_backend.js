// ui/e2e/fake_backend.js - the back end the end-to-end checks talk to, as one plain function so
// that the page (through the fake window bridge) and Node (through the fake test bridge) share it.
// It keeps a signed-out session that "correct horse battery" signs in (or a new account, whose
// e-mail is not yet verified), the preferences, the status commands of the frame, the pending
// deep link `options.pendingRoute`, the control channel (connected while signed in), a capture
// session that walks from "launching" to "streaming" as the agent's runner publishes it, the live
// profiles' list, settings and active profile, the local API's status (listening on 17920, no
// games), and the account screen's commands
// (`qvFakeAccount`); `options.signedInAs` starts it signed in with that e-mail.
// `emit(event, payload)` delivers an event to the page.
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
  const account = qvFakeAccount(error, {
    get: () => session,
    set: (next) => {
      session = next;
      emit("session:changed", session);
    },
  });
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
    control_status: () => ({ status: session.state === "logged_out" ? "offline" : "connected_ws", retry_in_ms: null }),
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
    local_api_snapshot: () => ({
      port: 17920,
      listening: true,
      listen_error: null,
      tiktok_state: "disconnected",
      control_channel: session.state === "logged_out" ? "offline" : "websocket",
      live: null,
      counters: null,
      connected_count: 0,
      connected_games: [],
      active_game: null,
    }),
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
    ...liveProfiles(signedIn),
    ...account.handlers,
  };
  return {
    // What the user does in Chrome while the Chrome link waits.
    chrome: account.chrome,
    // The command's answer; throws the command's error.
    invoke(cmd, args = {}) {
      const handler = handlers[cmd];
      if (handler === undefined) throw error("COMMON_NOT_FOUND");
      return handler(args);
    },
  };
}

// Two live profiles, this computer's default settings, and the active profile chosen by game
// (none: no live). Choosing one makes it active.
function liveProfiles(signedIn) {
  const profile = (profile_id, name) => ({
    profile_id,
    name,
    games: [],
    profile_version: 1,
    server_version: 1,
    dirty: false,
    updated_at_ms: 1,
    rules: 0,
    input_enabled: false,
  });
  const profiles = [profile("p-1", "Stream de noche"), profile("p-2", "Mañanas")];
  const none = { profile_id: null, name: null, reason: "none", game_id: null, live_game_id: null, chosen_id: null };
  let active = { ...none, invalid: false, invalid_rules: [] };
  let settings = { allow_games_start_live: false, tts_timeout_ms: 3000, panic_shortcut: "cmd+alt+escape" };
  return {
    live_profiles_list: () => {
      signedIn();
      return profiles.map((p) => ({ ...p }));
    },
    live_profiles_settings_get: () => ({ ...settings, panic_shortcut_registered: false }),
    live_profiles_settings_set: (args) => {
      settings = { ...settings, ...args.settings };
      return { ...settings, panic_shortcut_registered: false };
    },
    live_profiles_active: () => ({ ...active }),
    live_profiles_set_active: ({ profileId }) => {
      const chosen = profiles.find((p) => p.profile_id === profileId) ?? null;
      active =
        chosen === null
          ? { ...active, ...none }
          : {
              ...active,
              profile_id: chosen.profile_id,
              name: chosen.name,
              reason: "chosen",
              chosen_id: chosen.profile_id,
            };
      return { ...active };
    },
  };
}

// The account screen's commands as the back end answers them, over a cloud that keeps the
// account's links: the password is "correct horse battery"; Chrome is signed in to TikTok as
// @ana.streams until `chrome.signIn(null)`, and then the Chrome link waits for a sign-in or a
// cancel. Roblox knows the users 261 and 1818 (also a game's id); other ids are "not_found".
function qvFakeAccount(error, session) {
  const kPassword = "correct horse battery";
  const invalid = (key) => error("COMMON_VALIDATION_FAILED", key);
  const fieldError = (field, rule, param = "") => ({
    ...error("COMMON_VALIDATION_FAILED"),
    fields: [{ field, rule, param }],
  });
  const signedIn = () => {
    const state = session.get();
    if (state.state === "logged_out") throw error("AUTH_TOKEN_INVALID");
    return state;
  };
  const checkPassword = (password) => {
    const text = String(password ?? "");
    if (text === "") throw fieldError("current_password", "required");
    if ([...text].length > 128) throw fieldError("current_password", "max", "128");
    if (text !== kPassword) throw error("AUTH_INVALID_CREDENTIALS");
  };
  const now = () => new Date().toISOString();
  const robloxUsers = {
    261: { name: "shedletsky", display_name: "Shedletsky", also_place: false },
    1818: { name: "classic_builder", display_name: "Classic Builder", also_place: true },
  };
  const links = { tiktok: null, roblox: null };
  let chromeAccount = { user_id: "7001", unique_id: "ana.streams", nickname: "Ana" };
  let waitingLogin = null;

  const handle = (text) => {
    let h = String(text ?? "").trim();
    const marker = h.indexOf("tiktok.com/");
    if (marker !== -1) {
      h = h.slice(marker + 11);
      const end = h.search(/[/?#]/);
      if (end !== -1) h = h.slice(0, end);
    }
    if (h.startsWith("@")) h = h.slice(1);
    h = h.replace(/[A-Z]/g, (c) => c.toLowerCase());
    if (!/^[a-z0-9_.]{2,24}$/.test(h)) throw invalid("account:links.tiktok.manual.unique_id.invalid");
    return h;
  };
  const optional = (text) => (typeof text === "string" && text.trim() !== "" ? text.trim() : null);
  const robloxId = (text) => {
    const id = String(text ?? "");
    if (!/^[1-9][0-9]{0,18}$/.test(id) || BigInt(id) > 9223372036854775807n) {
      throw invalid("account:links.roblox.user_id.invalid");
    }
    return id;
  };
  const verify = (account) => {
    const link = links.tiktok;
    if (link !== null && link.unique_id !== account.unique_id) {
      return {
        result: "mismatch",
        link: null,
        linked_unique_id: link.unique_id,
        presented_unique_id: account.unique_id,
      };
    }
    links.tiktok = {
      tiktok_user_id: account.user_id,
      unique_id: account.unique_id,
      nickname: account.nickname,
      verified_by: "agent",
      linked_at: link?.linked_at ?? now(),
      updated_at: now(),
    };
    return { result: "verified", link: links.tiktok, linked_unique_id: null, presented_unique_id: null };
  };
  const noSession = { result: "no_session", link: null, linked_unique_id: null, presented_unique_id: null };

  return {
    chrome: {
      signIn(account) {
        chromeAccount = account;
        if (account !== null && waitingLogin !== null) {
          const done = waitingLogin;
          waitingLogin = null;
          done(verify(account));
        }
      },
    },
    handlers: {
      auth_refresh_session: () => signedIn(),
      auth_change_password: ({ currentPassword, newPassword }) => {
        const state = signedIn();
        if (String(currentPassword ?? "") === "") throw error("COMMON_VALIDATION_FAILED", "common:validation.min");
        if ([...String(newPassword ?? "")].length < 10)
          throw error("COMMON_VALIDATION_FAILED", "common:validation.min");
        if (currentPassword !== kPassword) throw error("AUTH_INVALID_CREDENTIALS");
        return state;
      },
      account_preferences_get: () => {
        signedIn();
        return { language: "es", theme: "dark", is_default: true };
      },
      account_verification_status: () => {
        const state = signedIn();
        return { email: state.email, email_verified: state.email_verified, required: true };
      },
      account_resend_verification: () => {
        const state = signedIn();
        return { sent: !state.email_verified, email: state.email, expires_in: 86400 };
      },
      account_change_email: ({ newEmail, currentPassword }) => {
        const state = signedIn();
        const email = String(newEmail ?? "")
          .trim()
          .toLowerCase();
        if (email === "") throw fieldError("email", "required");
        if ([...email].length > 254) throw fieldError("email", "max", "254");
        const at = email.indexOf("@");
        if (at <= 0 || !email.slice(at + 1).includes(".")) throw fieldError("email", "email");
        checkPassword(currentPassword);
        if (email === "taken@example.com") throw error("ACCOUNT_EMAIL_TAKEN");
        if (email === state.email)
          return { changed: false, email, email_verified: state.email_verified, verification_sent: false };
        session.set({ ...state, email, email_verified: false });
        return { changed: true, email, email_verified: false, verification_sent: true };
      },
      account_delete: ({ currentPassword }) => {
        signedIn();
        checkPassword(currentPassword);
        links.tiktok = null;
        links.roblox = null;
        session.set({ state: "logged_out", reason: "account_deleted" });
        return session.get();
      },
      account_links_get: () => {
        signedIn();
        return { links: { ...links }, manual_account_enabled: true, relink_enabled: true };
      },
      account_tiktok_manual_set: ({ req }) => {
        signedIn();
        const uniqueId = handle(req?.uniqueId);
        const userId = optional(req?.tiktokUserId);
        if (userId !== null && !/^[1-9][0-9]{0,19}$/.test(userId)) {
          throw invalid("account:links.tiktok.manual.tiktok_user_id.invalid");
        }
        const nickname = optional(req?.nickname);
        if (nickname !== null && [...nickname].length > 64)
          throw invalid("account:links.tiktok.manual.nickname.invalid");
        if (links.tiktok !== null && links.tiktok.unique_id !== uniqueId && req?.replace !== true) {
          throw error("LINK_TIKTOK_OWNERSHIP_MISMATCH");
        }
        links.tiktok = {
          tiktok_user_id: userId,
          unique_id: uniqueId,
          nickname: nickname ?? uniqueId,
          verified_by: "manual",
          linked_at: now(),
          updated_at: now(),
        };
        return { result: "linked", ownership: "unverified", tiktok: links.tiktok };
      },
      account_tiktok_link_delete: () => {
        signedIn();
        const removed = links.tiktok;
        links.tiktok = null;
        return { deleted: removed !== null, tiktok_user_id: removed?.tiktok_user_id ?? null };
      },
      account_roblox_lookup: ({ robloxUserId }) => {
        signedIn();
        const id = robloxId(robloxUserId);
        const user = robloxUsers[id];
        if (user === undefined) throw { ...error("ROBLOX_USER_INVALID"), reason: "not_found" };
        return { roblox_user_id: id, ...user };
      },
      account_roblox_link_set: ({ robloxUserId }) => {
        signedIn();
        const id = robloxId(robloxUserId);
        if (robloxUsers[id] === undefined) throw { ...error("ROBLOX_USER_INVALID"), reason: "not_found" };
        links.roblox = { roblox_user_id: id, linked_at: now() };
        return { result: "linked", roblox: links.roblox };
      },
      capture_link_tiktok: () => {
        signedIn();
        if (waitingLogin !== null) throw error("already_running", "agent:capture.errors.already_running");
        if (chromeAccount !== null) return verify(chromeAccount);
        return new Promise((resolve) => {
          waitingLogin = resolve;
        });
      },
      capture_link_tiktok_cancel: () => {
        if (waitingLogin === null) return false;
        const done = waitingLogin;
        waitingLogin = null;
        done(noSession);
        return true;
      },
    },
  };
}

// ui/e2e/fake_cloud.mjs - a stand-in for the cloud on 127.0.0.1 for the agent under test: the
// health probe, the user's flags, the current user and the login of one account, and that
// account's preferences, links (TikTok by hand, Roblox with its lookup), deletion, batch uploads
// (202 "queued"), the agent state (with its ETag and 304), a small store of live profiles
// (versions, 409 on a stale version), one game's rules-editor documents (`kRulesGame`) and the
// control channel's WebSocket, which answers the agent's hello and can be closed and refused. A
// wrong password gets the cloud's 401 error envelope, and so does an account route or a WebSocket
// handshake without a token the login gave out; every other path gets its 404 envelope. The
// requests asked are kept in `requests` ("<method> <path>") for the run's log, and `asked(text)`
// waits for one. With `voice`, it also serves a voice catalogue (GET "/v1/voice/catalog" with its
// ETag and 304) and the catalogue's files under "/m/<name>" (with a "bytes=<from>-" range, as a
// resumed download asks), the path of their CDN addresses, for an agent whose model downloads
// go to this base URL; the files may be paced so that a download takes a while.
import { createServer } from "node:http";
import { randomBytes } from "node:crypto";
import { WebSocketServer } from "ws";

const kMaxBodyBytes = 64 * 1024;
// The pieces a paced voice file is sent in.
const kVoiceSlices = 20;

const errorBody = (code, details = null) => ({ error: { code, details, retry_after_ms: null } });

// The game whose rules-editor documents the cloud keeps, and those documents by path tail.
export const kRulesGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
const kRulesDocuments = {
  "": { game_id: kRulesGame, name: "Carrera de Ranas" },
  "/actions": { items: [{ action_key: "say", name: "Decir", params: [{ name: "text", type: "text" }] }] },
  "/config": {
    config: {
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
      ],
    },
    meta: { config_version: 7 },
    warnings: [],
  },
  "/templates": { items: [] },
};

// The Roblox users the lookup knows.
const kRobloxUsers = { 261: { name: "shedletsky", display_name: "Shedletsky", also_place: false } };

// An access token shaped as the cloud's: "<header>.<payload>.<signature>", base64url.
function accessToken(sessionId) {
  const part = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");
  return `${part({ alg: "none" })}.${part({ sid: sessionId })}.${randomBytes(16).toString("base64url")}`;
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    request.on("data", (chunk) => {
      size += chunk.length;
      if (size > kMaxBodyBytes) {
        reject(new Error("request body too large"));
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on("end", () => resolve(Buffer.concat(chunks).toString("utf8")));
    request.on("error", reject);
  });
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

// The agent state the cloud holds for the account.
const kAgentState = {
  state_version: "s1",
  server_time: "2026-12-17T10:00:00Z",
  flags: { live_actions: true, overlays: true },
  update_policy: { min_supported_version: "0.1.0", latest_version: null },
  games: { version: "g1", count: 0 },
};

const kServerHello = {
  v: 1,
  type: "hello",
  id: "srv-hello",
  data: { server_time: "2026-12-17T10:00:00Z", config_versions: {}, roblox_sessions: [] },
};

// The account's live profiles: a PUT at the stored version (0 for a new id) stores the next one,
// another version gets 409 with the server's; a DELETE at the stored version removes it.
function profileStore(seed) {
  const profiles = new Map(seed.map((p) => [p.profile_id, structuredClone(p)]));
  const prefix = "/v1/live-profiles/";
  const conflict = (current) => [
    409,
    errorBody("LIVE_PROFILE_VERSION_CONFLICT", { server_version: current, deleted: false }),
  ];
  const answer = (method, path, query, body) => {
    if (path === "/v1/live-profiles" && method === "GET") {
      const items = [...profiles.values()].map((p) => ({
        profile_id: p.profile_id,
        profile_version: p.profile_version,
      }));
      return [200, { items }];
    }
    if (!path.startsWith(prefix)) return null;
    const id = decodeURIComponent(path.slice(prefix.length));
    const found = profiles.get(id);
    if (method === "GET") return found ? [200, { profile: found }] : [404, errorBody("LIVE_PROFILE_NOT_FOUND")];
    if (method === "PUT") {
      const current = found?.profile_version ?? 0;
      if (body?.expected_version !== current) return conflict(current);
      const stored = { ...body.profile, profile_id: id, profile_version: current + 1 };
      profiles.set(id, stored);
      return [200, { profile: stored }];
    }
    if (method === "DELETE") {
      if (!found) return [404, errorBody("LIVE_PROFILE_NOT_FOUND")];
      if (query.get("expected_version") !== String(found.profile_version)) return conflict(found.profile_version);
      profiles.delete(id);
      return [204, null];
    }
    return null;
  };
  return { profiles, answer };
}

// A voice file by name, whole or from the start of a "bytes=<from>-" range.
function voiceFile(files, name, range) {
  const data = files.get(name);
  if (data === undefined) return [404, errorBody("COMMON_NOT_FOUND")];
  const from = /^bytes=(\d+)-$/.exec(range ?? "");
  if (from === null) return [200, data, { "Content-Type": "application/octet-stream" }];
  const start = Number(from[1]);
  if (start >= data.length) return [416, null, { "Content-Range": `bytes */${data.length}` }];
  return [
    206,
    data.subarray(start),
    { "Content-Type": "application/octet-stream", "Content-Range": `bytes ${start}-${data.length - 1}/${data.length}` },
  ];
}

// `account`: { email, password, userId }; `liveProfiles`: the profile documents the cloud holds;
// `voice`: { catalog: the catalogue document, files: Map of file name to bytes, spreadMs: how long
// the sending of each file is spread over (0 or absent: at once) }.
export async function startFakeCloud(account, { liveProfiles = [], voice = null } = {}) {
  const requests = [];
  const waiting = [];
  const record = (text) => {
    requests.push(text);
    for (const wait of waiting.filter((w) => w.text === text)) {
      waiting.splice(waiting.indexOf(wait), 1);
      wait.resolve();
    }
  };
  const asked = (text) =>
    requests.includes(text) ? Promise.resolve() : new Promise((resolve) => waiting.push({ text, resolve }));
  const store = profileStore(liveProfiles);
  // The account routes answer only a bearer token that a login gave out.
  const tokens = new Set();
  const issue = (token) => {
    tokens.add(token);
    return token;
  };
  const authorized = (request) => tokens.has(String(request.headers.authorization ?? "").replace(/^Bearer /, ""));
  const login = (body) => {
    const email = typeof body?.email === "string" ? body.email.trim().toLowerCase() : "";
    if (email !== account.email || body?.password !== account.password) {
      return [401, errorBody("AUTH_INVALID_CREDENTIALS")];
    }
    return [
      200,
      {
        access_token: issue(accessToken(`s-${randomBytes(4).toString("hex")}`)),
        refresh_token: `r-${randomBytes(16).toString("hex")}`,
        expires_in: 900,
        refresh_expires_in: 2592000,
        must_change_password: false,
        user: { user_id: account.userId, email: account.email, email_verified: true, roles: ["streamer"] },
      },
    ];
  };
  const links = { tiktok: null, roblox: null };
  const now = () => new Date().toISOString();
  const accountRoutes = {
    "GET /v1/account/preferences": () => [200, { language: "es", theme: "dark", is_default: true }],
    "GET /v1/account/links": () => [200, links],
    "POST /v1/account/links/tiktok/manual": (body) => {
      links.tiktok = {
        tiktok_user_id: body?.tiktok_user_id ?? null,
        unique_id: String(body?.unique_id ?? ""),
        nickname: body?.nickname ?? String(body?.unique_id ?? ""),
        verified_by: "manual",
        linked_at: now(),
        updated_at: now(),
      };
      return [200, { result: "linked", ownership: "unverified", tiktok: links.tiktok }];
    },
    "DELETE /v1/account/links/tiktok": () => {
      const removed = links.tiktok;
      links.tiktok = null;
      return [200, { deleted: removed !== null, tiktok_user_id: removed?.tiktok_user_id ?? null }];
    },
    "GET /v1/account/links/roblox/lookup": (_body, query) => {
      const id = query.get("roblox_user_id") ?? "";
      const user = kRobloxUsers[id];
      if (user === undefined) return [422, errorBody("ROBLOX_USER_INVALID", { reason: "not_found" })];
      return [200, { roblox_user_id: id, ...user }];
    },
    "PUT /v1/account/links/roblox": (body) => {
      const id = String(body?.roblox_user_id ?? "");
      if (kRobloxUsers[id] === undefined) return [422, errorBody("ROBLOX_USER_INVALID", { reason: "not_found" })];
      links.roblox = { roblox_user_id: id, linked_at: now() };
      return [200, { result: "linked", roblox: links.roblox }];
    },
    "POST /v1/ingest/batches": () => [202, { status: "queued" }],
    "GET /v1/gifts": () => [200, { catalog_version: "1", items: [{ gift_id: 5655, name: "Rosa" }], user_region: null }],
    "DELETE /v1/account": (body) => {
      if (body?.current_password !== account.password) return [401, errorBody("AUTH_INVALID_CREDENTIALS")];
      links.tiktok = null;
      links.roblox = null;
      return [200, { deleted: true }];
    },
  };
  const agentState = (request) => {
    const etag = `"${kAgentState.state_version}"`;
    if (request.headers["if-none-match"] === etag) return [304, null, { ETag: etag }];
    return [200, kAgentState, { ETag: etag }];
  };
  const voiceCatalogAnswer = (request) => {
    const etag = `"${voice.catalog.catalog_version}"`;
    if (request.headers["if-none-match"] === etag) return [304, null, { ETag: etag }];
    return [200, voice.catalog, { ETag: etag }];
  };
  const server = createServer(async (request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const path = url.pathname;
    record(`${request.method} ${path}`);
    if (voice !== null && request.method === "GET" && path.startsWith("/m/")) {
      const [status, data, headers] = voiceFile(voice.files, decodeURIComponent(path.slice(3)), request.headers.range);
      const bytes = data === null ? Buffer.alloc(0) : data;
      response.writeHead(status, { ...headers, "Content-Length": bytes.length });
      // Paced over `spreadMs`, so a download lasts long enough for its progress to be seen.
      const slices = voice.spreadMs > 0 ? kVoiceSlices : 1;
      for (let slice = 0; slice < slices; slice += 1) {
        if (slice > 0) await new Promise((done) => setTimeout(done, voice.spreadMs / slices));
        response.write(bytes.subarray(Math.floor((bytes.length * slice) / slices), Math.floor((bytes.length * (slice + 1)) / slices)));
      }
      response.end();
      return;
    }
    let answer = [404, errorBody("COMMON_NOT_FOUND")];
    try {
      const body = await readBody(request);
      const game = path.startsWith(`/v1/games/${kRulesGame}`) ? path.slice(`/v1/games/${kRulesGame}`.length) : null;
      const rulesDocument = request.method === "GET" && game !== null ? kRulesDocuments[game] : undefined;
      const route =
        rulesDocument !== undefined ? () => [200, rulesDocument] : accountRoutes[`${request.method} ${path}`];
      if (request.method === "GET" && path === "/healthz") answer = [200, { status: "ok" }];
      else if (request.method === "GET" && path === "/v1/flags/me")
        answer = [200, { flags: { tiktok_manual_account: true } }];
      else if (request.method === "GET" && path === "/v1/auth/me")
        answer = [200, { user_id: account.userId, email: account.email, email_verified: true, roles: ["streamer"] }];
      else if (request.method === "POST" && path === "/v1/auth/login") answer = login(parseJson(body));
      else if (voice !== null && request.method === "GET" && path === "/v1/voice/catalog")
        answer = authorized(request) ? voiceCatalogAnswer(request) : [401, errorBody("AUTH_TOKEN_INVALID")];
      else if (route !== undefined && !authorized(request)) answer = [401, errorBody("AUTH_TOKEN_INVALID")];
      else if (route !== undefined) answer = route(parseJson(body), url.searchParams);
      else if (path === "/v1/agent/state" || path.startsWith("/v1/live-profiles")) {
        const own =
          path === "/v1/agent/state" && request.method === "GET"
            ? agentState(request)
            : store.answer(request.method, path, url.searchParams, parseJson(body));
        if (own !== null) answer = authorized(request) ? own : [401, errorBody("AUTH_TOKEN_INVALID")];
      }
    } catch {
      answer = [400, errorBody("COMMON_VALIDATION_FAILED")];
    }
    const text = answer[1] === null ? "" : JSON.stringify(answer[1]);
    const headers = { ...(answer[2] ?? {}), "Content-Length": Buffer.byteLength(text) };
    if (text !== "") headers["Content-Type"] = "application/json";
    response.writeHead(answer[0], headers).end(text);
  });

  // The control channel: each connection's received messages and how it closed.
  const control = { connections: [], refusing: false };
  const sockets = new WebSocketServer({ noServer: true });
  server.on("upgrade", (request, socket, head) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    record(`UPGRADE ${path}`);
    const refuse = (status) => {
      socket.end(`HTTP/1.1 ${status} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`);
    };
    if (path !== "/v1/agent/control") return refuse(404);
    if (!authorized(request)) return refuse(401);
    if (control.refusing) return refuse(503);
    sockets.handleUpgrade(request, socket, head, (ws) => {
      const connection = { messages: [], closed: null, ws };
      control.connections.push(connection);
      ws.on("message", (data) => {
        const message = parseJson(String(data));
        connection.messages.push(message?.type ?? "?");
        record(`WS ${message?.type ?? "?"}`);
        if (message?.type === "hello") ws.send(JSON.stringify(kServerHello));
      });
      ws.on("close", (code, reason) => {
        connection.closed = { code, reason: String(reason) };
        record(`WS closed ${code}`);
      });
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    asked,
    profiles: store.profiles,
    control,
    // Closes every open channel with `code` and, from now on, refuses the handshake with 503.
    closeAndRefuse(code = 1011) {
      control.refusing = true;
      for (const connection of control.connections) if (connection.closed === null) connection.ws.close(code);
    },
    close: () =>
      new Promise((resolve) => {
        for (const ws of sockets.clients) ws.terminate();
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

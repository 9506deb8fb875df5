// ui/e2e/fake_cloud.mjs - a stand-in for the cloud on 127.0.0.1 for the agent under test: the
// health probe, the user's flags, the current user and the login of one account, and that
// account's preferences, links (TikTok by hand, Roblox with its lookup), deletion and batch
// uploads (202 "queued"), and one game's rules-editor documents (`kRulesGame`). A wrong
// password gets the cloud's 401 error envelope, and so does an account route without a token the
// login gave out; every other path gets its 404 envelope. The paths asked are kept in `requests`
// for the run's log.
import { createServer } from "node:http";
import { randomBytes } from "node:crypto";

const kMaxBodyBytes = 64 * 1024;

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

// `account`: { email, password, userId }.
export async function startFakeCloud(account) {
  const requests = [];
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
  const server = createServer(async (request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    const path = url.pathname;
    requests.push(`${request.method} ${path}`);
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
      else if (route !== undefined && !authorized(request)) answer = [401, errorBody("AUTH_TOKEN_INVALID")];
      else if (route !== undefined) answer = route(parseJson(body), url.searchParams);
    } catch {
      answer = [400, errorBody("COMMON_VALIDATION_FAILED")];
    }
    const text = JSON.stringify(answer[1]);
    response
      .writeHead(answer[0], { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) })
      .end(text);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections();
        server.close(resolve);
      }),
  };
}

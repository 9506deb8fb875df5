// ui/e2e/fake_cloud.mjs - a stand-in for the cloud on 127.0.0.1 for the agent under test: the
// health probe, the user's flags, the current user and the login of one account. A wrong password
// gets the cloud's 401 error envelope; every other path gets its 404 envelope. The paths asked are
// kept in `requests` for the run's log.
import { createServer } from "node:http";
import { randomBytes } from "node:crypto";

const kMaxBodyBytes = 64 * 1024;

const errorBody = (code) => ({ error: { code, details: null, retry_after_ms: null } });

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
  const login = (body) => {
    const email = typeof body?.email === "string" ? body.email.trim().toLowerCase() : "";
    if (email !== account.email || body?.password !== account.password) {
      return [401, errorBody("AUTH_INVALID_CREDENTIALS")];
    }
    return [
      200,
      {
        access_token: accessToken(`s-${randomBytes(4).toString("hex")}`),
        refresh_token: `r-${randomBytes(16).toString("hex")}`,
        expires_in: 900,
        refresh_expires_in: 2592000,
        must_change_password: false,
        user: { user_id: account.userId, email: account.email, email_verified: true, roles: ["streamer"] },
      },
    ];
  };
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    requests.push(`${request.method} ${path}`);
    let answer = [404, errorBody("COMMON_NOT_FOUND")];
    try {
      const body = await readBody(request);
      if (request.method === "GET" && path === "/healthz") answer = [200, { status: "ok" }];
      else if (request.method === "GET" && path === "/v1/flags/me") answer = [200, { flags: {} }];
      else if (request.method === "GET" && path === "/v1/auth/me")
        answer = [200, { user_id: account.userId, email: account.email, email_verified: true, roles: ["streamer"] }];
      else if (request.method === "POST" && path === "/v1/auth/login") answer = login(parseJson(body));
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

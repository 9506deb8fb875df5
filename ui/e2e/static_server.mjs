// ui/e2e/static_server.mjs - serves ui/dist on 127.0.0.1 the way the desktop shell serves its
// assets: an unknown path gets the start page, and HTML answers carry the content-security policy.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, sep } from "node:path";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

// "'sha256-<base64>'" of each inline script of the start page that runs its text (no "src", a
// JavaScript or module type), as the agent's build computes them: no other inline script runs.
function inlineScriptHashes(html) {
  const hashes = [];
  for (const [, attributes, text] of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    const type = /\btype\s*=\s*["']?([^"'\s>]*)/i.exec(attributes)?.[1].toLowerCase() ?? "";
    if (/\bsrc\s*=/i.test(attributes) || !["", "module", "text/javascript"].includes(type)) {
      continue;
    }
    const digest = createHash("sha256").update(text.replace(/\r\n?/g, "\n"), "utf8").digest("base64");
    hashes.push(`'sha256-${digest}'`);
  }
  return hashes;
}

// `imageOrigins`: further img-src origins, as the agent's own policy names a loopback cloud's.
function policyFor(startPage, imageOrigins) {
  return [
    "default-src 'self'",
    ["script-src 'self'", ...inlineScriptHashes(startPage), "'wasm-unsafe-eval'"].join(" "),
    "style-src 'self' 'unsafe-inline'",
    ["img-src 'self' data:", ...imageOrigins].join(" "),
    "font-src 'self'",
    // The test bridge is a loopback WebSocket; the window itself reaches the back end over IPC.
    "connect-src 'self' ipc: http://ipc.localhost ws://127.0.0.1:*",
    "frame-src http://127.0.0.1:*",
  ].join("; ");
}

async function readAsset(root, path) {
  const relative = normalize(decodeURIComponent(path)).replace(/^([/\\])+/, "");
  const file = join(root, relative);
  if (!file.startsWith(root + sep) && file !== root) {
    return null;
  }
  for (const candidate of [file, `${file}.html`, join(file, "index.html")]) {
    try {
      return { body: await readFile(candidate), type: kTypes[extname(candidate)] ?? "application/octet-stream" };
    } catch {
      // try the next form of the path
    }
  }
  return null;
}

export async function startStaticServer(root, { imageOrigins = [] } = {}) {
  const policy = policyFor(await readFile(join(root, "index.html"), "utf8"), imageOrigins);
  const server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const asset = (path === "/" ? null : await readAsset(root, path)) ?? (await readAsset(root, "index.html"));
    if (asset === null) {
      response.writeHead(404).end();
      return;
    }
    const headers = { "Content-Type": asset.type, "Content-Length": asset.body.length };
    if (asset.type.startsWith("text/html")) {
      headers["Content-Security-Policy"] = policy;
    }
    response.writeHead(200, headers).end(asset.body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

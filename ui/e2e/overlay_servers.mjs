// ui/e2e/overlay_servers.mjs - the servers of the overlay page checks: a local API on 127.0.0.1
// (qv_local_api_overlay_server) driven over its standard input, and a stand-in of the overlay CDN,
// an https server on a second loopback port (self-signed certificate) serving the page files
// (the web folder, with the manifest and pictures of the build's generated folder)
// under "/pkg/<version>/" and a hosted page that imports overlay.js from there.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { createInterface } from "node:readline";

const kTypes = {
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".html": "text/html; charset=utf-8",
  ".webp": "image/webp",
  ".woff2": "font/woff2",
};

export function startOverlayApi(program, webFolder, generated, cdnHost) {
  const child = spawn(program, [webFolder, generated, cdnHost], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  let resolvePort;
  const port = new Promise((resolve, reject) => {
    resolvePort = resolve;
    child.on("exit", (code) => reject(new Error(`overlay server exited with ${code}`)));
  });
  lines.on("line", (line) => {
    const match = /^port (\d+)$/.exec(line);
    if (match) resolvePort(Number(match[1]));
    else if (line === "ok") waiting.shift()?.();
  });
  // Sends one command and resolves once the server has applied it.
  const send = (command) =>
    new Promise((resolve) => {
      waiting.push(resolve);
      child.stdin.write(`${JSON.stringify(command)}\n`);
    });
  return { child, port, send, stop: () => child.stdin.end() };
}

export async function startOverlayCdn(webFolder, generated, version) {
  const dir = mkdtempSync(join(tmpdir(), "qv-overlay-cdn-"));
  const key = join(dir, "key.pem");
  const cert = join(dir, "cert.pem");
  execFileSync(
    "openssl",
    [
      "req",
      "-x509",
      "-newkey",
      "rsa:2048",
      "-nodes",
      "-keyout",
      key,
      "-out",
      cert,
      "-days",
      "1",
      "-subj",
      "/CN=127.0.0.1",
      "-addext",
      "subjectAltName=IP:127.0.0.1",
    ],
    { stdio: "ignore" },
  );
  const requests = [];
  let hostedPage = "";
  const server = createServer({ key: readFileSync(key), cert: readFileSync(cert) }, (request, response) => {
    const path = new URL(request.url, "https://127.0.0.1").pathname;
    requests.push(path);
    const prefix = `/pkg/${version}/`;
    if (path === "/hosted.html") {
      response.writeHead(200, { "content-type": kTypes[".html"], "cache-control": "no-cache" });
      response.end(hostedPage);
      return;
    }
    if (!path.startsWith(prefix)) {
      response.writeHead(404).end();
      return;
    }
    const rest = normalize(path.slice(prefix.length));
    const file = rest === "manifest.json" || rest.startsWith("img/") ? join(generated, rest) : join(webFolder, rest);
    if (rest.startsWith("..") || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "content-type": kTypes[extname(file)] ?? "application/octet-stream",
      "cache-control": "no-cache",
    });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;
  return {
    port,
    origin: `https://127.0.0.1:${port}`,
    requests,
    host(apiBase, id) {
      const config = JSON.stringify({ base: apiBase, id, remote: true });
      hostedPage = `<!doctype html><html lang="es"><head><meta charset="utf-8"><title>Quorvane</title><link rel="icon" href="data:,"><style>html,body{margin:0;background:transparent;overflow:hidden}</style><script>window.QVN_OVERLAY=${config};</script><script type="module" src="/pkg/${version}/overlay.js"></script></head><body></body></html>`;
    },
    close: () => server.close(),
  };
}

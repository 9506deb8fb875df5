// ui/e2e/fake_test_bridge.mjs - a stand-in for the agent's test bridge: a WebSocket on 127.0.0.1
// that accepts only the handshake carrying "Authorization: Bearer <token>" and speaks the page's
// messages (invoke in; reply and event out) over the shared fake back end.
import { readFile } from "node:fs/promises";
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { WebSocketServer } from "ws";

export async function startFakeTestBridge(e2eDir) {
  const source = await readFile(join(e2eDir, "fake_backend.js"), "utf8");
  const qvFakeBackend = new Function(`${source}\nreturn qvFakeBackend;`)();
  const token = randomBytes(32).toString("hex");
  const sockets = new Set();
  const backend = qvFakeBackend((event, payload) => {
    for (const socket of sockets) socket.send(JSON.stringify({ kind: "event", event, payload }));
  });
  const server = new WebSocketServer({
    host: "127.0.0.1",
    port: 0,
    verifyClient: (info) => info.req.headers.authorization === `Bearer ${token}`,
  });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    socket.on("message", (data) => {
      const message = JSON.parse(String(data));
      if (message.kind !== "invoke") return;
      // A command may answer later (the Chrome link waits for a sign-in).
      Promise.resolve()
        .then(() => backend.invoke(message.cmd, message.args ?? {}))
        .then(
          (result) => socket.send(JSON.stringify({ kind: "reply", id: message.id, ok: true, result: result ?? null })),
          (error) => socket.send(JSON.stringify({ kind: "reply", id: message.id, ok: false, error })),
        );
    });
  });
  await new Promise((resolve) => server.once("listening", resolve));
  return {
    url: `ws://127.0.0.1:${server.address().port}/`,
    token,
    emit: (event, payload) => {
      for (const socket of sockets) socket.send(JSON.stringify({ kind: "event", event, payload }));
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

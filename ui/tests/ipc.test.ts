import { afterEach, describe, expect, it } from "vitest";
import type { IncomingMessage } from "node:http";
import { type AddressInfo } from "node:net";
import { WebSocket as WsClient, WebSocketServer, type WebSocket as ServerSocket } from "ws";
import { createIpc, toCommandError } from "../src/shared/ipc";
import { isLoopbackSocketUrl, selectBridge } from "../src/shared/ipc_select";
import { kClosedCode, socketBridge } from "../src/shared/ipc_socket";
import { commandError, FakeBridge } from "./fake_bridge";

describe("toCommandError", () => {
  it.each([
    [
      "a command error keeps its fields",
      commandError("AUTH_INVALID_CREDENTIALS", "errors:AUTH_INVALID_CREDENTIALS", {
        retry_after_ms: 3000,
        reason: "x",
      }),
      {
        code: "AUTH_INVALID_CREDENTIALS",
        i18n_key: "errors:AUTH_INVALID_CREDENTIALS",
        retry_after_ms: 3000,
        reason: "x",
      },
    ],
    [
      "field details are kept",
      commandError("COMMON_VALIDATION_FAILED", "errors:COMMON_VALIDATION_FAILED", {
        fields: [{ field: "email", rule: "required", param: "" }],
      }),
      {
        code: "COMMON_VALIDATION_FAILED",
        i18n_key: "errors:COMMON_VALIDATION_FAILED",
        retry_after_ms: null,
        fields: [{ field: "email", rule: "required", param: "" }],
      },
    ],
    [
      "an empty field list is left out",
      commandError("COMMON_VALIDATION_FAILED", "errors:COMMON_VALIDATION_FAILED", { fields: [] }),
      { code: "COMMON_VALIDATION_FAILED", i18n_key: "errors:COMMON_VALIDATION_FAILED", retry_after_ms: null },
    ],
    [
      "a shell rejection keeps its code with the internal text",
      { code: "SHELL_INVALID_MESSAGE", message: "bad" },
      { code: "SHELL_INVALID_MESSAGE", i18n_key: "errors:COMMON_INTERNAL", retry_after_ms: null },
    ],
    [
      "an exception is internal",
      new Error("boom"),
      { code: "COMMON_INTERNAL", i18n_key: "errors:COMMON_INTERNAL", retry_after_ms: null },
    ],
    [
      "a string is internal",
      "boom",
      { code: "COMMON_INTERNAL", i18n_key: "errors:COMMON_INTERNAL", retry_after_ms: null },
    ],
  ])("%s", (_name, raw, expected) => {
    expect(toCommandError(raw)).toEqual(expected);
  });

  it("createIpc rejects with the normalised error and passes results and payloads through", async () => {
    const bridge = new FakeBridge()
      .on("ok", (args) => ({ echo: args }))
      .on("bad", () => {
        throw new Error("x");
      });
    const ipc = createIpc(bridge);
    await expect(ipc.invoke("ok", { a: 1 })).resolves.toEqual({ echo: { a: 1 } });
    await expect(ipc.invoke("bad")).rejects.toEqual({
      code: "COMMON_INTERNAL",
      i18n_key: "errors:COMMON_INTERNAL",
      retry_after_ms: null,
    });
    expect(bridge.calls[1]).toEqual({ cmd: "bad", args: {} });
    const seen: unknown[] = [];
    const stop = await ipc.listen("session:changed", (payload) => seen.push(payload));
    bridge.emit("session:changed", { state: "logged_out", reason: null });
    stop();
    bridge.emit("session:changed", { state: "x" });
    expect(seen).toEqual([{ state: "logged_out", reason: null }]);
  });
});

describe("socket bridge over a real loopback WebSocket", () => {
  let server: WebSocketServer | null = null;
  afterEach(() => {
    server?.close();
    server = null;
  });

  // The page's side uses a real WebSocket client; jsdom's own does not run under the test runner.
  const open = (url: string) =>
    new WsClient(url, { headers: { Authorization: "Bearer ab12" } }) as unknown as WebSocket;

  async function start(onMessage: (socket: ServerSocket, message: Record<string, unknown>) => void) {
    server = new WebSocketServer({
      host: "127.0.0.1",
      port: 0,
      // The agent's test bridge refuses a handshake without its token.
      verifyClient: (info: { req: IncomingMessage }) => info.req.headers.authorization === "Bearer ab12",
    });
    const sockets: ServerSocket[] = [];
    server.on("connection", (socket) => {
      sockets.push(socket);
      socket.on("message", (data) => onMessage(socket, JSON.parse(String(data)) as Record<string, unknown>));
    });
    await new Promise<void>((resolve) => server!.once("listening", () => resolve()));
    const port = (server.address() as AddressInfo).port;
    return { url: `ws://127.0.0.1:${port}/`, sockets };
  }

  it("sends invokes queued before the socket opens, answers replies and delivers events", async () => {
    const { url, sockets } = await start((socket, message) => {
      if (message.cmd === "fail") {
        socket.send(
          JSON.stringify({ kind: "reply", id: message.id, ok: false, error: commandError("AUTH_TOKEN_INVALID") }),
        );
        return;
      }
      socket.send(
        JSON.stringify({ kind: "reply", id: message.id, ok: true, result: { cmd: message.cmd, args: message.args } }),
      );
    });
    const ipc = createIpc(socketBridge(url, open));
    const first = ipc.invoke("auth_session");
    const second = ipc.invoke("settings_set_autostart", { enabled: true });
    await expect(first).resolves.toEqual({ cmd: "auth_session", args: {} });
    await expect(second).resolves.toEqual({ cmd: "settings_set_autostart", args: { enabled: true } });
    await expect(ipc.invoke("fail")).rejects.toMatchObject({ code: "AUTH_TOKEN_INVALID" });

    const events: unknown[] = [];
    const got = new Promise<void>((resolve) => {
      void ipc.listen("problems:changed", (payload) => {
        events.push(payload);
        resolve();
      });
    });
    sockets[0]!.send(JSON.stringify({ kind: "event", event: "other", payload: 1 }));
    sockets[0]!.send("not json");
    sockets[0]!.send(JSON.stringify({ kind: "event", event: "problems:changed", payload: { problems: [] } }));
    await got;
    expect(events).toEqual([{ problems: [] }]);
  });

  it("fails waiting and later calls once the socket closes", async () => {
    const { url } = await start((socket) => socket.close());
    const ipc = createIpc(socketBridge(url, open));
    await expect(ipc.invoke("auth_session")).rejects.toMatchObject({ code: kClosedCode });
    await expect(ipc.invoke("auth_session")).rejects.toMatchObject({
      code: kClosedCode,
      i18n_key: "errors:COMMON_INTERNAL",
    });
  });
});

describe("selectBridge", () => {
  const fakeWindow = (extra: Record<string, unknown>, search = "") =>
    ({ location: { search }, ...extra }) as unknown as Window;

  it("prefers the desktop window's qvShell", async () => {
    const shell = { invoke: async (cmd: string) => `shell:${cmd}`, listen: async () => () => {} };
    const bridge = selectBridge(fakeWindow({ qvShell: shell, __qvTestBridge: { url: "ws://127.0.0.1:1/" } }));
    await expect(bridge!.invoke("app_info", {})).resolves.toBe("shell:app_info");
  });

  it.each([
    ["an injected config", { __qvTestBridge: { url: "ws://127.0.0.1:4100/" } }, "", "ws://127.0.0.1:4100/"],
    ["the query parameter", {}, "?qvBridge=ws%3A%2F%2F127.0.0.1%3A4200%2F", "ws://127.0.0.1:4200/"],
    ["a localhost URL", {}, "?qvBridge=ws://localhost:4300/", "ws://localhost:4300/"],
  ])("opens the test bridge from %s", (_name, extra, search, url) => {
    const opened: string[] = [];
    const open = (u: string) => {
      opened.push(u);
      return new EventTarget() as unknown as WebSocket;
    };
    expect(selectBridge(fakeWindow(extra, search), open)).not.toBeNull();
    expect(opened).toEqual([url]);
  });

  it.each(["ws://example.com:4000/", "wss://127.0.0.1:4000/", "http://127.0.0.1:4000/", "not a url"])(
    "refuses %s as the bridge",
    (url) => {
      expect(isLoopbackSocketUrl(url)).toBe(false);
      expect(
        selectBridge(fakeWindow({ __qvTestBridge: { url } }), () => {
          throw new Error("must not open");
        }),
      ).toBeNull();
    },
  );

  it("has no bridge without shell or config", () => {
    expect(selectBridge(fakeWindow({}))).toBeNull();
  });
});

// ui/src/shared/ipc_socket.ts - the bridge in a test browser: the agent's test bridge WebSocket.
//
// The page speaks the same JSON messages as inside the window: it sends
// {"kind":"invoke","id","cmd","args"} and receives {"kind":"reply","id","ok","result"|"error"}
// and {"kind":"event","event","payload"}. Calls made before the socket opens wait for it; once it
// closes, waiting and later calls fail with "SHELL_BRIDGE_CLOSED". The bridge's token is not the
// page's business: the test harness sends it as the handshake's "Authorization: Bearer" header
// (Playwright's extraHTTPHeaders reach WebSocket handshakes too).
import type { Bridge, BridgeEvent } from "./ipc";

export const kClosedCode = "SHELL_BRIDGE_CLOSED";

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

export type SocketFactory = (url: string) => WebSocket;

export function socketBridge(url: string, open: SocketFactory = (u) => new WebSocket(u)): Bridge {
  const socket = open(url);
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<(message: BridgeEvent) => void>>();
  const queued: string[] = [];
  let nextId = 1;
  let closed = false;

  const closedError = () => ({ code: kClosedCode, message: "test bridge closed" });

  socket.addEventListener("open", () => {
    for (const text of queued.splice(0)) {
      socket.send(text);
    }
  });
  socket.addEventListener("close", () => {
    closed = true;
    queued.length = 0;
    for (const waiter of pending.values()) {
      waiter.reject(closedError());
    }
    pending.clear();
  });
  socket.addEventListener("message", (event: MessageEvent) => {
    let message: Record<string, unknown>;
    try {
      message = JSON.parse(String(event.data)) as Record<string, unknown>;
    } catch {
      return;
    }
    if (message.kind === "reply" && typeof message.id === "number") {
      const waiter = pending.get(message.id);
      if (waiter === undefined) {
        return;
      }
      pending.delete(message.id);
      if (message.ok === true) {
        waiter.resolve(message.result);
      } else {
        waiter.reject(message.error);
      }
      return;
    }
    if (message.kind === "event" && typeof message.event === "string") {
      const callbacks = listeners.get(message.event);
      for (const callback of [...(callbacks ?? [])]) {
        try {
          callback({ event: message.event, payload: message.payload });
        } catch (error) {
          console.error(error);
        }
      }
    }
  });

  const send = (message: unknown) => {
    const text = JSON.stringify(message);
    if (socket.readyState === socket.OPEN) {
      socket.send(text);
    } else {
      queued.push(text);
    }
  };

  return {
    invoke(cmd, args) {
      if (closed) {
        return Promise.reject(closedError());
      }
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        send({ kind: "invoke", id, cmd, args });
      });
    },
    listen(event, callback) {
      let callbacks = listeners.get(event);
      if (callbacks === undefined) {
        callbacks = new Set();
        listeners.set(event, callbacks);
      }
      const entry = (message: BridgeEvent) => callback(message);
      callbacks.add(entry);
      return Promise.resolve(() => {
        callbacks.delete(entry);
      });
    },
  };
}

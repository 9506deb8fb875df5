// ui/src/shared/ipc_select.ts - picks the page's bridge.
//
// Inside the desktop window the shell injects `window.qvShell`, which always wins. A test browser
// names the agent's test bridge either with `window.__qvTestBridge = {url}` set before the page's
// scripts run, or with the query parameter "qvBridge" (the ws:// URL). Only a loopback address is
// accepted as the bridge. Without any of them the page has no back end.
import type { Bridge } from "./ipc";
import { shellBridge } from "./ipc_shell";
import { type SocketFactory, socketBridge } from "./ipc_socket";

export interface TestBridgeConfig {
  url: string;
}

declare global {
  interface Window {
    __qvTestBridge?: TestBridgeConfig;
  }
}

const kLoopbackHosts = new Set(["127.0.0.1", "[::1]", "localhost"]);

export function isLoopbackSocketUrl(text: string): boolean {
  try {
    const url = new URL(text);
    return url.protocol === "ws:" && kLoopbackHosts.has(url.hostname);
  } catch {
    return false;
  }
}

export function testBridgeConfig(win: Window): TestBridgeConfig | null {
  const injected = win.__qvTestBridge;
  if (injected !== undefined && typeof injected.url === "string") {
    return injected;
  }
  const query = new URLSearchParams(win.location.search);
  const url = query.get("qvBridge");
  return url === null ? null : { url };
}

export function selectBridge(win: Window, open?: SocketFactory): Bridge | null {
  if (win.qvShell !== undefined) {
    return shellBridge(win.qvShell);
  }
  const config = testBridgeConfig(win);
  if (config === null || !isLoopbackSocketUrl(config.url)) {
    return null;
  }
  return socketBridge(config.url, open);
}

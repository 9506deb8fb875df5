// ui/src/shared/ipc_shell.ts - the bridge inside the desktop window: its `window.qvShell`.
import type { Bridge, BridgeEvent } from "./ipc";

export interface QvShell {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (message: BridgeEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    qvShell?: QvShell;
  }
}

export function shellBridge(shell: QvShell): Bridge {
  return {
    invoke: (cmd, args) => shell.invoke(cmd, args),
    listen: (event, callback) => shell.listen(event, callback),
  };
}

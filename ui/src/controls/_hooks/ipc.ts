// ui/src/controls/_hooks/ipc.ts - the game controls' commands, typed.
import type { Ipc } from "../../shared/ipc";

export interface ControlsIpc {
  open(gameId: string): Promise<unknown>;
  save(gameId: string, values: Record<string, unknown>): Promise<unknown>;
}

export function controlsIpc(ipc: Ipc): ControlsIpc {
  return {
    open: (gameId) => ipc.invoke("controls_open", { gameId }),
    save: (gameId, values) => ipc.invoke("controls_save", { gameId, values }),
  };
}

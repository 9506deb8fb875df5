// ui/src/shared/open_kit.ts - opening what an installed kit put on the computer: a web kit's page
// from the agent's local API (`kits_open_game` {gameId}) and a kit's folder in the file browser
// (`kits_open_folder` {gameId}). Null when it opened, else the failure.
import { type CommandError, type Ipc, toCommandError } from "./ipc";

async function attempt(run: () => Promise<unknown>): Promise<CommandError | null> {
  try {
    await run();
    return null;
  } catch (raw) {
    return toCommandError(raw);
  }
}

export function openKitGame(ipc: Ipc, gameId: string): Promise<CommandError | null> {
  return attempt(() => ipc.invoke<unknown>("kits_open_game", { gameId }));
}

export function openKitFolder(ipc: Ipc, gameId: string): Promise<CommandError | null> {
  return attempt(() => ipc.invoke<unknown>("kits_open_folder", { gameId }));
}

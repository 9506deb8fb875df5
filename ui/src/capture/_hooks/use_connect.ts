// ui/src/capture/_hooks/use_connect.ts - starting and stopping a capture session and opening the
// TikTok login: `capture_start`, `capture_stop`, `capture_open_login`, and `capture_status` after
// a login to show what the browser now holds.
//
// Start and login refusals are the plain {"code", "checked"} object; they are shown with the
// capture text of their code, and "checked" lists the Chrome paths that were looked at.
import { useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { type CaptureStatus, captureTextKey, type TikTokAccount } from "./use_capture_status";

export type CaptureMode = "own" | "observer";
export type ConnectAction = "start" | "stop" | "login";

export type CaptureFailure = CommandError & { checked: string[] };

export interface LoginOutcome {
  account: TikTokAccount | null;
}

export interface ConnectState {
  mode: CaptureMode;
  handle: string;
  busy: ConnectAction | null;
  error: CaptureFailure | null;
  login: LoginOutcome | null;
}

export interface Connect {
  state: Store<ConnectState>;
  setMode(mode: CaptureMode): void;
  setHandle(handle: string): void;
  start(): Promise<void>;
  stop(): Promise<void>;
  openLogin(): Promise<void>;
}

// A refusal of a capture command as an error with the text of its code; other errors (the
// shell's, the session's) keep their own text.
export function captureFailure(raw: unknown): CaptureFailure {
  const error = toCommandError(raw);
  if (error.checked === undefined) {
    return { ...error, checked: [] };
  }
  const key = captureTextKey(error.code);
  return key === null ? { ...error, checked: error.checked } : { ...error, i18n_key: key, checked: error.checked };
}

function readLoginAnswer(answer: unknown): LoginOutcome {
  const v = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : null;
  if (v === null || typeof v.uniqueId !== "string") {
    return { account: null };
  }
  return {
    account: {
      userId: typeof v.userId === "string" ? v.userId : "",
      uniqueId: v.uniqueId,
      nickname: typeof v.nickname === "string" ? v.nickname : "",
    },
  };
}

export function createConnect(ipc: Ipc, status: CaptureStatus): Connect {
  const state = createStore<ConnectState>({ mode: "own", handle: "", busy: null, error: null, login: null });

  // Runs one action at a time; a second one while it runs is ignored.
  const run = async (action: ConnectAction, body: () => Promise<void>) => {
    if (state.get().busy !== null) {
      return;
    }
    state.update((s) => ({ ...s, busy: action, error: null, login: action === "login" ? null : s.login }));
    try {
      await body();
      state.update((s) => ({ ...s, busy: null }));
    } catch (raw) {
      state.update((s) => ({ ...s, busy: null, error: captureFailure(raw) }));
    }
  };

  return {
    state,
    setMode: (mode) => state.update((s) => ({ ...s, mode })),
    setHandle: (handle) => state.update((s) => ({ ...s, handle })),
    start: () =>
      run("start", async () => {
        const { mode, handle } = state.get();
        const mark = status.mark();
        const answer = await ipc.invoke<unknown>("capture_start", {
          req: { mode, uniqueId: mode === "observer" ? handle : null },
        });
        status.offer(answer, mark);
      }),
    stop: () =>
      run("stop", async () => {
        const mark = status.mark();
        status.offer(await ipc.invoke<unknown>("capture_stop"), mark);
      }),
    openLogin: () =>
      run("login", async () => {
        const login = readLoginAnswer(await ipc.invoke<unknown>("capture_open_login"));
        state.update((s) => ({ ...s, login }));
        await status.reload();
      }),
  };
}

export function useConnect(status: CaptureStatus): [ConnectState, Connect] {
  const { ipc } = useServices();
  const connect = useMemo(() => createConnect(ipc, status), [ipc, status]);
  return [useStore(connect.state), connect];
}

// ui/e2e/agent_process.mjs - the real agent as a child process for the browser checks: started
// headless (no DISPLAY) in its own temporary home with the test bridge and a cloud base URL, or
// with its window shown on the X display, and stopped through the bridge's "app_quit_now", then
// killed when it has not ended within a bound.
// Its output goes to "agent.log" in the temporary home, which is removed after a clean stop.
import { spawn } from "node:child_process";
import { createWriteStream, watch } from "node:fs";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WebSocket } from "ws";

// Resolves when `check()` answers a value other than null, checked at each change in `folder`;
// rejects when `deadlineMs` passes or `failed()` answers an error first (checked again when
// `wake` settles).
export function waitInFolder(folder, check, deadlineMs, failed, wake) {
  return new Promise((resolve, reject) => {
    let settled = false;
    const finish = (fn, value) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      watcher.close();
      fn(value);
    };
    const probe = async () => {
      const problem = failed();
      if (problem !== null) return finish(reject, problem);
      const value = await check();
      if (value !== null) finish(resolve, value);
    };
    const watcher = watch(folder, () => void probe());
    const timer = setTimeout(
      () => finish(reject, new Error(`nothing in ${folder} after ${deadlineMs} ms`)),
      deadlineMs,
    );
    void wake.then(probe);
    void probe();
  });
}

async function readBridgeInfo(file) {
  try {
    const info = JSON.parse(await readFile(file, "utf8"));
    return Number.isInteger(info.port) && typeof info.token === "string" ? info : null;
  } catch {
    return null;
  }
}

// A client of the test bridge speaking the page's messages.
async function connectBridge(url, token, timeoutMs) {
  const socket = new WebSocket(url, { headers: { Authorization: `Bearer ${token}` }, handshakeTimeout: timeoutMs });
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  const pending = new Map();
  const listeners = new Set();
  let nextId = 1;
  socket.on("message", (data) => {
    const message = JSON.parse(String(data));
    if (message.kind === "event") {
      for (const listener of listeners) listener(message.event, message.payload);
      return;
    }
    if (message.kind !== "reply") return;
    pending.get(message.id)?.(message);
    pending.delete(message.id);
  });
  return {
    // `listener(event, payload)` receives every event the pages receive; answers its removal.
    listen(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    emit: (event, payload) => socket.send(JSON.stringify({ kind: "emit", event, payload })),
    invoke(cmd, args = {}) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          pending.delete(id);
          reject(new Error(`${cmd}: no reply within ${timeoutMs} ms`));
        }, timeoutMs);
        pending.set(id, (message) => {
          clearTimeout(timer);
          resolve(message);
        });
        socket.send(JSON.stringify({ kind: "invoke", id, cmd, args }));
      });
    },
    close: () => socket.terminate(),
  };
}

// Starts `program` and waits for its test bridge. `options`: { cloudUrl, startMs, signal, env,
// prepareHome, window }; `env` holds further variables for the agent; with `window` the agent
// keeps DISPLAY and shows its window, otherwise it runs headless; the signal's abort kills the agent
// at once, also while it starts; `prepareHome` (optional) is awaited with the new home before the
// agent starts, to leave data there. The agent's file dialogs answer what `answerFileDialogs`
// wrote last (the headless shell's test file), and are cancelled before that.
export async function startAgent(program, { cloudUrl, startMs, signal, env: extra = {}, prepareHome, window = false }) {
  const home = await mkdtemp(join(tmpdir(), "qv-ui-agent-"));
  const run = join(home, "run");
  await mkdir(run);
  await mkdir(join(home, "home"));
  if (prepareHome !== undefined) await prepareHome(home);
  const bridgeFile = join(run, "bridge.json");
  const dialogFile = join(run, "file-dialog.txt");
  const env = { ...process.env };
  if (!window) delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  Object.assign(env, {
    HOME: join(home, "home"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    QV_TEST_BRIDGE_FILE: bridgeFile,
    QV_TEST_FILE_DIALOG_FILE: dialogFile,
    QV_API_BASE_URL: cloudUrl,
    ...extra,
  });
  const logPath = join(home, "agent.log");
  const log = createWriteStream(logPath);
  const child = spawn(program, window ? [] : ["--minimized"], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
    signal,
    killSignal: "SIGKILL",
  });
  child.stdout.pipe(log);
  child.stderr.pipe(log);
  let exit = null;
  let spawnError = null;
  const exited = new Promise((resolve) => {
    child.once("exit", (code, signal) => {
      exit = { code, signal };
      resolve(exit);
    });
    child.once("error", (error) => {
      spawnError = error;
      exit = { code: null, signal: null };
      resolve(exit);
    });
  });
  const failed = () => {
    if (spawnError !== null) return new Error(`cannot start ${program}: ${spawnError.message}`);
    if (exit !== null)
      return new Error(`the agent ended before its bridge opened (${JSON.stringify(exit)}); see ${logPath}`);
    return null;
  };

  const kill = async () => {
    if (exit === null) child.kill("SIGKILL");
    await exited;
  };
  let info;
  let bridge;
  try {
    info = await waitInFolder(run, () => readBridgeInfo(bridgeFile), startMs, failed, exited);
  } catch (error) {
    await kill();
    // A program that never ran leaves nothing to look at.
    if (spawnError !== null) await rm(home, { recursive: true, force: true });
    throw error;
  }
  const bridgeUrl = () => `ws://127.0.0.1:${info.port}/`;
  bridge = await connectBridge(bridgeUrl(), info.token, startMs).catch(async (error) => {
    await kill();
    throw error;
  });

  return {
    pid: child.pid,
    get bridgeUrl() {
      return bridgeUrl();
    },
    get token() {
      return info.token;
    },
    logPath,
    home,
    // Every file dialog from now on answers `path`; null cancels them.
    answerFileDialogs: (path) => writeFile(dialogFile, path === null ? "" : `${path}\n`),
    invoke: (cmd, args) => bridge.invoke(cmd, args),
    // Every event the pages receive, as `listener(event, payload)`; answers its removal.
    listen: (listener) => bridge.listen(listener),
    // Sends an event to every page of the window, as a page does.
    emit: (event, payload) => bridge.emit(event, payload),
    // Starts the program a second time with `args` in the same environment, as the desktop does
    // for a "quorvane://" link; that launch hands its arguments to the running agent and ends.
    // Answers its { code, signal }, or null when it did not end within `ms` (it is then killed).
    async launchAgain(args, ms) {
      const second = spawn(program, args, { env, stdio: ["ignore", "pipe", "pipe"], signal, killSignal: "SIGKILL" });
      second.stdout.pipe(log, { end: false });
      second.stderr.pipe(log, { end: false });
      let timer;
      const ended = await Promise.race([
        new Promise((resolve) => {
          second.once("exit", (code, sig) => resolve({ code, signal: sig }));
          second.once("error", () => resolve({ code: null, signal: null }));
        }),
        new Promise((resolve) => (timer = setTimeout(() => resolve(null), ms))),
      ]);
      clearTimeout(timer);
      if (ended === null) second.kill("SIGKILL");
      return ended;
    },
    // After the agent put a new program in its place (an update's restart: the same process, a
    // bridge of the new program's), waits `ms` for that bridge and talks to it from now on; the
    // listeners of the old one are gone.
    async reconnect(ms) {
      const old = info.token;
      const fresh = async () => {
        const next = await readBridgeInfo(bridgeFile);
        return next !== null && next.token !== old ? next : null;
      };
      info = await waitInFolder(run, fresh, ms, failed, exited);
      bridge.close();
      bridge = await connectBridge(bridgeUrl(), info.token, ms);
    },
    // Asks the agent to quit and waits `quitMs` for its exit, then kills it. Answers how it ended:
    // { code, signal, killed }.
    async stop(quitMs) {
      if (exit === null) {
        await bridge.invoke("app_quit_now").catch(() => null);
      }
      bridge.close();
      let timer;
      const bounded = await Promise.race([
        exited,
        new Promise((resolve) => (timer = setTimeout(() => resolve(null), quitMs))),
      ]);
      clearTimeout(timer);
      if (bounded === null) {
        await kill();
        return { ...exit, killed: true };
      }
      return { ...bounded, killed: false };
    },
    async removeHome() {
      log.end();
      await rm(home, { recursive: true, force: true });
    },
  };
}

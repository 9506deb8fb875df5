// ui/e2e/window_cost.mjs - what each screen of the agent's own window costs: the real
// quorvane-agent with its GTK/WebKitGTK window on the X display, signed in against
// quorvane-standins and driven through its test bridge. Run it under xvfb-run and
// dbus-run-session on a bus that starts no services (app/main/tests/e2e/session_bus.conf): a
// keyring would ask for its password in a prompt. The bridge signs in, captures the stand-ins'
// live as an observer and emits "ui:navigate" to open each screen in the window. For every screen
// it reads from /proc the CPU time and the resident memory of the window's WebKitWebProcess: at
// rest (after `settleMs`, over `measureMs`) and again while the live streams. During the live the
// bridge adds feed batches ("capture://events", four a second, as the agent sends them) to the
// live's own events until `eventsPerSecond` arrive, and the live screen is then watched for
// `liveRunMs`, its memory (the RSS and its anonymous part) sampled every few seconds for the
// slopes, and its anonymous memory is broken down by the allocator holding it at the start and at
// the end of the run (see anonymous_memory.mjs). Used by bench/ui-idle and e2e/idle_cpu.mjs.
import { spawnSync } from "node:child_process";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startAgent } from "./agent_process.mjs";
import { anonymousMemory, kMemoryKinds } from "./anonymous_memory.mjs";
import { standinsEnv, startStandins } from "./standins_process.mjs";

// The signed-in screens of the window's navigation.
export const kWindowScreens = [
  "home",
  "live",
  "sync",
  "settings",
  "diagnostics",
  "account",
  "live_profiles",
  "overlays",
  "voice",
];

const kTicksPerSecond = 100; // USER_HZ on Linux
const kStartMs = 60_000;
const kQuitMs = 15_000;
const kFeedTickMs = 250; // the agent's own feed batching
const kRssSampleMs = 2_000;
const kTailMs = 20 * 60_000; // the end of a long live run, whose memory must stay flat
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// The fields after the command name of /proc/<pid>/stat (field 3 onwards), or null once it ended.
async function statFields(pid) {
  try {
    const stat = await readFile(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

// Every process below `root`.
export async function descendants(root) {
  const parents = new Map();
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const fields = await statFields(name);
    if (fields !== null) parents.set(Number(name), Number(fields[1]));
  }
  const found = [];
  const walk = (pid) => {
    for (const [child, parent] of parents) {
      if (parent === pid) {
        found.push(child);
        walk(child);
      }
    }
  };
  walk(root);
  return found;
}

// User plus system CPU ticks of the processes, those that ended meanwhile left out.
export async function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    const fields = await statFields(pid);
    if (fields !== null) ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks;
}

// The percentage of one core the processes use over the next `ms`, while `during` (optional)
// runs each second.
export async function cpuPercent(pids, ms, during = async () => {}) {
  const before = await cpuTicks(pids);
  const started = Date.now();
  while (Date.now() - started < ms) {
    await sleep(Math.min(1_000, ms - (Date.now() - started)));
    await during();
  }
  const seconds = (Date.now() - started) / 1000;
  return ((await cpuTicks(pids)) - before) / kTicksPerSecond / seconds * 100;
}

// Resident memory in MB, { rss, anon }, each NaN once the process ended. `anon` is the process's
// own memory; the rest of `rss` is library pages mapped from files, which the kernel drops and
// reads back as the page cache needs, so on a busy machine the RSS moves by tens of MB on its own.
async function memoryMb(pid) {
  try {
    const status = await readFile(`/proc/${pid}/status`, "utf8");
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)?.[1]) / 1024;
    return { rss: field("VmRSS"), anon: field("RssAnon") };
  } catch {
    return { rss: Number.NaN, anon: Number.NaN };
  }
}

const rssMb = async (pid) => (await memoryMb(pid)).rss;

// The slopes of the live run's last `kTailMs` (all of it when shorter), in MB a minute: of the
// RSS and of its anonymous part.
function tailSlopes(samples) {
  const tail = samples.filter((s) => s.ms >= samples.at(-1).ms - kTailMs);
  return { rss: slopePerMinute(tail), anon: slopePerMinute(tail.map((s) => ({ ms: s.ms, mb: s.anon }))) };
}

// Least-squares slope of `samples` ({ ms, mb }) in MB a minute.
export function slopePerMinute(samples) {
  if (samples.length < 2) return Number.NaN;
  const n = samples.length;
  const mt = samples.reduce((sum, s) => sum + s.ms, 0) / n;
  const mm = samples.reduce((sum, s) => sum + s.mb, 0) / n;
  let num = 0;
  let den = 0;
  for (const s of samples) {
    num += (s.ms - mt) * (s.mb - mm);
    den += (s.ms - mt) ** 2;
  }
  return den === 0 ? Number.NaN : (num / den) * 60_000;
}

async function webProcessOf(agentPid) {
  const deadline = Date.now() + kStartMs;
  while (Date.now() < deadline) {
    for (const pid of await descendants(agentPid)) {
      const comm = await readFile(`/proc/${pid}/comm`, "utf8").catch(() => "");
      if (comm.startsWith("WebKitWebProces")) return pid;
    }
    await sleep(250);
  }
  throw new Error("the agent's window started no WebKitWebProcess");
}

const okOrThrow = (cmd, reply) => {
  if (!reply.ok) throw new Error(`${cmd}: ${JSON.stringify(reply.error)}`);
  return reply.result;
};

// Resolves when `test(event, payload)` holds for an event the pages receive.
function nextEvent(agent, test, ms, what) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`${what}: not within ${ms} ms`));
    }, ms);
    const stop = agent.listen((event, payload) => {
      if (!test(event, payload)) return;
      clearTimeout(timer);
      stop();
      resolve(payload);
    });
  });
}

// Counts the live's own feed items and adds synthetic ones, four batches a second, so that
// `target` items a second reach the window in all.
function feedTopUp(agent, target) {
  let own = 0;
  let added = 0;
  let next = 0;
  let perBatch = 0;
  const started = Date.now();
  const stopCounting = agent.listen((event, payload) => {
    if (event !== "capture://events" || !Array.isArray(payload)) return;
    own += payload.filter((item) => !String(item?.id).startsWith("bench-")).length;
  });
  const tick = () => {
    const seconds = Math.max(1, (Date.now() - started) / 1000);
    perBatch = Math.max(0, Math.round(((target - own / seconds) * kFeedTickMs) / 1000));
    const now = new Date().toISOString();
    const batch = Array.from({ length: perBatch }, () => {
      const n = next++;
      return n % 3 === 0
        ? { id: `bench-${n}`, type: "like", ts: now, uniqueId: `viewer${n % 50}`, nickname: `Viewer ${n % 50}`, count: 3 }
        : { id: `bench-${n}`, type: "comment", ts: now, uniqueId: `viewer${n % 50}`, nickname: `Viewer ${n % 50}`, text: `hello ${n}` };
    });
    added += batch.length;
    if (batch.length > 0) agent.emit("capture://events", batch);
  };
  const timer = setInterval(tick, kFeedTickMs);
  return {
    // Items a second so far: the live's own and all together.
    rates() {
      const seconds = (Date.now() - started) / 1000;
      return { own: own / seconds, all: (own + added) / seconds };
    },
    stop() {
      clearInterval(timer);
      stopCounting();
    },
  };
}

// A picture of the whole X screen, for a person to see what was measured.
function screenshot(path) {
  spawnSync("import", ["-window", "root", path], { stdio: "ignore", timeout: 15_000 });
}

// Answers { rows: [{ screen, restCpu, rssMb, liveCpu, slope }], live: { own, all, cpu, slope,
// tail: { rss, anon }, minutes, first, last, anonFirst, anonLast, kinds: { first, last } } } (the
// long run's RSS and anonymous memory in MB, `tail` the slopes of its last 20 minutes, `kinds` its
// anonymous memory by allocator at the start and the end). `options`: agentProgram, standinsProgram, settleMs, measureMs, liveSettleMs,
// liveMeasureMs, liveRunMs, eventsPerSecond, screens (at rest), liveScreens (during the live),
// artifacts (folder for the screenshots, or null), log (a line printer).
export async function measureAgentWindow(options) {
  if (!process.env.DISPLAY) throw new Error("no X display: run under xvfb-run");
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error("no session bus: run under dbus-run-session");
  const { settleMs, measureMs, log } = options;
  const abort = new AbortController();
  const folder = await mkdtemp(join(tmpdir(), "qv-ui-window-"));
  const rows = new Map();
  const row = (screen) => {
    if (!rows.has(screen)) rows.set(screen, { screen, restCpu: NaN, rssMb: NaN, liveCpu: NaN, slope: NaN });
    return rows.get(screen);
  };
  const shoot = (name) => {
    if (options.artifacts !== null) screenshot(join(options.artifacts, `window-${name}.png`));
  };
  let live = null;
  try {
    const standins = await startStandins(options.standinsProgram, folder, kStartMs, abort.signal);
    try {
      const agent = await startAgent(options.agentProgram, {
        cloudUrl: standins.facts.QV_API_BASE_URL,
        env: standinsEnv(standins.facts),
        startMs: kStartMs,
        signal: abort.signal,
        window: true,
      });
      try {
        const web = await webProcessOf(agent.pid);
        const atRest = async (screen) => {
          await sleep(settleMs);
          const r = row(screen);
          r.restCpu = await cpuPercent([web], measureMs);
          r.rssMb = await rssMb(web);
          log(`at rest  ${screen}: ${r.restCpu.toFixed(1)} % of one core, ${r.rssMb.toFixed(0)} MB`);
          shoot(screen);
        };
        const open = (screen) => agent.emit("ui:navigate", { route: screen });

        if (options.screens.includes("login")) await atRest("login");
        okOrThrow(
          "auth_login",
          await agent.invoke("auth_login", {
            email: standins.facts.QV_DEMO_EMAIL,
            password: standins.facts.QV_DEMO_PASSWORD,
          }),
        );
        for (const screen of options.screens.filter((s) => s !== "login")) {
          open(screen);
          await atRest(screen);
        }

        if (options.liveScreens.length > 0) {
          const streaming = nextEvent(
            agent,
            (event, payload) => event === "capture://status" && payload?.state === "streaming",
            kStartMs,
            "the observer capture streams",
          );
          okOrThrow(
            "capture_start",
            await agent.invoke("capture_start", { req: { mode: "observer", uniqueId: standins.facts.QV_DEMO_LIVE } }),
          );
          await streaming;
          const feed = feedTopUp(agent, options.eventsPerSecond);
          try {
            for (const screen of options.liveScreens) {
              open(screen);
              await sleep(options.liveSettleMs);
              const samples = [];
              const sample = async () => samples.push({ ms: Date.now(), mb: await rssMb(web) });
              const r = row(screen);
              await sample();
              r.liveCpu = await cpuPercent([web], options.liveMeasureMs, sample);
              r.slope = slopePerMinute(samples);
              log(`live     ${screen}: ${r.liveCpu.toFixed(1)} % of one core, ${samples.at(-1).mb.toFixed(0)} MB`);
              shoot(`${screen}-live`);
            }
            if (options.liveRunMs > 0) {
              open("live");
              await sleep(options.liveSettleMs);
              const samples = [];
              let lastSample = 0;
              const sample = async () => {
                if (Date.now() - lastSample < kRssSampleMs) return;
                lastSample = Date.now();
                const { rss, anon } = await memoryMb(web);
                samples.push({ ms: lastSample, mb: rss, anon });
              };
              await sample();
              const kindsFirst = await anonymousMemory(web);
              const cpu = await cpuPercent([web], options.liveRunMs, sample);
              const kindsLast = await anonymousMemory(web);
              live = {
                ...feed.rates(),
                cpu,
                slope: slopePerMinute(samples),
                tail: tailSlopes(samples),
                minutes: options.liveRunMs / 60_000,
                first: samples[0].mb,
                last: samples.at(-1).mb,
                anonFirst: samples[0].anon,
                anonLast: samples.at(-1).anon,
                kinds: { first: kindsFirst, last: kindsLast },
              };
              const r = row("live");
              r.liveCpu = cpu;
              r.slope = live.slope;
              log(
                `live run: ${cpu.toFixed(1)} % of one core over ${live.minutes.toFixed(1)} min, RSS ` +
                  `${live.first.toFixed(0)} -> ${live.last.toFixed(0)} MB (${live.slope.toFixed(2)} MB/min), ` +
                  `anonymous ${live.anonFirst.toFixed(0)} -> ${live.anonLast.toFixed(0)} MB; over the last ` +
                  `${Math.min(live.minutes, kTailMs / 60_000).toFixed(0)} min ${live.tail.rss.toFixed(2)} MB/min, ` +
                  `anonymous ${live.tail.anon.toFixed(2)} MB/min; ` +
                  `${live.all.toFixed(0)} events/s (${live.own.toFixed(0)} from the live itself)`,
              );
              log(`live run's anonymous memory by allocator (MB, first -> last): ${formatKinds(live.kinds)}`);
              shoot("live-run");
            } else {
              live = {
                ...feed.rates(),
                cpu: NaN,
                slope: NaN,
                tail: { rss: NaN, anon: NaN },
                minutes: 0,
                kinds: { first: null, last: null },
              };
            }
          } finally {
            feed.stop();
            await agent.invoke("capture_stop").catch(() => null);
          }
        }
      } finally {
        const ended = await agent.stop(kQuitMs);
        if (!ended.killed && ended.code === 0) await agent.removeHome();
        else log(`the agent did not end cleanly (${JSON.stringify(ended)}); its output: ${agent.logPath}`);
      }
    } finally {
      await standins.stop();
    }
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
  return { rows: [...rows.values()], live };
}

// The breakdown of the live run's anonymous memory ({ first, last }, each from anonymousMemory),
// as "webkit_heap 30.5 -> 49.1, malloc_heap 8.2 -> 8.2, ..."; "-" where the process had ended.
export function formatKinds({ first, last }) {
  const cell = (kinds, kind) => (kinds === null ? "-" : kinds[kind].toFixed(1));
  return [...kMemoryKinds, "other"].map((kind) => `${kind} ${cell(first, kind)} -> ${cell(last, kind)}`).join(", ");
}

// The figures as one table: screen, at rest CPU %, RSS MB, with a live CPU %, RSS slope.
export function formatTable(rows) {
  const cell = (value, digits) => (Number.isNaN(value) ? "-" : value.toFixed(digits));
  const lines = [["screen", "at rest CPU %", "RSS MB", "with a live CPU %", "RSS slope MB/min"]];
  for (const r of rows) {
    lines.push([r.screen, cell(r.restCpu, 1), cell(r.rssMb, 0), cell(r.liveCpu, 1), cell(r.slope, 2)]);
  }
  const widths = lines[0].map((_, i) => Math.max(...lines.map((line) => line[i].length)));
  return lines
    .map((line) => line.map((text, i) => (i === 0 ? text.padEnd(widths[i]) : text.padStart(widths[i]))).join("  "))
    .join("\n");
}

// bench/ui-idle/ui_idle_bench.mjs - the web process's CPU and memory on every screen of the
// agent's own window (WebKitGTK, software rendering under Xvfb), signed in against
// quorvane-standins: at rest, and while an observer capture of the stand-ins' live streams with
// 50 events a second reaching the window; then the live screen alone for a longer run, whose
// memory slopes are shown: of the RSS and of its anonymous part (the process's own memory, which
// the kernel's dropping of library pages on a busy machine does not move), and that anonymous
// memory by the allocator holding it at the run's start and end. Prints one table (see
// ui/e2e/window_cost.mjs for how it measures).
//
// Usage (scripts/bench runs it so): xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session
// --config-file=app/main/tests/e2e/session_bus.conf -- node bench/ui-idle/ui_idle_bench.mjs, after
// `cd ui && npm run build` and a build of quorvane-agent and quorvane-standins. The bus starts no
// services, so the agent's keyring calls fail at once and the session stays in memory.
// QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM override build-release/app/main/quorvane-agent and
// build-release/testing/standins/quorvane-standins; QV_BENCH_LIVE_MINUTES (default 5) sets the
// live screen's run.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { formatKinds, formatTable, kWindowScreens, measureAgentWindow } from "../../ui/e2e/window_cost.mjs";

const repo = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const liveMinutes = Number(process.env.QV_BENCH_LIVE_MINUTES ?? "5");

async function main() {
  const { rows, live } = await measureAgentWindow({
    agentProgram: resolve(process.env.QV_AGENT_PROGRAM ?? join(repo, "build-release/app/main/quorvane-agent")),
    standinsProgram: resolve(
      process.env.QV_STANDINS_PROGRAM ?? join(repo, "build-release/testing/standins/quorvane-standins"),
    ),
    settleMs: 10_000,
    measureMs: 10_000,
    // Longer than the embers' burst on a screen just opened, as at rest.
    liveSettleMs: 10_000,
    liveMeasureMs: 10_000,
    liveRunMs: liveMinutes * 60_000,
    eventsPerSecond: 50,
    screens: ["login", ...kWindowScreens],
    liveScreens: kWindowScreens,
    artifacts: null,
    log: (line) => console.error(line),
  });
  console.log(formatTable(rows));
  console.log(
    `live run: ${live.minutes} min on the live screen at ${live.all.toFixed(0)} events/s ` +
      `(${live.own.toFixed(0)} from the stand-ins' live, the rest added by the bench), ` +
      `RSS ${live.first.toFixed(0)} -> ${live.last.toFixed(0)} MB (anonymous ${live.anonFirst.toFixed(0)} -> ` +
      `${live.anonLast.toFixed(0)} MB); slope of the last ${Math.min(liveMinutes, 20)} min: RSS ` +
      `${live.tail.rss.toFixed(2)} MB/min, anonymous ${live.tail.anon.toFixed(2)} MB/min`,
  );
  console.log(`anonymous memory by allocator, MB at the start -> the end: ${formatKinds(live.kinds)}`);
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});

// ui/e2e/standins_run.mjs - the frame of a page suite run over quorvane-standins: a deadline for the
// whole run, a scratch folder, the stand-ins, the built UI served on loopback and the agents the
// suite starts, each ended by app_quit_now and checked; all of it stopped and removed afterwards.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { startAgent } from "./agent_process.mjs";
import { allPassed, check, reportChecks } from "./checks.mjs";
import { standinsEnv, startStandins } from "./standins_process.mjs";
import { startStaticServer } from "./static_server.mjs";

// Runs `body({ facts, server, folder, signal })` with the stand-ins serving and `uiDist` on a
// static server (`imageOrigins(facts)` names the origins its pages may show images from).
// `standinsArgs(folder)` gives the stand-ins' further arguments, once the scratch folder exists.
export async function runOverStandins(
  { name, standinsProgram, standinsArgs = async () => [], uiDist, artifacts, runMs, startMs, imageOrigins = () => [] },
  body,
) {
  await mkdir(artifacts, { recursive: true });
  const abort = new AbortController();
  const deadline = setTimeout(() => {
    console.error(`FAIL the run took longer than ${runMs} ms`);
    abort.abort();
    process.exit(1);
  }, runMs);
  const folder = await mkdtemp(join(tmpdir(), `qv-ui-${name}-`));
  try {
    const standins = await startStandins(standinsProgram, folder, startMs, abort.signal, await standinsArgs(folder));
    try {
      const server = await startStaticServer(uiDist, { imageOrigins: imageOrigins(standins.facts) });
      try {
        await body({ facts: standins.facts, server, folder, signal: abort.signal });
      } finally {
        await server.close();
      }
    } finally {
      await standins.stop();
    }
  } finally {
    clearTimeout(deadline);
    await rm(folder, { recursive: true, force: true });
  }
  reportChecks(artifacts);
}

// Runs `body(agent)` with an agent pointed at the stand-ins with every fact of their ready file (and
// `env`), and returns it once ended. Its home is removed once every check so far passed, unless
// `keepHome` leaves that to the caller (a later agent starting from a copy of it).
export async function withStandinsAgent(
  program,
  facts,
  { env = {}, prepareHome, keepHome = false, startMs, quitMs, signal },
  body,
) {
  const agent = await startAgent(program, {
    cloudUrl: facts.QV_API_BASE_URL,
    env: { ...standinsEnv(facts), ...env },
    startMs,
    signal,
    prepareHome,
  });
  try {
    await body(agent);
  } finally {
    const ended = await agent.stop(quitMs);
    check("the agent ends on app_quit_now", !ended.killed && ended.code === 0, JSON.stringify(ended));
    if (!keepHome) {
      if (allPassed()) await agent.removeHome();
      else console.log(`the agent's home and output stay in ${dirname(agent.logPath)}`);
    }
  }
  return agent;
}

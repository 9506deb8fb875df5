// ui/e2e/standins_process.mjs - quorvane-standins as a child process: started with a ready file in
// `folder`, answered once it serves with its facts (the "NAME=value" lines of the ready file,
// QV_API_BASE_URL, QV_DEMO_EMAIL, QV_DEMO_LIVE...) and a stop that ends it.
import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { waitInFolder } from "./agent_process.mjs";

// Rejects when the stand-ins end, or do not serve within `startMs`; the signal's abort kills them.
// `args` go to the program after the ready file's.
export async function startStandins(program, folder, startMs, signal, args = []) {
  const readyFile = join(folder, "standins.env");
  const child = spawn(program, ["--ready-file", readyFile, ...args], {
    stdio: "ignore",
    signal,
    killSignal: "SIGKILL",
  });
  const exited = new Promise((done) => {
    child.once("exit", done);
    child.once("error", done);
  });
  const readFacts = async () => {
    try {
      const text = await readFile(readyFile, "utf8");
      return Object.fromEntries(
        text
          .split("\n")
          .filter(Boolean)
          .map((line) => line.split(/=(.*)/s).slice(0, 2)),
      );
    } catch {
      return null;
    }
  };
  let exit = null;
  void exited.then(() => (exit = new Error("quorvane-standins ended before it served")));
  const facts = await waitInFolder(folder, readFacts, startMs, () => exit, exited);
  return {
    facts,
    async stop() {
      child.kill("SIGTERM");
      await exited;
    },
  };
}

// The environment `scripts/run --demo` gives the agent: every fact of the ready file (the cloud's,
// the TikTok web's, the overlay CDN's and the voice models' addresses among them).
export function standinsEnv(facts) {
  return { ...facts };
}

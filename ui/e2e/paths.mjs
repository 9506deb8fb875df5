// ui/e2e/paths.mjs - where the suites find the checkout, the built UI, their artifacts folder and
// the programs they start: QV_AGENT_PROGRAM and QV_STANDINS_PROGRAM, else the default build's
// agent and stand-ins.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const ui = join(dirname(fileURLToPath(import.meta.url)), "..");
export const repo = join(ui, "..");
export const artifacts = join(ui, "test-artifacts");
export const agentProgram = resolve(process.env.QV_AGENT_PROGRAM ?? join(repo, "build/app/main/quorvane-agent"));
export const standinsProgram = resolve(
  process.env.QV_STANDINS_PROGRAM ?? join(repo, "build/testing/standins/quorvane-standins"),
);

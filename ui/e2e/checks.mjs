// ui/e2e/checks.mjs - the named checks of a browser run: each is printed as it is made, a group
// of steps that throws fails as one check, and the run ends with a count and an exit status.
export const checks = [];

export function check(name, ok, detail = "") {
  checks.push({ name, ok });
  console.log(`${ok ? "ok  " : "FAIL"} ${name}${detail ? ` (${detail})` : ""}`);
}

// Runs one group of checks; a step that fails (a time-out in the page) fails the group.
export async function group(name, steps) {
  try {
    await steps();
  } catch (error) {
    check(name, false, error.message.split("\n")[0]);
  }
}

export const allPassed = () => checks.every((c) => c.ok);

// Prints the count and sets the exit status of the run.
export function reportChecks(artifacts) {
  const failed = checks.filter((c) => !c.ok);
  console.log(`${checks.length - failed.length}/${checks.length} checks passed; screenshots in ${artifacts}`);
  process.exitCode = failed.length === 0 ? 0 : 1;
}

// Runs `main`; an error that escapes it is printed and fails the run.
export function runChecks(main) {
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}

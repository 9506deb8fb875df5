// ui/e2e/run_rules.mjs - the rules screen and the controls field list in Debian's Chromium,
// headless, over the fake window bridge with the rules and controls commands of
// fake_rules_backend.js: opening a game's rules from its route, editing a rule with a template
// variable, the cloud's check (an older one superseded without a word), saving at the opened
// version, a held quit answered "quit without saving", and the controls' fields with a value
// refused locally and then saved. Screenshots go to ui/test-artifacts.
//
// Usage: node e2e/run_rules.mjs   (after npm run build). CHROMIUM overrides /usr/bin/chromium.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { check, group, reportChecks, runChecks } from "./checks.mjs";
import { withSignedInFakeWindow } from "./fake_window.mjs";
import { artifacts } from "./paths.mjs";

const kGame = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";

async function rulesScreen(page) {
  await page.goto(`${page.baseUrl}/#/rules/${kGame}`);
  await page.waitForSelector("[data-testid=rules-page][data-state=ready]");
  check("the game's route opens its rules", (await page.textContent("h1")) === "Reglas de Carrera de Ranas");
  const listed = await page.$$eval("[data-testid=rules-list] > li", (items) => items.map((li) => li.dataset.rule));
  check("the cloud's rules are listed in order", listed.join(",") === "r1,r2", listed.join(","));

  await page.click("[data-rule=r1] button:has-text('Editar')");
  await page.waitForSelector("[data-testid=rules-modal]");
  await page.fill("#rule-name", "Saludo");
  const text = page.locator("#action-0-text");
  await text.click();
  await text.press("End");
  await page.click("[data-testid=rules-variable-menu] button");
  await page.click("[role=menuitem]:has-text('{{unique_id}}')");
  const inserted = await text.inputValue();
  check("the variable menu inserts at the caret", inserted === "¡Gracias {{nickname}}!{{unique_id}}", inserted);
  await page.screenshot({ path: join(artifacts, "rules-modal.png") });
  await page.click("[data-testid=rules-modal-done]");

  await page.waitForSelector("[data-testid=rules-page][data-dirty=true]");
  // The page shows the change before its notification reaches the back end: wait for it, bounded.
  await page
    .waitForFunction(() => window.qvFakeBackend.rules.unsaved.length > 0, null, { timeout: 5000 })
    .catch(() => undefined);
  const flags = await page.evaluate(() => window.qvFakeBackend.rules.unsaved);
  check("unsaved changes are told to the back end", flags.join(",") === "true", flags.join(","));
  // Two quick edits: the first check is superseded and says nothing.
  await page.click("[data-testid=rules-add]");
  await page.fill("#rule-name", "");
  await page.click("[data-testid=rules-modal-done]");
  await page.waitForSelector("[data-testid=rules-validation][data-valid=false]");
  check(
    "the cloud's check shows the problem of the newest rules and no superseded error",
    (await page.$("[data-testid=rules-validation] [data-testid=form-error]")) === null &&
      ((await page.textContent("[data-testid=rules-validation]")) ?? "").includes("(1)"),
  );
  await page.click("[data-testid=rules-list] > li:last-child [data-testid=rules-remove]");
  await page.waitForSelector("[data-testid=rules-validation][data-valid=true]");
  const size = await page.getAttribute("[data-testid=rules-payload]", "data-bytes");
  check("the rules' size is shown", Number(size) > 100, size ?? "");
  await page.screenshot({ path: join(artifacts, "rules.png"), fullPage: true });

  await page.click("[data-testid=rules-save]");
  await page.waitForSelector("[data-testid=rules-saved]");
  check(
    "saving sends the rules at the opened version and shows the new one",
    (await page.textContent("[data-testid=rules-version]"))?.startsWith("Versión 5") === true,
  );

  await page.click("[data-testid=rules-list] > li:first-child [data-testid=rules-remove]");
  await page.waitForSelector("[data-testid=rules-page][data-dirty=true]");
  await page.evaluate(() => window.__qvFakeEmit("rules://quit-requested", null));
  await page.waitForSelector("[data-testid=rules-unsaved-dialog]");
  await page.screenshot({ path: join(artifacts, "rules-unsaved.png") });
  await page.click("[data-testid=rules-unsaved-discard]");
  // The cleared flag and the quit are two notifications; wait for both, bounded.
  await page
    .waitForFunction(
      () => window.qvFakeBackend.rules.quits === 1 && window.qvFakeBackend.rules.unsaved.at(-1) === false,
      null,
      { timeout: 5000 },
    )
    .catch(() => undefined);
  const state = await page.evaluate(() => window.qvFakeBackend.rules);
  check(
    "a held quit answered without saving clears the flag and quits",
    state.unsaved.at(-1) === false && state.quits === 1 && state.saves.length === 1,
    JSON.stringify({ unsaved: state.unsaved, quits: state.quits, saves: state.saves }),
  );
}

async function controlsScreen(page) {
  await page.goto(`${page.baseUrl}/#/controls/${kGame}`);
  await page.waitForSelector("[data-testid=controls-page][data-state=ready]");
  const slots = await page.$$eval("[data-testid=controls-fields] > li", (items) => items.map((li) => li.dataset.slot));
  check("the controls are listed as fields", slots.join(",") === "speed,difficulty,music,welcome", slots.join(","));
  check("labels come from the game's texts", (await page.textContent("[data-slot=speed] label")) === "Velocidad");
  await page.fill("#control-speed", "12");
  const problem = await page.textContent("[data-field=speed]");
  check("a value out of range is refused beside its field", problem === "Como máximo 10.", problem ?? "");
  check("and cannot be saved", await page.isDisabled("[data-testid=controls-save]"));
  await page.screenshot({ path: join(artifacts, "controls.png"), fullPage: true });
  await page.fill("#control-speed", "9");
  await page.selectOption("#control-difficulty", "hard");
  await page.click("[data-testid=controls-save]");
  await page.waitForSelector("[data-testid=controls-saved]");
  const saved = await page.evaluate(() => window.qvFakeBackend.rules.controls.values);
  check(
    "saving sends every field's value",
    JSON.stringify(saved) === JSON.stringify({ speed: 9, difficulty: "hard", music: true }),
    JSON.stringify(saved),
  );
}

async function main() {
  await mkdir(artifacts, { recursive: true });
  await withSignedInFakeWindow(
    ["fake_backend.js", "fake_rules_backend.js", "fake_shell.js"],
    async (page, problems) => {
      await group("the rules screen", () => rulesScreen(page));
      await group("the controls field list", () => controlsScreen(page));
      check("no script errors on the rules and controls screens", problems.length === 0, problems.join(" | "));
    },
  );
  reportChecks(artifacts);
}

runChecks(main);

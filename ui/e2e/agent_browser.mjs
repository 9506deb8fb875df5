// ui/e2e/agent_browser.mjs - Debian's Chromium (headless, without its sandbox as root) and a page
// for the real agent: Spanish, 1280x800, the bridge's token sent with every request, and the
// page's script errors collected in `problems` (a console error with the address it names).
import { chromium } from "playwright-core";

export const launchChromium = () =>
  chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
  });

// A new context and page on `browser` for `agent` (startAgent's), each step bounded by `stepMs`.
export async function agentPage(browser, agent, stepMs) {
  const context = await browser.newContext({
    locale: "es-ES",
    viewport: { width: 1280, height: 800 },
    extraHTTPHeaders: { Authorization: `Bearer ${agent.token}` },
  });
  context.setDefaultTimeout(stepMs);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (error) => problems.push(`pageerror: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console: ${message.text()} @ ${message.location().url}`);
  });
  return { context, page, problems };
}

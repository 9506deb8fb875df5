// ui/e2e/agent_browser.mjs - Debian's Chromium (headless, without its sandbox as root) and a page
// for the real agent: Spanish, 1280x800, the bridge's token sent with every request, and the
// page's script errors collected in `problems` (a console error with the address it names); and
// paging through a list that loads more on request.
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

// Presses the list's "more" button (`more`) until it is gone; returns how many items (`item`) were
// shown after each page and the `key` data attribute of every item shown at the end.
export async function pageThrough(page, item, more, key) {
  const shown = () => page.$$eval(item, (items, name) => items.map((element) => element.dataset[name]), key);
  const pages = [(await shown()).length];
  while ((await page.$(more)) !== null) {
    await page.click(more);
    await page.waitForFunction(({ selector, count }) => document.querySelectorAll(selector).length > count, {
      selector: item,
      count: pages.at(-1),
    });
    pages.push((await shown()).length);
  }
  return { pages, all: await shown() };
}

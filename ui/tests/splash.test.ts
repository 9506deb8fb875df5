import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { boot, download, readBootRecord } from "../src/boot/loader";
import splashInitializer from "../src/boot/splash_init";

const page = readFileSync(join(process.cwd(), "index.html"), "utf8");
const script = readFileSync(join(process.cwd(), "src/boot/splash_inline.js"), "utf8");

function loadPage(language: string | undefined) {
  document.documentElement.lang = "es";
  document.body.innerHTML = /<body>([\s\S]*)<\/body>/.exec(page)![1]!;
  vi.spyOn(navigator, "language", "get").mockReturnValue(language as string);
  new Function(script)();
}

const overlay = () => document.getElementById("vexa-splash");
const bar = () => document.getElementById("vexa-splash-bar")!.style.getPropertyValue("--p");
const pct = () => document.getElementById("vexa-splash-pct")!.textContent;

describe("start page splash", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    delete window.__vexaSplash;
  });

  it.each([
    ["fr-CA", "Chargement…", "fr"],
    ["nl-NL", "Loading…", "en"],
    ["C", "Loading…", "en"],
    ["ja", "読み込み中…", "ja"],
    ["", "Cargando…", "es"],
    [undefined, "Cargando…", "es"],
  ])("browser language %j shows %s with document language %s", (language, word, lang) => {
    loadPage(language);
    expect(document.getElementById("vexa-splash-label")!.textContent).toBe(word);
    expect(overlay()!.getAttribute("aria-label")).toBe(word);
    expect(document.documentElement.lang).toBe(lang);
  });

  it.each([
    [{ language: "de", theme: "dark", device_language: "de" }, "en-US", "Laden…", "de"],
    [{ language: "es", theme: "dark", device_language: null }, "fr-FR", "Chargement…", "fr"],
    [{ language: "es", theme: "dark", device_language: null }, "nl-NL", "Loading…", "en"],
    [{ language: "es", theme: "dark", device_language: null }, "C", "Loading…", "en"],
    [{ language: "es", theme: "dark", device_language: null }, "", "Cargando…", "es"],
    [{ language: "fr", theme: "dark", device_language: "fr" }, "C", "Chargement…", "fr"],
  ])("in the agent's window it follows the stored preferences %j (browser %s)", async (stored, browser, word, lang) => {
    const invoke = vi.fn(() => Promise.resolve(stored));
    (window as { qvShell?: unknown }).qvShell = { invoke };
    try {
      loadPage(browser);
      expect(document.getElementById("vexa-splash-label")!.textContent).toBe("");
      await Promise.resolve();
      await Promise.resolve();
      expect(invoke).toHaveBeenCalledWith("preferences_get", {});
      expect(document.getElementById("vexa-splash-label")!.textContent).toBe(word);
      expect(document.documentElement.lang).toBe(lang);
    } finally {
      delete (window as { qvShell?: unknown }).qvShell;
    }
  });

  it("never moves backwards", () => {
    loadPage("es-ES");
    window.__vexaSplash!(50);
    window.__vexaSplash!(30);
    window.__vexaSplash!(Number.NaN);
    expect(bar()).toBe("50%");
    expect(pct()).toBe("50%");
    expect(overlay()!.getAttribute("aria-valuenow")).toBe("50");
    window.__vexaSplash!(61.6);
    expect(pct()).toBe("62%");
  });

  it("at 100 or more marks the overlay done and removes it 450 ms later", () => {
    loadPage("en-US");
    window.__vexaSplash!(150);
    expect(pct()).toBe("100%");
    expect(overlay()!.hasAttribute("data-done")).toBe(true);
    vi.advanceTimersByTime(449);
    expect(overlay()).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(overlay()).toBeNull();
    window.__vexaSplash!(100);
    expect(document.getElementById("vexa-splash")).toBeNull();
  });
});

describe("loader", () => {
  afterEach(() => {
    delete window.__vexaSplash;
    delete window.qvApp;
  });

  function streamOf(chunks: number[]): Response {
    return new Response(
      new ReadableStream({
        start(controller) {
          for (const size of chunks) controller.enqueue(new Uint8Array(size));
          controller.close();
        },
      }),
    );
  }

  it("reads the boot record the build wrote", () => {
    document.body.innerHTML = `<script type="application/json" id="qv-boot">{"app":"/agent-ui-x.js","app_bytes":1200,"style":null}</script>`;
    expect(readBootRecord(document)).toEqual({ app: "/agent-ui-x.js", app_bytes: 1200, style: null });
    document.body.innerHTML = `<script type="application/json" id="qv-boot">__QV_BOOT__</script>`;
    expect(readBootRecord(document)).toBeNull();
  });

  it("reports the bytes received against the bundle's size, then the whole size", async () => {
    const seen: Array<[number, number]> = [];
    await download(streamOf([400, 400, 400]), 1200, (received, total) => seen.push([received, total]));
    expect(seen).toEqual([
      [400, 1200],
      [800, 1200],
      [1200, 1200],
      [1200, 1200],
    ]);
  });

  it("shows 2, the download up to 60, then 62 and 66, and starts the application", async () => {
    const shown: number[] = [];
    window.__vexaSplash = (value) => shown.push(Math.round(value));
    const start = vi.fn();
    const ok = await boot(
      { app: "/a.js", app_bytes: 1000, style: null },
      splashInitializer(),
      async () => streamOf([500, 500]),
      async () => ({ start }),
    );
    expect(ok).toBe(true);
    expect(shown).toEqual([2, 31, 60, 60, 62, 66]);
    expect(start).toHaveBeenCalledOnce();
  });

  it("stays at 62 when the bundle cannot be fetched or started", async () => {
    const shown: number[] = [];
    window.__vexaSplash = (value) => shown.push(Math.round(value));
    const failed = await boot(
      { app: "/a.js", app_bytes: 10, style: null },
      splashInitializer(),
      async () => new Response("", { status: 404 }),
      async () => ({ start() {} }),
    );
    expect(failed).toBe(false);
    expect(shown).toEqual([2, 62]);
    const broken = await boot(
      { app: "/a.js", app_bytes: 10, style: null },
      splashInitializer(),
      async () => streamOf([10]),
      async () => {
        throw new Error("syntax");
      },
    );
    expect(broken).toBe(false);
  });

  it("drops the reports when the page has no __vexaSplash", () => {
    expect(() => splashInitializer().onProgress(1, 2)).not.toThrow();
  });
});

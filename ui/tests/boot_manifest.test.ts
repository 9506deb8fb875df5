import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { bootConfigFrom, fillPage, kAppEntry } from "../build/boot_manifest";

describe("boot manifest", () => {
  const dir = mkdtempSync(join(tmpdir(), "qv-ui-"));
  writeFileSync(join(dir, "agent-ui-abc.js"), "x".repeat(12345));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it("takes the application's size from the file in dist", () => {
    const boot = bootConfigFrom(
      { [kAppEntry]: { file: "agent-ui-abc.js", isEntry: true, css: ["agent-ui-def.css"] } },
      dir,
    );
    expect(boot).toEqual({ app: "/agent-ui-abc.js", app_bytes: 12345, style: "/agent-ui-def.css" });
  });

  it("refuses an application split into several files", () => {
    expect(() => bootConfigFrom({ [kAppEntry]: { file: "agent-ui-abc.js", imports: ["_shared.js"] } }, dir)).toThrow(
      /one file/,
    );
    expect(() => bootConfigFrom({}, dir)).toThrow(/no entry/);
  });

  it("fills the page's placeholders and keeps the JSON inside its script", () => {
    const html = `<head><!--qv:app-links--><script type="application/json" id="qv-boot">__QV_BOOT__</script></head>`;
    const out = fillPage(html, { app: "/a</script>.js", app_bytes: 7, style: null });
    expect(out).toContain(`<link rel="modulepreload" href="/a</script>.js">`);
    expect(out).toContain(`{"app":"/a\\u003c/script>.js","app_bytes":7,"style":null}`);
    expect(() => fillPage("<head></head>", { app: "/a.js", app_bytes: 1, style: null })).toThrow(/placeholders/);
  });
});

import { describe, expect, it } from "vitest";
import { installPanicHandlers, panicReport } from "../src/app/panic";
import { createIpc } from "../src/shared/ipc";
import { FakeBridge, flush } from "./fake_bridge";

describe("panics", () => {
  it("reports an error with its first located stack frame", () => {
    const error = new TypeError("x is undefined");
    error.stack = "TypeError: x is undefined\n    at render (http://127.0.0.1/agent-ui.js:1:200)";
    expect(panicReport(error, "render")).toEqual({
      message: "TypeError: x is undefined",
      location: "at render (http://127.0.0.1/agent-ui.js:1:200)",
    });
    error.stack = "render@http://127.0.0.1/agent-ui.js:1:200\nstart@http://127.0.0.1/agent-ui.js:2:5";
    expect(panicReport(error, "render").location).toBe("render@http://127.0.0.1/agent-ui.js:1:200");
    error.stack = "TypeError: x is undefined";
    expect(panicReport(error, "render").location).toBe("render");
    expect(panicReport("boom", "promise")).toEqual({ message: "boom", location: "promise" });
  });

  it("sends uncaught errors and rejections to diagnostics_report_ui_panic, even when that fails", async () => {
    const bridge = new FakeBridge();
    const target = new EventTarget() as unknown as Window;
    installPanicHandlers(createIpc(bridge), target);
    target.dispatchEvent(
      Object.assign(new Event("error"), { error: "bad", message: "bad", filename: "app.js", lineno: 3, colno: 9 }),
    );
    target.dispatchEvent(Object.assign(new Event("unhandledrejection"), { reason: "lost" }));
    await flush();
    expect(bridge.calls).toEqual([
      { cmd: "diagnostics_report_ui_panic", args: { message: "bad", location: "app.js:3:9" } },
      { cmd: "diagnostics_report_ui_panic", args: { message: "lost", location: "promise" } },
    ]);
  });
});

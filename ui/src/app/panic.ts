// ui/src/app/panic.ts - reports failures inside the application to the back end
// (`diagnostics_report_ui_panic`), for uncaught errors, rejected promises and render failures.
import type { Ipc } from "../shared/ipc";

export function panicReport(error: unknown, fallbackLocation: string): { message: string; location: string } {
  if (error instanceof Error) {
    // The first stack line that names a position (":line:column"), in V8's and WebKit's forms alike.
    const frame = error.stack?.split("\n").find((line) => /:\d+:\d+\)?\s*$/.test(line)) ?? fallbackLocation;
    return { message: `${error.name}: ${error.message}`, location: frame.trim() };
  }
  return { message: String(error), location: fallbackLocation };
}

export function reportPanic(ipc: Ipc, error: unknown, location: string): void {
  ipc.invoke("diagnostics_report_ui_panic", panicReport(error, location)).catch(() => {});
}

export function installPanicHandlers(ipc: Ipc, win: Window): void {
  win.addEventListener("error", (event) => {
    const where = event.filename ? `${event.filename}:${event.lineno}:${event.colno}` : "window";
    reportPanic(ipc, event.error ?? event.message, where);
  });
  win.addEventListener("unhandledrejection", (event) => reportPanic(ipc, event.reason, "promise"));
}

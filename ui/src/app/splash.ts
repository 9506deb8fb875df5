// ui/src/app/splash.ts - the application's own start-up steps on the start page's splash bar.
export function reportSplash(pct: number): void {
  const report = (window as { __vexaSplash?: (pct: number) => void }).__vexaSplash;
  if (typeof report === "function") {
    report(pct);
  }
}

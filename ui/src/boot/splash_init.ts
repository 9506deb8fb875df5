// ui/src/boot/splash_init.ts - the loader's progress callbacks, mapped onto the splash bar.
//
// The download fills 2 % to 60 %, instantiation ends at 62 % whatever its outcome and a
// successful start shows 66 %; the application reports the rest itself. Without the page's
// `__vexaSplash` the reports are dropped.

export interface SplashCallbacks {
  onStart(): void;
  onProgress(received: number, total: number): void;
  onComplete(): void;
  onSuccess(): void;
  onFailure(error: unknown): void;
}

declare global {
  interface Window {
    __vexaSplash?: (pct: number) => void;
  }
}

export function reportSplash(pct: number): void {
  const report = window.__vexaSplash;
  if (typeof report === "function") {
    report(pct);
  }
}

export default function splashInitializer(): SplashCallbacks {
  return {
    onStart: () => reportSplash(2),
    onProgress: (received, total) => {
      const share = total > 0 ? Math.min(1, received / total) : 0;
      reportSplash(2 + share * 58);
    },
    onComplete: () => reportSplash(62),
    onSuccess: () => reportSplash(66),
    onFailure: () => {},
  };
}

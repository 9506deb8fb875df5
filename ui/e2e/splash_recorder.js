// ui/e2e/splash_recorder.js - injected before the page's scripts: records every progress value
// given to the splash in `window.__qvSplashSeen`, whoever calls it.
(() => {
  window.__qvSplashSeen = [];
  let progress;
  Object.defineProperty(window, "__vexaSplash", {
    configurable: true,
    get: () => progress,
    set(report) {
      progress = (pct) => {
        window.__qvSplashSeen.push(Math.round(pct));
        report(pct);
      };
    },
  });
})();

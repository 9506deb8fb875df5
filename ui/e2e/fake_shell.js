// ui/e2e/fake_shell.js - a stand-in for the desktop window's `window.qvShell`, injected before
// the page's scripts after fake_backend.js. The check sets `window.__qvFakeOptions` (the fake
// back end's options) before it and pushes events to the page as the agent would with
// `window.__qvFakeEmit(event, payload)`.
(() => {
  const listeners = new Map();
  const emit = (event, payload) => {
    for (const callback of listeners.get(event) ?? []) callback({ event, payload });
  };
  const backend = qvFakeBackend(emit, window.__qvFakeOptions ?? {});
  window.__qvFakeEmit = emit;
  // The checks act for the user outside the page (signing in to TikTok in Chrome) through this.
  window.qvFakeBackend = backend;
  window.qvShell = Object.freeze({
    app: Object.freeze({ name: "Quorvane", version: "0.1.44153", identifier: "com.quorvane.agent" }),
    invoke(cmd, args = {}) {
      try {
        return Promise.resolve(backend.invoke(cmd, args));
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event, callback) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(callback);
      return Promise.resolve(() => listeners.get(event).delete(callback));
    },
    emit() {
      return Promise.resolve();
    },
  });
})();

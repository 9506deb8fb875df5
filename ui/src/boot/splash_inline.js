// ui/src/boot/splash_inline.js - the start page's inline script: the loading word in the
// language the application will open in, and the global progress function `__vexaSplash`.
//
// Inside the agent's window the stored language comes from `preferences_get` (a device where
// nobody chose one yet opens in the browser's language, English when the catalogue lacks it, as
// the application does); the word waits for that answer, so the splash never shows one language
// and then another. Without the window's bridge (a browser) the browser's language is used.
//
// It is copied verbatim into index.html at build time and runs before any module of the page.
(function () {
  "use strict";
  var words = {
    es: "Cargando…",
    en: "Loading…",
    ca: "Carregant…",
    de: "Laden…",
    fr: "Chargement…",
    it: "Caricamento…",
    pt: "Carregando…",
    ru: "Загрузка…",
    ja: "読み込み中…",
    zh: "加载中…",
  };
  var overlay = document.getElementById("vexa-splash");
  var label = document.getElementById("vexa-splash-label");
  var bar = document.getElementById("vexa-splash-bar");
  var pctText = document.getElementById("vexa-splash-pct");
  var known = function (code) {
    return typeof code === "string" && Object.prototype.hasOwnProperty.call(words, code);
  };
  var browser = String(navigator.language || "es")
    .slice(0, 2)
    .toLowerCase();
  var show = function (code) {
    var word = known(code) ? words[code] : "Loading…";
    if (label) label.textContent = word;
    if (overlay) overlay.setAttribute("aria-label", word);
    document.documentElement.lang = known(code) ? code : "en";
  };
  var shell = window.qvShell;
  if (shell && typeof shell.invoke === "function") {
    if (label) label.textContent = "";
    shell.invoke("preferences_get", {}).then(
      function (preferences) {
        var stored = preferences && preferences.language;
        var unchosen = preferences && preferences.device_language === null;
        show(unchosen || !known(stored) ? browser : stored);
      },
      function () {
        show(browser);
      },
    );
  } else {
    show(browser);
  }

  var shown = 0;
  var finished = false;
  var removed = false;
  window.__vexaSplash = function (pct) {
    if (removed || !overlay) return;
    var value = Math.min(100, Math.round(Number(pct)));
    if (!(value > shown)) return;
    shown = value;
    if (bar) bar.style.setProperty("--p", value + "%");
    if (pctText) pctText.textContent = value + "%";
    overlay.setAttribute("aria-valuenow", String(value));
    if (value === 100 && !finished) {
      finished = true;
      overlay.setAttribute("data-done", "");
      setTimeout(function () {
        removed = true;
        overlay.remove();
      }, 450);
    }
  };
})();

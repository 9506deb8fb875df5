// ui/src/boot/splash_inline.js - the start page's inline script: the loading word in the
// browser's language and the global progress function `__vexaSplash`.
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
  var code = String(navigator.language || "es")
    .slice(0, 2)
    .toLowerCase();
  var known = Object.prototype.hasOwnProperty.call(words, code);
  var word = known ? words[code] : "Loading…";
  if (label) label.textContent = word;
  if (overlay) overlay.setAttribute("aria-label", word);
  document.documentElement.lang = known ? code : "en";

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

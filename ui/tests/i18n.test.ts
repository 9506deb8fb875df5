import { describe, expect, it } from "vitest";
import { kCatalog, kSupportedLanguages } from "../src/shared/catalog";
import { buildCatalog, interpolate, languageChain, translate, translateCount } from "../src/shared/i18n";
import { kScreenKeys, navLabelKey } from "../src/shared/routes";

describe("the bundled catalogue", () => {
  it("has the ten languages with Spanish as fallback", () => {
    expect(kSupportedLanguages).toEqual(["es", "en", "pt", "fr", "de", "it", "ca", "ja", "ru", "zh"]);
    expect(kCatalog.fallback).toBe("es");
  });

  it("labels every screen key in every language", () => {
    for (const lang of kSupportedLanguages) {
      for (const screen of kScreenKeys) {
        expect(kCatalog.texts.get(lang)?.has(navLabelKey(screen)), `${lang} ${screen}`).toBe(true);
      }
    }
  });

  it.each([
    ["es", "agent:shell.nav.live", "En vivo sin juego"],
    ["en", "agent:shell.nav.live", "Live without a game"],
    ["es", "agent:shell.nav_label", "Navegación principal"],
    ["en", "errors:AUTH_INVALID_CREDENTIALS", "The email or password is incorrect."],
    ["nl", "agent:shell.nav.home", "Inicio"],
    ["en", "agent:no.such.key", "agent:no.such.key"],
    ["en", "toast.offline", "You're offline. Check your internet connection and try again."],
    ["es", "nothing.here", "common:nothing.here"],
  ])("translates %s %s", (lang, key, text) => {
    expect(translate(kCatalog, lang, key)).toBe(text);
  });

  it("fills placeholders of the frame's texts", () => {
    expect(translate(kCatalog, "es", "agent:shell.connection.next_retry", { seconds: 12 })).toBe(
      "Próximo intento en 12 s",
    );
    expect(translate(kCatalog, "es", "agent:shell.refresh.cooldown", { seconds: 3 })).toBe("Actualizar (3 s)");
  });
});

describe("lookup rules", () => {
  const catalog = buildCatalog(
    {
      fallback: "es",
      languages: [
        { code: "es", native_name: "Español", intl_locale: "es", plural_family: "one_many_other", dir: "ltr" },
        { code: "en", native_name: "English", intl_locale: "en", plural_family: "one_other", dir: "ltr" },
        { code: "ru", native_name: "Русский", intl_locale: "ru", plural_family: "east_slavic", dir: "ltr" },
      ],
    },
    {
      "es/games": {
        card: {
          actions_one: "{{value}} acción",
          actions_many: "{{value}} de acciones",
          actions_other: "{{value}} acciones",
        },
        only_es: "solo",
      },
      "en/games": { card: { actions_one: "{{value}} action", actions_other: "{{value}} actions" } },
      "ru/games": {
        card: {
          actions_one: "{{value}} действие",
          actions_few: "{{value}} действия",
          actions_many: "{{value}} действий",
          actions_other: "{{value}} действия",
        },
      },
    },
  );

  it.each([
    ["es", ["es"]],
    ["ru", ["ru", "es"]],
    ["nl", ["es"]],
  ])("chain of %s", (code, chain) => {
    expect(languageChain(catalog, code)).toEqual(chain);
  });

  it("falls back to the source language for a missing key", () => {
    expect(translate(catalog, "en", "games:card.actions_many")).toBe("{{value}} de acciones");
    expect(translate(catalog, "en", "games:only_es")).toBe("solo");
  });

  it.each([
    ["en", 1, "1 action"],
    ["en", 5, "5 actions"],
    ["es", 1, "1 acción"],
    ["es", 1000000, "1000000 de acciones"],
    ["ru", 3, "3 действия"],
    ["ru", 5, "5 действий"],
  ])("counts in %s: %d", (lang, count, text) => {
    expect(translateCount(catalog, lang, "games:card.actions", count)).toBe(text);
  });

  it.each([
    ["Versión {{version}}", { version: "1.2" }, "Versión 1.2"],
    ["Versión {{ version }}", { version: "1.2" }, "Versión 1.2"],
    ["Versión {{version}}", {}, "Versión {{version}}"],
    ["a {{x", { x: 1 }, "a {{x"],
    ["{{a}}{{b}}", { a: 1, b: "<b>" }, "1<b>"],
    ["{{toString}}", {}, "{{toString}}"],
  ])("interpolates %j", (text, vars, out) => {
    expect(interpolate(text, vars)).toBe(out);
  });
});

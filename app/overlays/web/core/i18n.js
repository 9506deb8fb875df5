// core/i18n.js - a kind's texts by language, with plural forms and "{{name}}" placeholders.
export const LANGS = [
  "es",
  "en",
  "pt",
  "fr",
  "de",
  "it",
  "ca",
  "ja",
  "ru",
  "zh",
];

function pluralRules(lang) {
  try {
    if (Intl.PluralRules.supportedLocalesOf([lang]).length > 0)
      return new Intl.PluralRules(lang);
  } catch {
    // an invalid tag falls through to English rules
  }
  return new Intl.PluralRules("en");
}

function fill(text, vars) {
  return text.replace(/\{\{\s*([\w.]+)\s*\}\}/g, (_, name) => {
    const value = vars?.[name];
    return value === undefined || value === null ? "" : String(value);
  });
}

// t(key, vars): the text in `lang`, then "en", then "es"; with a numeric `count` the plural form
// "<key>_<category>" and then "<key>_other" are tried first. A missing text is "".
export function translator(texts, lang) {
  const chain = [lang, "en", "es"].map((code) =>
    texts && typeof texts === "object" ? texts[code] : null,
  );
  const rules = pluralRules(lang);
  const lookup = (key) => {
    for (const table of chain) {
      const text = table?.[key];
      if (typeof text === "string") return text;
    }
    return null;
  };
  return (key, vars) => {
    let text = null;
    if (typeof vars?.count === "number" && Number.isFinite(vars.count)) {
      text =
        lookup(`${key}_${rules.select(vars.count)}`) ?? lookup(`${key}_other`);
    }
    text ??= lookup(key);
    return text === null ? "" : fill(text, vars);
  };
}

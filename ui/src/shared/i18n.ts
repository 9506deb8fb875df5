// ui/src/shared/i18n.ts - the UI's copy of the translation catalogue and its lookups.
//
// The catalogue is built from the same JSON sources as the back end's (the header and one
// document per language and namespace), bundled at build time. A full key is "<ns>:<path>"; a key
// without ":" is looked up in "common". A lookup tries the language, then the fallback language,
// and gives the full key itself when neither has the text. Placeholders are `{{name}}`; one
// without a value stays as it is. Counted texts pick the key suffix of the count's plural
// category in the language ("_one", "_other", ...), then "_other".

export interface LanguageInfo {
  code: string;
  native_name: string;
  intl_locale: string;
  plural_family: string;
  dir: string;
}

export interface CatalogHeader {
  fallback: string;
  languages: LanguageInfo[];
}

export interface Catalog {
  fallback: string;
  languages: LanguageInfo[];
  texts: Map<string, Map<string, string>>;
}

export type Vars = Record<string, string | number>;

function flatten(value: unknown, prefix: string, into: Map<string, string>): void {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return;
  }
  for (const [name, member] of Object.entries(value as Record<string, unknown>)) {
    const key = prefix.endsWith(":") ? prefix + name : `${prefix}.${name}`;
    if (typeof member === "string") {
      into.set(key, member);
    } else {
      flatten(member, key, into);
    }
  }
}

// `documents` maps "<lang>/<ns>" to the parsed namespace document.
export function buildCatalog(header: CatalogHeader, documents: Record<string, unknown>): Catalog {
  const texts = new Map<string, Map<string, string>>();
  for (const [path, document] of Object.entries(documents)) {
    const [lang, ns] = path.split("/");
    if (lang === undefined || ns === undefined) {
      continue;
    }
    let map = texts.get(lang);
    if (map === undefined) {
      map = new Map();
      texts.set(lang, map);
    }
    flatten(document, `${ns}:`, map);
  }
  return { fallback: header.fallback, languages: header.languages, texts };
}

export function isKnownLanguage(catalog: Catalog, code: string): boolean {
  return catalog.languages.some((language) => language.code === code);
}

export function languageChain(catalog: Catalog, code: string): string[] {
  const first = isKnownLanguage(catalog, code) ? code : catalog.fallback;
  return first === catalog.fallback ? [first] : [first, catalog.fallback];
}

export function interpolate(text: string, vars: Vars | undefined): string {
  if (vars === undefined) {
    return text;
  }
  let out = "";
  let rest = text;
  for (;;) {
    const open = rest.indexOf("{{");
    if (open < 0) {
      return out + rest;
    }
    const close = rest.indexOf("}}", open + 2);
    if (close < 0) {
      return out + rest;
    }
    const name = rest.slice(open + 2, close).trim();
    const value = Object.prototype.hasOwnProperty.call(vars, name) ? vars[name] : undefined;
    out += rest.slice(0, open) + (value === undefined ? rest.slice(open, close + 2) : String(value));
    rest = rest.slice(close + 2);
  }
}

export function fullKey(key: string): string {
  return key.includes(":") ? key : `common:${key}`;
}

function lookup(catalog: Catalog, lang: string, key: string): string | undefined {
  for (const code of languageChain(catalog, lang)) {
    const text = catalog.texts.get(code)?.get(key);
    if (text !== undefined) {
      return text;
    }
  }
  return undefined;
}

export function translate(catalog: Catalog, lang: string, key: string, vars?: Vars): string {
  const full = fullKey(key);
  const text = lookup(catalog, lang, full);
  return text === undefined ? full : interpolate(text, vars);
}

export function translateCount(catalog: Catalog, lang: string, key: string, count: number, vars?: Vars): string {
  const full = fullKey(key);
  const info = catalog.languages.find((language) => language.code === lang);
  const category = new Intl.PluralRules(info?.intl_locale ?? lang).select(count);
  const all = { value: count, ...vars };
  const text = lookup(catalog, lang, `${full}_${category}`) ?? lookup(catalog, lang, `${full}_other`);
  return text === undefined ? full : interpolate(text, all);
}

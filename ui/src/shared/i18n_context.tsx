// ui/src/shared/i18n_context.tsx - the UI language for components and `useT`, which shows texts
// by translation key in that language.
import { createContext } from "preact";
import { useContext, useMemo } from "preact/hooks";
import { kCatalog } from "./catalog";
import { translate, translateCount, type Vars } from "./i18n";

export const LanguageContext = createContext<string>(kCatalog.fallback);

export interface T {
  (key: string, vars?: Vars): string;
  count(key: string, count: number, vars?: Vars): string;
}

export function makeT(lang: string): T {
  const t = ((key: string, vars?: Vars) => translate(kCatalog, lang, key, vars)) as T;
  t.count = (key, count, vars) => translateCount(kCatalog, lang, key, count, vars);
  return t;
}

export function useLanguage(): string {
  return useContext(LanguageContext);
}

export function useT(): T {
  const lang = useContext(LanguageContext);
  return useMemo(() => makeT(lang), [lang]);
}

// ui/src/shared/catalog.ts - the catalogue bundled from components/i18n/locales at build time.
import header from "../../../components/i18n/locales/catalog.json";
import { buildCatalog, type Catalog, type CatalogHeader } from "./i18n";

const sources = import.meta.glob<unknown>("../../../components/i18n/locales/*/*.json", {
  eager: true,
  import: "default",
});

function documents(): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [path, document] of Object.entries(sources)) {
    const match = /\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (match !== null) {
      out[`${match[1]}/${match[2]}`] = document;
    }
  }
  return out;
}

export const kCatalog: Catalog = buildCatalog(header as CatalogHeader, documents());

export const kSupportedLanguages: readonly string[] = kCatalog.languages.map((language) => language.code);

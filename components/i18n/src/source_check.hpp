// qv/i18n/source_check.hpp - the build-time check and packing of the catalogue's sources.
//
// The sources are components/i18n/locales: "catalog.json" (the header document) and one
// "<lang>/<ns>.json" per language of the header and namespace of its "agent" bundle. The build
// runs tools/build_catalog.cpp, which fails the build on any problem found here:
//   - the header: `version` an integer, `source` and `fallback` languages of the header,
//     `languages` entries with the five texts, a known `plural_family` and distinct codes,
//     `namespaces` texts, `bundles` lists of texts with an "agent" bundle inside `namespaces`;
//   - every document: an object whose members are only strings and objects, no key written twice;
//   - plural leaves: a leaf named "<base>_zero/_one/_two/_few/_many/_other" is a plural form;
//     the forms of one base must be exactly the categories of the language's plural family, and
//     a base is either a plain text or a counted one, never both;
//   - every language has the same base keys per namespace as the source language, counted the
//     same way;
//   - no stray language folder or document.
//
// Lives on: the build tool's thread (pure functions apart from reading the folder).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::i18n::sources {

struct SourceDocument {
  std::string lang;
  std::string ns;
  std::string text;
};

struct Sources {
  std::string header;
  // Languages in header order; within each, the namespaces of the "agent" bundle in order.
  std::vector<SourceDocument> documents;
};

// Reads the folder. Fails with its problems when the header cannot be read or a document is missing.
[[nodiscard]] std::expected<Sources, std::vector<std::string>> load_sources(const std::filesystem::path& folder);

// Stray folders and documents in `folder` that belong to no language or namespace of `sources`.
[[nodiscard]] std::vector<std::string> stray_files(const std::filesystem::path& folder, const Sources& sources);

// Every problem of the header and the documents, in a stable order; empty when they are sound.
[[nodiscard]] std::vector<std::string> check_sources(const Sources& sources);

// The C++ source that defines the embedded data file, documents written as compact JSON in
// table order. Precondition: `check_sources` found nothing.
[[nodiscard]] std::expected<std::string, std::string> generate_source(const Sources& sources);

}  // namespace qv::i18n::sources

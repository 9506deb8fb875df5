// qv/voice_runtime/catalog/validation.hpp - whether a catalogue may be put in force.
//
// The checks run in a fixed order and the first fault is reported as "<path>: <code>"
// ("voices[4].lang: unknown_lang"): schema, version label, list lengths (before any entry is
// looked at), the model, speech-recognition and processing entries with their file checks and
// the shared id and file-name sets, the languages and their packs, the voices, then the gate on
// the lowest agent version. Linear in the size of the catalogue.
// Lives on: any thread (pure functions).
// Errors: qv::voice_core::VoiceError (InvalidInput "catálogo inválido: {issue}" or the version gate).
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/catalog_validation.hpp"
#include "qv/voice_core/error.hpp"

#include <expected>
#include <string_view>

namespace qv::voice_runtime {

using CatalogIssue = voice_core::CatalogFileIssue;

// The first fault of the document, none when it passes every check but the version gate.
[[nodiscard]] std::expected<void, CatalogIssue> find_catalog_issue(const voice_core::Catalog& catalog,
                                                                   const voice_core::CatalogPolicy& policy);

// "el catálogo {} pide el agente {} o posterior (este es {})" when `running_version` is older than
// the catalogue's lowest agent version; a running version that is not dotted numbers passes.
[[nodiscard]] std::expected<void, voice_core::VoiceError> validate_catalog(const voice_core::Catalog& catalog,
                                                                           const voice_core::CatalogPolicy& policy,
                                                                           std::string_view running_version);

}  // namespace qv::voice_runtime

// qv/voice_runtime/catalog/document.hpp - the voice catalogue's JSON document in both directions.
//
// Reading is strict: keys in any order, unknown keys ignored, a repeated key, a missing required
// key, a wrong type or an unknown enumeration value refuses the whole document. The fields of a
// downloadable file stand directly in each "models", "asr" and "dsp" entry. Writing gives the
// form of "catalog.json": two-space indentation, keys in declared order, no final newline, with
// "min_agent_version", an empty "dsp" list and an empty voice "source_url" left out.
// Lives on: any thread (pure functions).
// Errors: qv::voice_core::VoiceError (InvalidInput "catálogo: {reader error}").
#pragma once

#include "qv/voice_core/catalog.hpp"
#include "qv/voice_core/error.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

[[nodiscard]] std::expected<voice_core::Catalog, voice_core::VoiceError> parse_catalog(std::string_view bytes);

[[nodiscard]] std::string catalog_to_json(const voice_core::Catalog& catalog);

}  // namespace qv::voice_runtime

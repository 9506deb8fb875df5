// qv/ingest_core/document_json.hpp - the compact JSON text of a batch document.
//
// Keys are written in the declared order of batch_document.hpp and elements in the order the
// document holds them, with no blanks or line breaks. Strings escape the quotation mark, the
// reverse solidus and every character below U+0020 (\b \t \n \f \r, otherwise \u00xx) and are
// otherwise written as UTF-8; an absent value is null. The text grows in one buffer that starts
// at 128 bytes.
//
//   {"schema_version":"ingest/v1","batch_id":"0190...","created_at":"...","agent_version":"0.1.44153",
//    "final":false,"live":{...},"game_sessions":[],"viewers":[],"gifts":[],"comments":[],
//    "interactions":[],"minutes":[]}
//
// Lives on: any thread (stateless).
// Errors: qv::ingest_core::Error (Code::Json) when a text is not valid UTF-8.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "qv/ingest_core/batch_document.hpp"
#include "qv/ingest_core/error.hpp"

namespace qv::ingest_core {

inline constexpr std::size_t kInitialJsonBytes = 128;

[[nodiscard]] std::expected<std::string, Error> document_json(const BatchDocument& document);

}  // namespace qv::ingest_core

// voice/credits.hpp - what the voice credits screen shows.
//
// The licence and attribution of every model and voice of the catalogue in force (a voice named
// in several languages once, with the language it is native in), the outside code the voice
// components of this build link and the outside data of the chat reader, and the four notice
// documents with their full licence texts (embedded at build time from app/voice/notices).
//
// Lives on: any thread (reads a catalogue snapshot; the tables and texts are constant).
#pragma once

#include <span>
#include <string_view>

#include "qv/json/value.hpp"
#include "qv/voice_core/catalog.hpp"

namespace qv::app::voice {

struct NoticeEntry {
  std::string_view name;
  std::string_view license;
  std::string_view copyright;
  std::string_view url;
};

[[nodiscard]] std::span<const NoticeEntry> native_notices();
[[nodiscard]] std::span<const NoticeEntry> data_notices();
// The three code documents joined by a blank line, and the chat data's document.
[[nodiscard]] std::string notices_text();
[[nodiscard]] std::string_view data_notices_text();

// {"models", "voices", "native", "notices", "data", "data_notices"} in that order.
[[nodiscard]] json::OrderedValue build_voice_credits(const voice_core::Catalog& catalog);

}  // namespace qv::app::voice

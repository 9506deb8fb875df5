// qv/voice_chat/reader_limits.hpp - reader settings brought into their working ranges.
//
// `normalize_reader_settings` is what the reader runs on every settings change: lengths, queue
// size, ages and windows clamped, blank entries dropped from the word and user lists (and from the
// moderation lists, as `ModerationConfig::normalized` does), the spam limits clamped. Never fails.
// Lives on: any thread (pure function).
#pragma once

#include "qv/voice_chat/settings.hpp"

namespace qv::voice_chat {

[[nodiscard]] Wire normalize_reader_settings(Wire settings);

}  // namespace qv::voice_chat

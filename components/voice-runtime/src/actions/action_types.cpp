// qv/voice_runtime/actions/action_types.cpp - request text setters and answer stamps.
#include "qv/voice_runtime/actions/action_types.hpp"

#include <fmt/format.h>
#include <limits>
#include <mutex>

#include "qv/text/unicode.hpp"

namespace qv::voice_runtime {
namespace {

// Builds request texts and stamps answers with a time relative to one base instant shared by the
// process. The setters return an edited copy and leave the receiver as it was, so calls chain. The
// base is written once, by the first fix_answer_base, and stamps are microseconds after it.
std::once_flag base_once;
std::chrono::steady_clock::time_point base_instant;

}  // namespace

ActionText ActionText::set_preset_id(const std::optional<std::string>& id) const {
  ActionText out = *this;
  out.preset_id.reset();
  if (id) {
    const std::string_view trimmed = text::trim(*id);
    if (!trimmed.empty()) {
      out.preset_id = std::string(trimmed);
    }
  }
  return out;
}

std::expected<ActionText, voice_core::VoiceError> ActionText::set_lang(const std::optional<std::string>& code) const {
  ActionText out = *this;
  out.lang.reset();
  if (!code) {
    return out;
  }
  const std::string_view trimmed = text::trim(*code);
  if (trimmed.empty()) {
    return out;
  }
  // A null or blank code has already returned with no language; an unknown one is an error, not a
  // fallback.
  const auto parsed = voice_core::parse_lang(trimmed);
  if (!parsed) {
    return std::unexpected(
        voice_core::VoiceError(voice_core::Code::InvalidInput, fmt::format("idioma desconocido: {}", trimmed)));
  }
  out.lang = *parsed;
  return out;
}

void fix_answer_base() {
  std::call_once(base_once, [] { base_instant = std::chrono::steady_clock::now(); });
}

ActionAnswer stamp_action_event(AnswerKind kind, std::uint64_t ticket, std::chrono::steady_clock::time_point instant) {
  fix_answer_base();
  ActionAnswer answer{std::move(kind), ticket, instant, 0};
  // An instant at or before the base keeps 0, since the unsigned field can't hold a negative span;
  // 1.5 ms after the base gives 1500.
  if (instant > base_instant) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(instant - base_instant).count();
    answer.t_mono_us = us < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(us);
  }
  return answer;
}

ActionAnswer stamp_action_event(AnswerKind kind, std::uint64_t ticket) {
  return stamp_action_event(std::move(kind), ticket, std::chrono::steady_clock::now());
}

}  // namespace qv::voice_runtime

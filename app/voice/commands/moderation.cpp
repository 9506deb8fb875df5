// voice/commands/moderation.cpp - the moderation preview and the sample chat line.
#include "voice/commands/moderation.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "qv/voice_chat/fold.hpp"
#include "qv/voice_chat/moderator.hpp"
#include "qv/voice_chat/spam_guard.hpp"
#include "qv/voice_chat/speakable.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/testtext/test_texts.hpp"
#include "voice/preview.hpp"

namespace qv::app::voice {
namespace {

// Shows what would become of one message by taking it through moderation, the spam filter and the
// speakable-text step without playing anything. voice_moderation_preview checks the text, builds
// the settings and hands both to moderation_preview. That scans once and uses the spans found both
// for the list of hits and for the censored text, and the censored text, not the original, feeds
// the spoken result. The tables here put names to the scanner's numeric codes.
constexpr std::array<std::string_view, 4> kActions = {"read", "beep", "omit_word", "skip"};
constexpr std::array<std::string_view, 3> kSeverities = {"mild", "medium", "strong"};
constexpr std::array<std::string_view, 5> kCategories = {"profanity", "insult", "sexual", "hate", "custom"};

// The code is used as an index, so the order of each table must match the scanner's numbering. A
// code past the end takes the first name: among the four actions, 2 gives "omit_word" and 4 gives
// "read".
template <std::size_t N>
std::string_view name_of(const std::array<std::string_view, N>& names, std::uint8_t code) {
  return code < N ? names[code] : names[0];
}

}  // namespace

voice_chat::Wire preview_reader_settings(const VoiceService& voice) {
  // A copy, so the preset's values laid over it below do not reach the stored settings.
  voice_chat::Wire settings = voice.settings().reader;
  const RuntimeHandle running = voice.runtime();
  if (!running) return settings;
  const std::optional<voice_runtime::VoicePreset> preset = voice_runtime::current_preset(*running->slots());
  if (!preset) return settings;
  // The preset's language replaces the stored one in every case, while emojis and moderation do so
  // only when the preset sets them; otherwise the stored choice stands.
  settings.default_lang = preset->lang;
  if (preset->emojis) settings.emojis = preset->emojis;
  if (preset->moderation) settings.moderation = *preset->moderation;
  return settings;
}

json::OrderedValue moderation_preview(const std::string& text, std::optional<voice_core::Lang> lang,
                                      const voice_chat::Wire& settings) {
  const voice_chat::Moderator moderator(settings.moderation, settings.default_lang);
  // Filled by the scan with the words and spans that the rest of the method reads.
  voice_chat::FoldedText folded;
  const voice_chat::ScanSummary summary = moderator.scan(text, folded);

  json::OrderedValue tokens = json::OrderedValue::array();
  for (const auto& word : folded.words) tokens.push_back(std::string(folded.single_of(word)));
  json::OrderedValue hits = json::OrderedValue::array();
  for (const auto& span : folded.spans) {
    json::OrderedValue hit = json::OrderedValue::object();
    // The span's offsets point into the original text, so the hit shows the spelling as written,
    // not the folded form; a span from 3 to 7 gives the four bytes starting at 3.
    hit["text"] = text.substr(span.source_start, span.source_end - span.source_start);
    // An entry index outside the moderator's list gives an empty word rather than a read past its
    // end.
    hit["word"] = span.entry < moderator.entries().size() ? moderator.entries()[span.entry].word : std::string();
    hit["severity"] = name_of(kSeverities, span.severity);
    hit["category"] = name_of(kCategories, span.category);
    hit["action"] = name_of(kActions, span.action);
    hits.push_back(std::move(hit));
  }
  std::string censored;
  voice_chat::rewrite_spans(text, folded.spans, censored);
  const std::string_view action = summary.action == voice_chat::kNoValue ? "read" : name_of(kActions, summary.action);

  voice_chat::SpamGuard guard(settings.spam);
  const voice_chat::SpamVerdict verdict = guard.check(0, text, 0);

  json::OrderedValue out = json::OrderedValue::object();
  // This refers to a value inside out, so fill it completely before adding further keys to out,
  // which could move it.
  json::OrderedValue& report = out["report"] = json::OrderedValue::object();
  report["tokens"] = std::move(tokens);
  report["hits"] = std::move(hits);
  report["action"] = action;
  report["censored"] = censored;
  out["spam"] = verdict.spam ? json::OrderedValue(std::string(voice_chat::spam_rule_key(verdict.rule))) : json::OrderedValue(nullptr);
  // Only "skip" or a spam verdict silences the message: "beep" and "omit_word" still give spoken
  // text, and spam silences even a message whose action is "read".
  const bool silent = action == "skip" || verdict.spam;
  out["spoken"] = silent ? std::string() : voice_chat::speakable_text(censored, lang.value_or(settings.default_lang), settings);
  return out;
}

std::expected<json::OrderedValue, voice_core::VoiceError> voice_moderation_preview(const VoiceService& voice,
                                                                                   const ModerationPreviewArgs& args) {
  auto text = clean_preview_text(args.text);
  if (!text) return std::unexpected(text.error());
  // The cleaned text is the one scanned, so tokens and hits describe it and not the raw argument.
  return moderation_preview(*text, args.lang, preview_reader_settings(voice));
}

std::string voice_test_text(const TestTextArgs& args, std::uint64_t now_ms) {
  return voice_runtime::sample_test_text(args.lang, now_ms);
}

}  // namespace qv::app::voice

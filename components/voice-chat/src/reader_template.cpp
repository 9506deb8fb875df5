// qv/voice_chat/reader_template.cpp - built-in templates and their filling.
#include "qv/voice_chat/reader_template.hpp"

#include "qv/voice_chat/clean.hpp"
#include "qv/voice_chat/numbers.hpp"
#include "qv/voice_chat/speak.hpp"
#include "unicode.hpp"

#include <array>

namespace qv::voice_chat {
namespace {

using voice_core::Lang;

// Turns a queued chat item into the sentence to be spoken. choose picks a pattern by item kind,
// preferring a configured override to the built-in one for the language, and render_template fills
// its placeholders. Message, user and gift texts each take their own route through cleaning,
// pronunciation and symbol reading before they are inserted. The built-in table is indexed by
// lang_index, and its entries must follow the field order of this struct.
struct Templates {
  std::string_view comment, gift, gift_one, follow, share;
};

constexpr std::array<Templates, voice_core::kLangCount> kTemplates = {{
    {"{user} dice: {msg}", "{user} envió {count} {gift}", "{user} envió {gift}", "{user} te sigue",
     "{user} compartió el directo"},
    {"{user} says: {msg}", "{user} sent {count} {gift}", "{user} sent {gift}", "{user} followed you",
     "{user} shared the live"},
    {"{user} disse: {msg}", "{user} enviou {count} {gift}", "{user} enviou {gift}", "{user} começou a seguir você",
     "{user} compartilhou a live"},
    {"{user} dit : {msg}", "{user} a envoyé {count} {gift}", "{user} a envoyé {gift}", "{user} te suit",
     "{user} a partagé le live"},
    {"{user} sagt: {msg}", "{user} hat {count} {gift} geschickt", "{user} hat {gift} geschickt",
     "{user} folgt dir jetzt", "{user} hat den Live geteilt"},
    {"{user} dice: {msg}", "{user} ha inviato {count} {gift}", "{user} ha inviato {gift}", "{user} ti segue",
     "{user} ha condiviso la live"},
    {"{user} zegt: {msg}", "{user} stuurde {count} {gift}", "{user} stuurde {gift}", "{user} volgt je nu",
     "{user} deelde de live"},
}};

// Spoken in place of a name that is missing or has nothing left to say.
constexpr std::array<std::string_view, voice_core::kLangCount> kSomeone = {"alguien", "someone", "alguém", "quelqu'un",
                                                                           "jemand",  "qualcuno", "iemand"};

constexpr std::size_t kNameChars = 20;
constexpr std::size_t kGiftChars = 40;

bool blank(std::string_view s) { return uni::trim(s).empty(); }

// The result points into the static table or into `settings`, so `settings` must outlive it.
std::string_view choose(const QueuedChat& q, Lang lang, const Wire& settings) {
  const Templates& builtin = kTemplates[voice_core::lang_index(lang)];
  const TemplateOverrides* overrides = nullptr;
  if (const auto it = settings.templates.find(lang); it != settings.templates.end()) overrides = &it->second;
  auto pick = [&](const std::optional<std::string> TemplateOverrides::*field, std::string_view fallback) {
    // A blank override counts as unset, so it can't silence an event.
    if (overrides != nullptr && (overrides->*field) && !blank(*(overrides->*field))) {
      return std::string_view(*(overrides->*field));
    }
    return fallback;
  };
  const ChatItem& item = q.item;
  // Manual items are spoken as bare text; this comes first, so overrides don't affect them.
  if (item.is_manual()) return "{msg}";
  if (const ChatGift* gift = item.gift()) {
    // Only a count of exactly 1 uses the form without a number; 0 takes the counted pattern too.
    return gift->count == 1 ? pick(&TemplateOverrides::gift_one, builtin.gift_one)
                            : pick(&TemplateOverrides::gift, builtin.gift);
  }
  if (std::holds_alternative<ChatFollow>(item.kind)) return pick(&TemplateOverrides::follow, builtin.follow);
  if (std::holds_alternative<ChatShare>(item.kind)) return pick(&TemplateOverrides::share, builtin.share);
  return pick(&TemplateOverrides::comment, builtin.comment);
}

}  // namespace

// Makes a nickname pronounceable in steps: separate digits and punctuation, clean, apply
// pronunciation rules, read symbols. `pronouncer` may be null, which skips the rules.
void speakable_name(std::string_view name, Lang lang, const Pronouncer* pronouncer, std::string& out) {
  std::string rewritten;
  std::size_t digits = 0;
  std::size_t digits_start = 0;
  auto flush_digits = [&](std::size_t end) {
    // Runs of one to three digits are set apart with spaces and longer ones vanish: "ana99x" gives
    // "ana 99 x", and "ana2024" gives "ana". Without a pending run nothing is added.
    if (digits >= 1 && digits <= 3) {
      rewritten += ' ';
      rewritten.append(name.substr(digits_start, end - digits_start));
      rewritten += ' ';
    }
    digits = 0;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c >= '0' && c <= '9') {
      if (digits == 0) digits_start = i;
      ++digits;
      continue;
    }
    flush_digits(i);
    rewritten += (c == '-' || c == '.' || c == '_') ? ' ' : c;
  }
  // Handles digits at the very end, which no later character would flush.
  flush_digits(name.size());

  std::string cleaned;
  // The length limit is passed in before pronunciation, so replacement text isn't subject to it.
  clean_text(rewritten, CleanOptions{kNameChars, LinkPolicy::Remove, EmojiMode::Omit}, cleaned);
  if (pronouncer != nullptr && !pronouncer->empty()) {
    std::string pronounced;
    pronouncer->apply(cleaned, lang, pronounced);
    cleaned = std::move(pronounced);
  }
  std::string spoken;
  speak_symbols(cleaned, lang, false, spoken);
  // Tested last, because any earlier step may have emptied the name.
  if (blank(spoken)) {
    out += kSomeone[voice_core::lang_index(lang)];
    return;
  }
  out += spoken;
}

// Walks the pattern once, copying literal text and filling placeholders. Inserted values aren't
// scanned again, so a message containing "{user}" isn't expanded.
std::string render_template(const QueuedChat& queued, Lang lang, const Wire& settings, const Pronouncer& pronouncer) {
  const std::string_view pattern = choose(queued, lang, settings);
  std::string spoken = queued.text;
  // Done once before the loop, since a pattern may use {msg} repeatedly or not at all.
  if (!pronouncer.empty()) {
    std::string pronounced;
    pronouncer.apply(spoken, lang, pronounced);
    spoken = std::move(pronounced);
  }
  const ChatGift* gift = queued.item.gift();
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const std::size_t open = pattern.find('{', i);
    if (open == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    const std::size_t close = pattern.find('}', open);
    // An unclosed brace isn't an error; the rest of the pattern is copied as written.
    if (close == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    out.append(pattern.substr(i, open - i));
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    std::string part;
    if (name == "msg") {
      speak_symbols(spoken, lang, true, part);
      out += part;
    } else if (name == "user") {
      // An empty name makes speakable_name fall back to the word for someone, which hides the
      // nickname.
      speakable_name(queued.anonymize ? std::string_view() : std::string_view(queued.item.nickname), lang,
                     &pronouncer, out);
    } else if (name == "count") {
      // Without a gift the count is read as zero, whereas {gift} below adds nothing.
      number_words(gift != nullptr ? gift->count : 0, lang, part);
      out += part;
    } else if (name == "gift") {
      if (gift != nullptr) {
        std::string cleaned;
        // Gift names are cleaned and have their symbols read, but pronunciation rules aren't
        // applied to them.
        clean_text(gift->name, CleanOptions{kGiftChars, LinkPolicy::Remove, EmojiMode::Omit}, cleaned);
        speak_symbols(cleaned, lang, false, part);
        out += part;
      }
    } else {
      // Unknown placeholders stay visible, braces included.
      out.append(pattern.substr(open, close - open + 1));
    }
    i = close + 1;
  }
  while (!out.empty() && std::string_view(" \t\n\r\f\v").find(out.back()) != std::string_view::npos) out.pop_back();
  return out;
}

}  // namespace qv::voice_chat

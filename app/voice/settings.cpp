// voice/settings.cpp - reading, normalising, writing, loading and storing the voice settings.
#include "voice/settings.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_core/voice_id.hpp"
#include "voice/event_payloads.hpp"

namespace qv::app::voice {
namespace {

// Carries the voice settings between the settings table, JSON and VoicePrefs. Loading reads JSON
// into wire structs, converts them to a VoicePrefs while checking the language codes, and
// normalises the result. Storing writes the record as given, so callers should pass a normalised
// one. A value that does not read is copied to a second key before the defaults take its place.
constexpr log::Target kLog{"voice"};

// The stored form as read: the active map keeps its text keys until they are checked.
struct SynthWire {
  float speed = 1.0F;
  std::optional<float> temperature;
  std::optional<std::uint64_t> seed;
};
constexpr auto json_shape(std::type_identity<SynthWire>) {
  return json::record<SynthWire>("SynthOptions", json::field("speed", &SynthWire::speed, json::kDefault),
                                 json::field("temperature", &SynthWire::temperature),
                                 json::field("seed", &SynthWire::seed));
}

struct VoicesWire {
  std::map<std::string, std::string> active;
  voice_runtime::OtherLangs other_langs = voice_runtime::OtherLangs::Generic;
  voice_core::Gender generic_gender = voice_core::Gender::Female;
  SynthWire synth;
};
constexpr auto json_shape(std::type_identity<VoicesWire>) {
  return json::record<VoicesWire>("VoiceSelection", json::field("active", &VoicesWire::active, json::kDefault),
                                  json::field("other_langs", &VoicesWire::other_langs, json::kDefault),
                                  json::field("generic_gender", &VoicesWire::generic_gender, json::kDefault),
                                  json::field("synth", &VoicesWire::synth, json::kDefault));
}

struct PrefsWire {
  voice_chat::Wire reader;
  VoicesWire voices;
  voice_audio::DeviceSelector output;
  voice_audio::DeviceSelector input;
  float volume = 0.8F;
  voice_core::DeviceSpec device = voice_core::DeviceSpec::automatic();
  voice_core::Quality quality = voice_core::Quality::Fast;
  // Stays empty when the record carries no value, so normalize can derive it from the quality. A
  // default here would hide that case.
  std::optional<bool> quality_auto;
  EnrollOptions enroll;
};
// The field names must match the keys voice_prefs_value writes: undeclared keys are ignored, so a
// mismatch would silently bring back the default. Their order matters as well, because the array
// form has no names to go by.
constexpr auto json_shape(std::type_identity<PrefsWire>) {
  return json::record<PrefsWire>(
      "VoicePrefs", json::field("reader", &PrefsWire::reader, json::kDefault),
      json::field("voices", &PrefsWire::voices, json::kDefault),
      json::field("output", &PrefsWire::output, json::kDefault), json::field("input", &PrefsWire::input, json::kDefault),
      json::field("volume", &PrefsWire::volume, json::kDefault), json::field("device", &PrefsWire::device, json::kDefault),
      json::field("quality", &PrefsWire::quality, json::kDefault), json::field("quality_auto", &PrefsWire::quality_auto),
      json::field("enroll", &PrefsWire::enroll, json::kDefault));
}

// An unset value is written as null, so the key is still present. f32 keeps the short float form;
// widened to double, 0.8 would come out as 0.800000011920929.
json::Value optional_f32(const std::optional<float>& value) {
  if (!value) return nullptr;
  return json::f32(*value);
}

}  // namespace

// The member itself starts unset, so a plain VoicePrefs{} is not the same as the defaults. True is
// also what normalize derives for the fast quality.
VoicePrefs VoicePrefs::defaults() {
  VoicePrefs prefs;
  prefs.quality_auto = true;
  return prefs;
}

bool is_builtin_voice_id(std::string_view id) { return voice_core::parse_builtin_voice_id(id).has_value(); }

// Repairs values instead of rejecting them, so one bad number does not cost the user the whole
// record.
VoicePrefs VoicePrefs::normalize(VoicePrefs prefs) {
  prefs.reader = voice_chat::Wire::normalize(std::move(prefs.reader), {});
  // NaN has to be caught first because clamp would return it unchanged. Infinity falls back to 0.8
  // too, while 1.7 becomes 1.0.
  prefs.volume = std::isfinite(prefs.volume) ? std::clamp(prefs.volume, 0.0F, 1.0F) : 0.8F;
  auto& synth = prefs.voices.synth;
  // An unset temperature stays unset and NaN becomes unset. Infinity is clamped to 2.0, unlike in
  // the volume above.
  if (synth.temperature) {
    synth.temperature = std::isnan(*synth.temperature) ? std::nullopt
                                                        : std::optional(std::clamp(*synth.temperature, 0.0F, 2.0F));
  }
  synth.speed = std::isnan(synth.speed) ? 1.0F : std::clamp(synth.speed, 0.5F, 2.0F);
  // The settings side of retire_cloned_voices: without it, apply_live would try to activate the
  // cloned ids again after each start.
  std::erase_if(prefs.voices.active, [](const auto& entry) { return !is_builtin_voice_id(entry.second); });
  // For example, 3000 becomes 5000 and 20000 becomes 15000. The explicit type is needed because
  // the literals are int and deduction would fail.
  prefs.enroll.target_ms = std::clamp<std::uint64_t>(prefs.enroll.target_ms, 5000, 15000);
  prefs.enroll.takes = std::clamp<std::uint64_t>(prefs.enroll.takes, 1, 5);
  // Fills in only a missing value: an explicit false stays false even with the fast quality.
  if (!prefs.quality_auto) prefs.quality_auto = prefs.quality == voice_core::Quality::Fast;
  return prefs;
}

std::expected<VoicePrefs, json::ReadError> read_voice_prefs(const json::Value& value) {
  return read_voice_prefs(json::NodeView(value));
}

// Answers the values as stored, out-of-range numbers and cloned voice ids included; the caller
// normalises.
std::expected<VoicePrefs, json::ReadError> read_voice_prefs(json::NodeView view) {
  auto wire = json::read_node<PrefsWire>(view);
  if (!wire) return std::unexpected(std::move(wire.error()));
  VoicePrefs prefs;
  for (auto& [code, id] : wire->voices.active) {
    // One unknown language code refuses the whole record, so loading falls back to the defaults.
    // An unsuitable voice id passes here and is dropped later by normalize.
    const auto lang = voice_core::lang_from_code(code);
    if (!lang) return std::unexpected(json::ReadError{"unknown language `" + code + "` in voices.active"});
    prefs.voices.active[*lang] = std::move(id);
  }
  prefs.voices.other_langs = wire->voices.other_langs;
  prefs.voices.generic_gender = wire->voices.generic_gender;
  // Filled by position, in the order seed, temperature, speed, which is not the order SynthWire
  // declares them in.
  prefs.voices.synth = {wire->voices.synth.seed, wire->voices.synth.temperature, wire->voices.synth.speed};
  prefs.reader = std::move(wire->reader);
  prefs.output = std::move(wire->output);
  prefs.input = std::move(wire->input);
  prefs.volume = wire->volume;
  prefs.device = wire->device;
  prefs.quality = wire->quality;
  prefs.quality_auto = wire->quality_auto;
  prefs.enroll = wire->enroll;
  return prefs;
}

json::Value voice_prefs_value(const VoicePrefs& prefs) {
  json::Value active = json::Value::object();
  for (const auto& [lang, id] : prefs.voices.active) active[std::string(voice_core::lang_code(lang))] = id;
  json::Value synth = json::Value::object();
  synth["speed"] = json::f32(prefs.voices.synth.speed);
  synth["temperature"] = optional_f32(prefs.voices.synth.temperature);
  synth["seed"] = prefs.voices.synth.seed ? json::Value(*prefs.voices.synth.seed) : json::Value(nullptr);
  json::Value voices = json::Value::object();
  voices["active"] = std::move(active);
  voices["other_langs"] = sorted(prefs.voices.other_langs);
  voices["generic_gender"] = sorted(prefs.voices.generic_gender);
  voices["synth"] = std::move(synth);

  json::Value out = json::Value::object();
  out["reader"] = json::to_sorted(voice_chat::write_wire(prefs.reader));
  out["voices"] = std::move(voices);
  out["output"] = json::to_sorted(voice_audio::write_device_selector(prefs.output));
  out["input"] = json::to_sorted(voice_audio::write_device_selector(prefs.input));
  out["volume"] = json::f32(prefs.volume);
  out["device"] = json::to_sorted(voice_core::write_device_spec(prefs.device));
  out["quality"] = sorted(prefs.quality);
  out["quality_auto"] = prefs.quality_auto ? json::Value(*prefs.quality_auto) : json::Value(nullptr);
  out["enroll"] = sorted(prefs.enroll);
  return out;
}

// The parameters are taken by value because an asio awaitable runs later than the call that
// creates it; references could outlive what they point to.
boost::asio::awaitable<VoicePrefs> load_voice_settings(settings::SettingsRepository repo) {
  // Each awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto reading = repo.get(std::string(kVoiceSettingsKey));
  auto stored = co_await std::move(reading);
  // The outer result tells whether the table could be read, the inner optional whether a value
  // exists. After a failed read there is nothing to keep aside.
  if (!stored) {
    kLog.warn("voice.settings_unreadable", {{"error", stored.error().display()}});
    co_return VoicePrefs::defaults();
  }
  // A missing value is no error: the defaults are answered without a log line.
  if (!*stored) co_return VoicePrefs::defaults();
  auto read = read_voice_prefs(**stored);
  if (read) co_return VoicePrefs::normalize(std::move(*read));

  kLog.warn("voice.settings_invalid", {{"error", read.error().message}});
  // The unreadable value is kept aside once, so a later save of the defaults loses nothing.
  auto reading_kept = repo.get(std::string(kInvalidVoiceSettingsKey));
  auto kept = co_await std::move(reading_kept);
  // Copies only when the lookup succeeded and found nothing. If the lookup failed, an earlier copy
  // might exist, so nothing is written over it.
  if (kept && !*kept) {
    auto keeping = repo.set(std::string(kInvalidVoiceSettingsKey), **stored);
    auto saved = co_await std::move(keeping);
    if (saved) {
      kLog.warn("voice.settings_invalid_kept", {{"key", kInvalidVoiceSettingsKey}});
    } else {
      kLog.warn("voice.settings_invalid_keep_failed", {{"error", saved.error().display()}});
    }
  }
  // The invalid value stays under the main key until the next save, so each load before that warns
  // again. Failing to keep the copy does not change the answer.
  co_return VoicePrefs::defaults();
}

// Writes the whole record at once, replacing what was stored; a table failure is returned to the
// caller and not logged here.
boost::asio::awaitable<std::expected<void, platform::PlatformError>> store_voice_settings(
    settings::SettingsRepository repo, VoicePrefs prefs) {
  auto writing = repo.set(std::string(kVoiceSettingsKey), voice_prefs_value(prefs));
  auto stored = co_await std::move(writing);
  co_return stored;
}

}  // namespace qv::app::voice

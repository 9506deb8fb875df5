// voice/event_payloads.cpp - the payload writers of the voice UI events.
#include "voice/event_payloads.hpp"

#include <cctype>
#include <cmath>
#include <string>
#include <variant>

#include "qv/json/writer.hpp"
#include "qv/voice_chat/chat_filter.hpp"
#include "qv/voice_runtime/runtime/status.hpp"

namespace qv::app::voice {
namespace {

using namespace voice_runtime;

json::Value optional_text(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return *text;
}

// Derives the UI's kind from the code's name by dropping a leading "VOICE_" (6 characters) and
// lowering the rest, so a name like "VOICE_SOME_CODE" becomes "some_code". Renaming a code
// therefore changes what the UI receives.
std::string kind_name(voice_core::Code code) {
  std::string name(voice_core::code_name(code));
  if (name.starts_with("VOICE_")) name.erase(0, 6);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Makes an object with one key per array slot, asking key_of for the name of slot i. Counters at
// zero are written too. Two slots with the same key would leave only the later value.
template <std::size_t N>
json::Value counters(const std::array<std::uint64_t, N>& values, auto key_of) {
  json::Value out = json::Value::object();
  for (std::size_t i = 0; i < N; ++i) out[std::string(key_of(i))] = values[i];
  return out;
}

json::Value metrics_json(const voice_chat::ReaderStats& stats) {
  json::Value out = json::Value::object();
  out["received"] = stats.received;
  out["queued"] = stats.queued;
  out["merged"] = stats.merged;
  out["spoken"] = stats.spoken;
  out["evicted"] = stats.evicted;
  out["expired"] = stats.expired;
  out["cleared"] = stats.cleared;
  // Slot i is counted under the RejectReason with that numeric value. Spam and moderation below
  // use key tables instead, which must follow the order of their arrays.
  out["rejected"] = counters(stats.rejected, [](std::size_t i) {
    return voice_chat::reject_key(static_cast<voice_chat::RejectReason>(i));
  });
  out["max_pending_seen"] = stats.max_pending_seen;
  out["lang_detected"] = stats.lang_detected;
  out["lang_sticky"] = stats.lang_sticky;
  out["lang_default"] = stats.lang_default;
  out["spam"] = counters(stats.spam, [](std::size_t i) { return voice_chat::kSpamStatKeys[i]; });
  out["moderation"] = counters(stats.moderation, [](std::size_t i) { return voice_chat::kModerationStatKeys[i]; });
  return out;
}

// Indexed by the numeric value of the speaking phase, so 0 reads "start" and 3 reads "failed"; the
// order must stay that of the enum.
constexpr const char* kPhaseNames[] = {"start", "end", "skipped", "failed"};

}  // namespace

// JSON has no NaN or infinity, hence the null. Going through f32 avoids widening to double, which
// would print 0.1F as 0.10000000149011612.
json::Value real_json(float value) {
  if (!std::isfinite(value)) return nullptr;
  return json::f32(value);
}

json::Value voice_error_json(const voice_core::VoiceError& error) {
  json::Value out = json::Value::object();
  out["kind"] = kind_name(error.code());
  // Decides only the form of "detail": no key for the first three codes, an object for
  // ConsentRejected, the plain text for the rest. A newly added code falls into the default and
  // sends its text.
  switch (error.code()) {
    case voice_core::Code::Cancelled:
    case voice_core::Code::MicPermission:
    case voice_core::Code::ConsentExpired:
      break;
    case voice_core::Code::ConsentRejected:
      out["detail"] = json::Value{{"reasons", error.items()}};
      break;
    default:
      out["detail"] = error.detail();
  }
  // Independent of the switch, so a kind without "detail", such as cancelled, still carries its
  // cause when it has one.
  if (const auto& cause = error.cause()) out["cause"] = json::Value{{"code", cause->code}, {"i18n_key", cause->i18n_key}};
  return out;
}

json::Value chat_kind_json(const voice_chat::ChatKind& kind) {
  constexpr const char* kTypes[] = {"comment", "gift", "follow", "share", "manual"};
  json::Value out = json::Value::object();
  // The position of the alternative in the ChatKind variant picks the name, so reordering the
  // variant or adding to it requires the same change in kTypes.
  out["type"] = kTypes[kind.index()];
  if (const auto* gift = std::get_if<voice_chat::ChatGift>(&kind)) {
    out["name"] = gift->name;
    out["count"] = gift->count;
    // The UI key is "value" although the field is called diamonds. The other kinds get no extra
    // keys at all.
    out["value"] = gift->diamonds;
  }
  return out;
}

// Ticket and time are common to all answers and written first; the visitor then adds "kind" and
// the fields of that alternative.
json::Value action_event_json(const ActionAnswer& answer) {
  json::Value out = json::Value::object();
  out["ticket"] = answer.ticket;
  out["t_mono_us"] = answer.t_mono_us;
  std::visit(
      [&out](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, answer::Prepared>) {
          out["kind"] = "prepared";
          out["audio_ms"] = kind.audio_ms;
          out["cached"] = kind.cached;
        } else if constexpr (std::is_same_v<Kind, answer::Started>) {
          out["kind"] = "started";
          out["output_latency_ms"] = kind.output_latency_ms;
        } else if constexpr (std::is_same_v<Kind, answer::Ended>) {
          out["kind"] = "ended";
          out["output_latency_ms"] = kind.output_latency_ms;
        } else if constexpr (std::is_same_v<Kind, answer::Failed>) {
          out["kind"] = "failed";
          out["code"] = kind.code;
          out["reason"] = optional_text(kind.reason);
        } else if constexpr (std::is_same_v<Kind, answer::EngineReady>) {
          out["kind"] = "engine_ready";
          out["lang"] = sorted(kind.lang);
          out["quality"] = sorted(kind.quality);
          out["load_ms"] = kind.load_ms;
          out["already_loaded"] = kind.already_loaded;
        } else {
          // Takes whatever is not tested above. A new alternative that also has lang, code and
          // reason would compile and be reported as "engine_failed", so it needs its own branch
          // before this one.
          out["kind"] = "engine_failed";
          out["lang"] = sorted(kind.lang);
          out["code"] = kind.code;
          out["reason"] = optional_text(kind.reason);
        }
      },
      answer.kind);
  return out;
}

// Pending items keep the order the event gives them. "len" is copied from the event and not
// counted from the list.
json::Value queue_snapshot_json(const QueueEvent& queue) {
  json::Value pending = json::Value::array();
  for (const QueueItemView& item : queue.pending) {
    json::Value entry = json::Value::object();
    entry["seq"] = item.seq;
    entry["item_id"] = item.item_id;
    entry["kind"] = chat_kind_json(item.kind);
    entry["nickname"] = item.nickname;
    entry["text"] = item.text;
    entry["priority"] = item.priority;
    entry["enqueued_ms"] = static_cast<std::int64_t>(item.enqueued_ms);
    pending.push_back(std::move(entry));
  }
  json::Value out = json::Value::object();
  out["len"] = queue.len;
  out["pending"] = std::move(pending);
  out["metrics"] = metrics_json(queue.metrics);
  return out;
}

// Serves all phases with the same set of keys; values that do not apply to a phase are null, so
// the UI can read each key without testing for it.
json::Value speaking_event_json(const SpeakingEvent& speaking) {
  json::Value out = json::Value::object();
  out["phase"] = kPhaseNames[static_cast<std::size_t>(speaking.phase)];
  out["seq"] = speaking.seq;
  out["item_id"] = speaking.item_id;
  out["kind"] = chat_kind_json(speaking.kind);
  out["nickname"] = speaking.nickname;
  out["lang"] = sorted(speaking.lang);
  // The voice id is a plain string, where empty means none, so it is turned into null by hand;
  // optional_text covers only real optionals.
  out["voice_id"] = speaking.voice_id.empty() ? json::Value(nullptr) : json::Value(speaking.voice_id);
  out["text"] = speaking.text;
  out["simulated"] = speaking.simulated;
  out["queue_wait_ms"] = static_cast<std::int64_t>(speaking.queue_wait_ms);
  // The test is for presence, not for the value: a delay of 0 ms is sent as 0, and only a missing
  // one as null.
  out["start_delay_ms"] = speaking.start_delay_ms ? json::Value(*speaking.start_delay_ms) : json::Value(nullptr);
  if (speaking.stats) {
    out["stats"] = json::Value{{"audio_ms", speaking.stats->audio_ms},
                               {"synth_ms", speaking.stats->synth_ms},
                               {"first_chunk_ms", speaking.stats->first_chunk_ms},
                               {"rtf", real_json(speaking.stats->rtf)}};
  } else {
    out["stats"] = nullptr;
  }
  out["error"] = speaking.error ? voice_error_json(*speaking.error) : json::Value(nullptr);
  out["speed"] = real_json(speaking.speed);
  out["quality"] = sorted(speaking.quality);
  out["preset_id"] = optional_text(speaking.preset_id);
  out["preset_name"] = optional_text(speaking.preset_name);
  out["device"] = speaking.device ? json::to_sorted(voice_core::write_device_spec(*speaking.device)) : json::Value(nullptr);
  return out;
}

// The snapshot writer is given voice_error_json as a callback, so errors in the status have the
// same form as in events. The error is built with sorted keys before the conversion, so its own
// keys stay in byte order inside the declared order of the report.
json::OrderedValue status_report_json(const StatusSnapshot& snapshot) {
  return status_snapshot_json(snapshot,
                              [](const voice_core::VoiceError& error) { return json::to_ordered(voice_error_json(error)); });
}

// Built from the same report that status_report_json returns, so event and command answer carry
// the same content and differ only in key order.
json::Value status_event_json(const StatusSnapshot& snapshot) { return json::to_sorted(status_report_json(snapshot)); }

json::Value download_event_json(const DownloadProgress& progress) {
  return json::to_sorted(download_progress_json(progress));
}

}  // namespace qv::app::voice

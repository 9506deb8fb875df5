// tests/events_test.cpp - listener fan-out, the UI event names and the payload forms.
#include "voice/events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "qv/log/capture_sink.hpp"
#include "voice/event_payloads.hpp"

namespace qv::app::voice {
namespace events_test {
namespace {

using namespace voice_runtime;

// Runs voice runtime events through a UiEventSink whose emitter only records, then checks what the
// listeners heard and what the UI would receive. RecordingEmitter copies each name and payload, so
// both can still be compared after emit returns. Action events go first to the registered
// listeners and then to the emitter, while other events go to the emitter alone. The remaining
// tests compare the JSON form of each event as text, so a renamed, missing or reordered key fails
// them.
struct RecordingEmitter final : platform::UiEventSink {
  std::vector<std::pair<std::string, json::Value>> events;
  void emit(std::string_view name, const json::Value& payload) override { events.emplace_back(name, payload); }
};

// The fixed time 77 is what the expected payloads below show as t_mono_us.
ActionAnswer answer_of(AnswerKind kind, std::uint64_t ticket) {
  ActionAnswer answer;
  answer.kind = std::move(kind);
  answer.ticket = ticket;
  answer.t_mono_us = 77;
  return answer;
}

TEST(VoiceEvents, ListenersRunInOrderBeforeTheUiEventAndAFailingOneStopsNothing) {
  log::ScopedCapture logs;
  auto emitter = std::make_shared<RecordingEmitter>();
  auto listeners = std::make_shared<ActionListeners>();
  UiEventSink sink(emitter, listeners);
  std::vector<std::string> heard;
  // Records its call before throwing, so the test can tell a listener that ran and failed from one
  // that was skipped.
  const auto failing = listeners->add(std::make_shared<const VoiceListener>([&](const ActionAnswer&) {
    heard.push_back("first");
    throw std::runtime_error("boom");
  }));
  // The id exists only once add returns, but the lambda needs it. It is captured by reference and
  // read later, during emit.
  std::uint64_t self = 0;
  self = listeners->add(std::make_shared<const VoiceListener>([&](const ActionAnswer&) {
    heard.push_back("self");
    // Changes the listener list while emit is still going through it, so emit must neither hold a
    // lock that remove needs nor lose its place in the list.
    listeners->remove(self);  // the call still completes
  }));
  auto twice = std::make_shared<const VoiceListener>([&](const ActionAnswer&) { heard.push_back("twice"); });
  // Adding the same pointer twice makes two registrations, each with its own id.
  const auto first_twice = listeners->add(twice);
  (void)listeners->add(twice);
  EXPECT_LT(failing, self);

  sink.emit({answer_of(answer::Started{12}, 9)});
  // All four registrations ran in the order they were added, although the first threw and the
  // second removed itself.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "self", "twice", "twice"}));
  ASSERT_EQ(emitter->events.size(), 1U);
  EXPECT_EQ(emitter->events[0].first, "voice://action");
  const auto panicked = logs.sink().events_with_key("voice.action_listener_panicked");
  // The exception is swallowed by the sink and logged once, for the one listener that threw.
  ASSERT_EQ(panicked.size(), 1U);

  heard.clear();
  listeners->remove(first_twice);
  // Removing an id that is already gone must do nothing. If removal went by pointer, this call
  // would also drop the second "twice" and the next emit would hear only "first".
  listeners->remove(first_twice);
  sink.emit({answer_of(answer::Ended{3}, 9)});
  // The failing listener stays registered after its exception, while "self" is gone since the
  // first emit.
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "twice"}));

  heard.clear();
  sink.emit({QueueEvent{}});
  EXPECT_TRUE(heard.empty()) << "only action events reach listeners";
  EXPECT_EQ(emitter->events.back().first, "voice://queue");
}

TEST(VoiceEvents, ActionPayloadsAreFlatWithSortedKeys) {
  struct Case {
    AnswerKind kind;
    std::string json;
  };
  // Fields of each kind sit beside kind, ticket and t_mono_us instead of in a nested object:
  // Prepared{1200, true} gives audio_ms 1200 and cached true at the top level. An unset reason is
  // written as null, not left out.
  const std::vector<Case> cases = {
      {answer::Prepared{1200, true}, R"({"audio_ms":1200,"cached":true,"kind":"prepared","t_mono_us":77,"ticket":5})"},
      {answer::Started{40}, R"({"kind":"started","output_latency_ms":40,"t_mono_us":77,"ticket":5})"},
      {answer::Ended{40}, R"({"kind":"ended","output_latency_ms":40,"t_mono_us":77,"ticket":5})"},
      {answer::Failed{"unknown_ticket", std::nullopt},
       R"({"code":"unknown_ticket","kind":"failed","reason":null,"t_mono_us":77,"ticket":5})"},
      {answer::EngineReady{voice_core::Lang::En, voice_core::Quality::High, 900, false},
       R"({"already_loaded":false,"kind":"engine_ready","lang":"en","load_ms":900,"quality":"high","t_mono_us":77,"ticket":5})"},
      {answer::EngineFailed{voice_core::Lang::Nl, "VOICE_MODEL_MISSING", "falta"},
       R"({"code":"VOICE_MODEL_MISSING","kind":"engine_failed","lang":"nl","reason":"falta","t_mono_us":77,"ticket":5})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::to_text(action_event_json(answer_of(c.kind, 5))), c.json);
}

TEST(VoiceEvents, QueueSpeakingAndErrorForms) {
  QueueEvent queue;
  // Set apart from the single pending item on purpose: the payload must report this field, 25, and
  // not the size of the list.
  queue.len = 25;
  queue.pending.push_back({3, "tt:1", voice_chat::ChatGift{"Rosa", 2, 1}, "ana", "", 4, 1000});
  const json::Value q = queue_snapshot_json(queue);
  EXPECT_EQ(q["len"], 25);
  EXPECT_EQ(json::to_text(q["pending"][0]["kind"]), R"({"count":2,"name":"Rosa","type":"gift","value":1})");
  // Every rejection reason has a key even while its count is zero, so adding or removing a reason
  // changes this number.
  EXPECT_EQ(q["metrics"]["rejected"].size(), 14U);
  EXPECT_EQ(q["metrics"]["rejected"]["queue_full"], 0);

  SpeakingEvent speaking;
  speaking.phase = SpeakingPhase::Skipped;
  speaking.kind = voice_chat::ChatComment{};
  // JSON has no NaN, so such a speed must reach the UI as null.
  speaking.speed = std::nanf("");
  const json::Value s = speaking_event_json(speaking);
  EXPECT_EQ(s["phase"], "skipped");
  EXPECT_TRUE(s["stats"].is_null());
  EXPECT_TRUE(s["error"].is_null());
  EXPECT_TRUE(s["speed"].is_null());
  EXPECT_EQ(json::to_text(s["kind"]), R"({"type":"comment"})");

  // The detail key follows the error: absent for Cancelled, an object with the reasons for a
  // rejected consent, a plain string for a missing model.
  EXPECT_EQ(json::to_text(voice_error_json(voice_core::VoiceError(voice_core::Code::Cancelled))), R"({"kind":"cancelled"})");
  EXPECT_EQ(json::to_text(voice_error_json(voice_core::VoiceError::consent_rejected({"a", "b"}))),
            R"({"detail":{"reasons":["a","b"]},"kind":"consent_rejected"})");
  EXPECT_EQ(json::to_text(voice_error_json(voice_core::VoiceError(voice_core::Code::ModelMissing, "es"))),
            R"({"detail":"es","kind":"model_missing"})");
  EXPECT_TRUE(real_json(-INFINITY).is_null());
}

TEST(VoiceEvents, StatusAndDownloadEventsReachTheUiWithSortedKeys) {
  auto emitter = std::make_shared<RecordingEmitter>();
  UiEventSink sink(emitter, std::make_shared<ActionListeners>());

  StatusSnapshot status;
  status.quality = voice_core::Quality::High;
  status.catalog.last_error = voice_core::VoiceError(voice_core::Code::Download, "catálogo: sin sesión");
  status.qvtts_version = "1.2";
  sink.emit({status});
  DownloadProgress progress;
  progress.lang = voice_core::Lang::Pt;
  progress.id = "pt-fast";
  progress.file = "pt-fast.gguf";
  progress.phase = voice_engine::DownloadPhase::Downloading;
  progress.received = 10;
  progress.total = 40;
  progress.pack_received = 110;
  progress.pack_total = 140;
  sink.emit({progress});

  ASSERT_EQ(emitter->events.size(), 2U);
  EXPECT_EQ(emitter->events[0].first, "voice://status");
  // Refers to an element inside the vector, so no emit may follow while it is in use: growing the
  // vector could move the element.
  const json::Value& report = emitter->events[0].second;
  std::vector<std::string> keys;
  for (const auto& [key, value] : report.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"asr", "catalog", "engines", "hw", "models", "plan", "quality",
                                            "qvtts_version", "reader", "whisper_version"}));
  EXPECT_EQ(report["quality"], "high");
  EXPECT_TRUE(report["asr"].is_null());
  EXPECT_EQ(json::to_text(report["catalog"]["last_error"]), R"({"detail":"catálogo: sin sesión","kind":"download"})");
  // A default snapshot still writes every reader field, with null for speaking_seq when nothing is
  // being spoken.
  EXPECT_EQ(json::to_text(report["reader"]),
            R"({"enabled":false,"in_flight":0,"inbox_dropped":0,"paused":false,"pending":0,"pushed":0,"speaking_seq":null})");

  EXPECT_EQ(emitter->events[1].first, "voice://download");
  // The file and pack counters are separate: this file stands at 10 of 40 while the whole pack
  // stands at 110 of 140.
  EXPECT_EQ(json::to_text(emitter->events[1].second),
            R"({"file":"pt-fast.gguf","id":"pt-fast","lang":"pt","pack_received":110,"pack_total":140,)"
            R"("phase":"downloading","received":10,"total":40})");

  // The command's form keeps the declared order.
  std::vector<std::string> declared;
  // Built from the same snapshot as the event above, so both forms carry the same ten keys and
  // differ only in their order.
  const json::OrderedValue ordered = status_report_json(status);
  for (const auto& [key, value] : ordered.items()) declared.push_back(key);
  EXPECT_EQ(declared, (std::vector<std::string>{"hw", "plan", "quality", "engines", "reader", "models", "asr",
                                                "catalog", "qvtts_version", "whisper_version"}));
}

}  // namespace
}  // namespace events_test
}  // namespace qv::app::voice

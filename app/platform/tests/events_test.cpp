// Tests of the UI event emitter: payload key order, and the two failures it logs instead of raising.
#include "platform/events.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "qv/log/capture_sink.hpp"

namespace qv::app::platform {
namespace test_payloads {

// Drives emit_event and emit_record through two sinks: RecordingSink receives a json::Value and
// keeps its text, while ShellEventSink passes a name and JSON text to a callback that may refuse
// them. Key order tells which path a payload took: sorted once it has been a json::Value, declared
// order when a record is written out directly. Failed conversions and refused deliveries are
// looked for in the log, and the tests catch no exception from the emitters.
struct ProblemRaised {
  std::int64_t since_ms = 0;
  std::string kind;
};
// since_ms stands before kind, the reverse of sorted order. If they were swapped, both orders
// would give the same text and the order checks would prove nothing.
constexpr auto json_shape(std::type_identity<ProblemRaised>) {
  return json::record<ProblemRaised>("ProblemRaised", json::field("since_ms", &ProblemRaised::since_ms),
                                     json::field("kind", &ProblemRaised::kind));
}

// A payload whose conversion reports an error, as a custom serialiser may.
struct Unconvertible {};
// Has to stay in the namespace of Unconvertible, where argument-dependent lookup finds it.
inline void to_json(json::Value&, const Unconvertible&) { throw std::runtime_error("no se puede convertir"); }

}  // namespace test_payloads

namespace events_test {
namespace {

struct Delivered {
  std::string name;
  std::string payload_text;
};

class RecordingSink final : public UiEventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    // Copies the name and renders the payload during the call, because the view and the reference
    // need not outlive it.
    delivered.push_back({std::string(name), json::to_text(payload)});
  }
  std::vector<Delivered> delivered;
};

TEST(EmitEvent, PayloadObjectsReachTheSinkWithSortedKeys) {
  RecordingSink sink;
  emit_event(sink, "problems:changed", test_payloads::ProblemRaised{1700, "api_unreachable"});
  ASSERT_EQ(sink.delivered.size(), 1u);
  EXPECT_EQ(sink.delivered[0].name, "problems:changed");
  EXPECT_EQ(sink.delivered[0].payload_text, R"({"kind":"api_unreachable","since_ms":1700})");
}

TEST(EmitRecord, RecordsReachTheShellWithTheirKeysInDeclaredOrder) {
  std::vector<std::string> texts;
  ShellEventSink shell([&](std::string_view, std::string_view payload_json) -> std::expected<void, std::string> {
    texts.emplace_back(payload_json);
    return {};
  });
  // The same values go out three times. The shell sink gets the record's own text, with since_ms
  // first, then the sorted text from emit_event. RecordingSink takes a json::Value, so even
  // emit_record reaches it with sorted keys.
  emit_record(shell, "problems:changed", test_payloads::ProblemRaised{1700, "api_unreachable"});
  emit_event(shell, "problems:changed", test_payloads::ProblemRaised{1700, "api_unreachable"});
  RecordingSink values;
  emit_record(values, "problems:changed", test_payloads::ProblemRaised{1700, "api_unreachable"});

  EXPECT_EQ(texts, (std::vector<std::string>{R"({"since_ms":1700,"kind":"api_unreachable"})",
                                             R"({"kind":"api_unreachable","since_ms":1700})"}));
  ASSERT_EQ(values.delivered.size(), 1u);
  EXPECT_EQ(values.delivered[0].payload_text, R"({"kind":"api_unreachable","since_ms":1700})");
}

TEST(EmitEvent, EventsFromOneTaskArriveInOrder) {
  RecordingSink sink;
  // Each payload is its own index, so the text at position i must read as i; a lost or swapped
  // event shows up at once.
  for (int i = 0; i < 5; ++i) emit_event(sink, "capture://events", json::Value(i));
  ASSERT_EQ(sink.delivered.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sink.delivered[i].payload_text, std::to_string(i));
}

TEST(EmitEvent, AnUnconvertiblePayloadIsLoggedAndNotEmitted) {
  log::ScopedCapture capture;
  RecordingSink sink;
  // to_json throws inside this call. An exception that got out would fail the test here, before
  // the log is looked at.
  emit_event(sink, "settings:changed", test_payloads::Unconvertible{});

  EXPECT_TRUE(sink.delivered.empty());
  const std::vector<log::CapturedEvent> logged = capture.sink().events_with_key("events.serialize_failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, log::Level::Error);
  EXPECT_EQ(logged[0].text("event"), "settings:changed");
  // Searches for the message instead of comparing it, so other text may stand around it.
  EXPECT_NE(logged[0].text("error").find("no se puede convertir"), std::string::npos);
}

TEST(ShellEventSink, DeliversValidNamesAndLogsRefusals) {
  struct Case {
    std::string name;
    bool shell_refuses;
    bool delivered;
  };
  // Underscore, hyphen, colon and slash are accepted in a name; a space, an empty name and the
  // non-ASCII ñ are not. For those three the callback would have agreed, so the refusal has to
  // come from the sink itself. The last case is the reverse: a valid name that the shell turns
  // down.
  const Case cases[] = {
      {"settings:changed", false, true},
      {"capture://events", false, true},
      {"live_profiles://status", false, true},
      {"roblox-bridge://view", false, true},
      {"bad name", false, false},
      {"", false, false},
      {"ñandú:changed", false, false},
      {"problems:changed", true, false},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the failure count below from including earlier refusals.
    log::ScopedCapture capture;
    std::vector<std::string> seen;
    ShellEventSink sink([&](std::string_view name, std::string_view) -> std::expected<void, std::string> {
      if (c.shell_refuses) return std::unexpected(std::string("ventana cerrada"));
      seen.emplace_back(name);
      return {};
    });
    emit_event(sink, c.name, json::Value::object());

    EXPECT_EQ(seen.size(), c.delivered ? 1u : 0u) << c.name;
    const std::vector<log::CapturedEvent> failed = capture.sink().events_with_key("events.emit_failed");
    ASSERT_EQ(failed.size(), c.delivered ? 0u : 1u) << c.name;
    if (!c.delivered) {
      EXPECT_EQ(failed[0].level, log::Level::Warn);
      EXPECT_EQ(failed[0].text("event"), c.name);
      // The error text is known here just for a refusal by the shell, which must be logged as
      // given. For a bad name the level and the name are checked, but not the wording.
      if (c.shell_refuses) {
        EXPECT_EQ(failed[0].text("error"), "ventana cerrada");
      }
    }
  }
}

}  // namespace
}  // namespace events_test
}  // namespace qv::app::platform

// tests/document_json_test.cpp - the document's JSON text: the golden text of a small live, the form of an empty
// non-final document, string escapes, and a text that is not UTF-8.
#include "qv/ingest_core/document_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support.hpp"

namespace qv::ingest_core {
namespace document_json_test {
namespace {

using testing::id;
using testing::small_live;

// Holds the writer's output to exact text, for a filled document and for one with empty sections,
// then checks escaping and the refusal of invalid UTF-8. The comparisons are made on bytes, not on
// parsed values, so a changed key order, an added space or a different escape fails. The filled
// case comes from the shared small_live fixture, so a change to that fixture has to be matched in
// this literal. The later tests vary one text field at a time and search for it or read the error.
constexpr std::string_view kSmallLiveJson =
    R"json({"schema_version":"ingest/v1","batch_id":"01900000-0000-7000-8000-000000000001",)json"
    R"json("created_at":"2024-05-01T20:16:00.000Z","agent_version":"0.1.44153","final":true,)json"
    R"json("live":{"live_id":"01900000-0000-7000-8000-0000000000aa","room_id":"7360000000000000001",)json"
    R"json("unique_id":"rosa.fan","observer":false,"started_at":"2024-05-01T20:00:00.000Z",)json"
    R"json("ended_at":"2024-05-01T20:15:30.250Z","end_reason":"user_stop"},)json"
    R"json("game_sessions":[{"game_session_id":"01900000-0000-7000-8000-0000000000b1",)json"
    R"json("game_id":"01900000-0000-7000-8000-0000000000c1","platform":"roblox",)json"
    R"json("started_at":"2024-05-01T20:01:00.000Z","ended_at":null}],)json"
    R"json("viewers":[{"viewer_id":"501","unique_id":"ana_01","nickname":"Ana ✨",)json"
    R"json("avatar_url":"https://cdn.example/a.webp"},)json"
    R"json({"viewer_id":"502","unique_id":"bruno","nickname":"Bru \"B\"","avatar_url":null}],)json"
    R"json("gifts":[{"seq":1,"ts":"2024-05-01T20:01:05.000Z","viewer_id":"501",)json"
    R"json("game_id":"01900000-0000-7000-8000-0000000000c1","game_session_id":"01900000-0000-7000-8000-0000000000b1",)json"
    R"json("gift_id":"5655","gift_name":"Rose","gift_image_url":null,"count":10,"diamonds_unit":1,)json"
    R"json("diamonds_total":10,"streak_id":"9001"},)json"
    R"json({"seq":3,"ts":"2024-05-01T20:02:10.500Z","viewer_id":"502","game_id":null,"game_session_id":null,)json"
    R"json("gift_id":"6064","gift_name":"GG","gift_image_url":"https://cdn.example/gg.png","count":1,)json"
    R"json("diamonds_unit":5,"diamonds_total":5,"streak_id":null}],)json"
    R"json("comments":[{"seq":2,"ts":"2024-05-01T20:01:30.000Z","viewer_id":"502",)json"
    R"json("game_id":"01900000-0000-7000-8000-0000000000c1","game_session_id":"01900000-0000-7000-8000-0000000000b1",)json"
    R"json("text":"hola\n\"todos\" \\o/ 😀"}],)json"
    R"json("interactions":[{"seq":4,"ts":"2024-05-01T20:01:40.000Z","viewer_id":"501",)json"
    R"json("game_id":"01900000-0000-7000-8000-0000000000c1","game_session_id":"01900000-0000-7000-8000-0000000000b1",)json"
    R"json("type":"follow","sub_months":null},)json"
    R"json({"seq":5,"ts":"2024-05-01T20:02:20.000Z","viewer_id":"502","game_id":null,"game_session_id":null,)json"
    R"json("type":"subscribe","sub_months":3}],)json"
    R"json("minutes":[{"minute_ts":"2024-05-01T20:01:00.000Z","viewers":120,"likes":15,"joins":3,"comments":1,)json"
    R"json("gifts":10,"diamonds":10},)json"
    R"json({"minute_ts":"2024-05-01T20:02:00.000Z","viewers":null,"likes":0,"joins":0,"comments":0,"gifts":1,)json"
    R"json("diamonds":5}]})json";

// Fixes the key order within each object, the absence of white space and the writing of unset
// optional values as null instead of leaving the key out. The comment text also shows that a
// newline, quotes and a backslash are escaped, while the solidus and the emoji are written as they
// are.
TEST(DocumentJson, SmallLiveIsTheGoldenText) {
  const auto json = document_json(small_live());
  ASSERT_TRUE(json.has_value()) << json.error().message();
  EXPECT_EQ(*json, kSmallLiveJson);
}

// Sections without entries are still written as [], and an unset end time or reason as null, so a
// reader finds the same keys in every document. The schema version is not set here and comes from
// the default of BatchDocument.
TEST(DocumentJson, EmptyNonFinalDocumentWritesNullEndsAndEmptySections) {
  BatchDocument doc;
  doc.batch_id = id(2);
  doc.created_at = "2024-05-01T20:10:00.000Z";
  doc.agent_version = "0.1.44153";
  // Filled by position: live id, room id, unique id, observer flag and start time, then two empty
  // optionals for the end time and the end reason. Here the room id is \"0\" and the unique id is
  // a string of digits, and both must stay quoted strings.
  doc.live = LiveSection{id(0xAA), "0", "7360000000000000001", true, "2024-05-01T20:00:00.000Z", {}, {}};
  const auto json = document_json(doc);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, R"({"schema_version":"ingest/v1","batch_id":"01900000-0000-7000-8000-000000000002",)"
                   R"("created_at":"2024-05-01T20:10:00.000Z","agent_version":"0.1.44153","final":false,)"
                   R"("live":{"live_id":"01900000-0000-7000-8000-0000000000aa","room_id":"0",)"
                   R"("unique_id":"7360000000000000001","observer":true,"started_at":"2024-05-01T20:00:00.000Z",)"
                   R"("ended_at":null,"end_reason":null},"game_sessions":[],"viewers":[],"gifts":[],"comments":[],)"
                   R"("interactions":[],"minutes":[]})");
}

// Each case pairs a raw text with the JSON string expected for it, quotes included.
TEST(DocumentJson, EscapesQuotesBackslashesAndEveryCharacterBelowASpace) {
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x7f and /", "\"\x7f and /\""},  // DEL and the solidus stay as they are
      {"ñ 日本 \xF0\x9F\x8E\x81", "\"ñ 日本 \xF0\x9F\x8E\x81\""},
  };
  for (const Case& c : cases) {
    // The trace shows the escaped form, since the raw text may hold control characters that would
    // spoil the log.
    SCOPED_TRACE(c.written);
    BatchDocument doc;
    doc.comments = {CommentEntry{1, "t", "1", {}, {}, c.text}};
    const auto json = document_json(doc);
    ASSERT_TRUE(json.has_value());
    // `text` is the last key of a comment, so the closing brace in the search proves that the
    // value ends where expected and has nothing after it.
    EXPECT_NE(json->find(R"("text":)" + c.written + "}"), std::string::npos) << *json;
  }
}

TEST(DocumentJson, TextThatIsNotUtf8FailsAsJson) {
  BatchDocument doc = small_live();
  // C0 AF is an overlong encoding of '/', which UTF-8 forbids. It catches a check that looks only
  // at the pattern of lead and continuation bytes.
  doc.viewers[1].nickname = "Bru\xC0\xAF";
  const auto json = document_json(doc);
  ASSERT_FALSE(json.has_value());
  EXPECT_EQ(json.error().code, Code::Json);
  // The message is in Spanish and names the key that held the bad text, so the failing field can
  // be found without dumping the document.
  EXPECT_EQ(json.error().message(), "json: texto UTF-8 no válido en `nickname`");
}

}  // namespace
}  // namespace document_json_test
}  // namespace qv::ingest_core

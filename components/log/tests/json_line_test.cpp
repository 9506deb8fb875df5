// Tests of the JSON line: exact text at a fixed instant, key order, the line's own keys, redaction.
#include "qv/log/json_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv::log {
namespace json_line_test {
namespace {

// Formats records at one fixed instant, 1714564800250 ms after the Unix epoch or
// 2024-05-01T12:00:00.250Z, so that whole lines can be compared byte for byte. The tests go
// through line_of, which needs neither a sink nor a clock. The expected texts fix the key order as
// well as the values, so a change in either fails them.
constexpr std::int64_t k20240501T120000_250 = 1714564800250;

// With the default, empty folders no path is replaced, so "/srv/agent.db" comes out as given.
std::string line_of(Level level, std::string_view target, std::string_view key, std::vector<Field> fields,
                    const UserFolders& folders = {}) {
  const PathRedactor paths(folders);
  return format_json_line(Record{level, target, key, fields}, k20240501T120000_250, paths);
}

TEST(JsonLine, GoldenLinesAtAFixedInstant) {
  struct Case {
    Level level;
    std::vector<Field> fields;
    std::string expected;
  };
  // Fields are passed unsorted, and the line's own keys are sorted among them by byte value: "A"
  // lands before "level" and "z" after "ts". The size 1 << 63 is one above the largest
  // std::int64_t, so it comes out right only if it stays unsigned.
  const Case cases[] = {
      {Level::Info, {}, R"({"level":"INFO","msg":"db.opened","target":"db","ts":"2024-05-01T12:00:00.250Z"})"},
      {Level::Error,
       {{"path", "/srv/agent.db"},
        {"attempt", 3},
        {"fatal", false},
        {"ratio", 0.5},
        {"size", std::uint64_t{1} << 63},
        {"extra", nullptr}},
       R"({"attempt":3,"extra":null,"fatal":false,"level":"ERROR","msg":"db.opened","path":"/srv/agent.db",)"
       R"("ratio":0.5,"size":9223372036854775808,"target":"db","ts":"2024-05-01T12:00:00.250Z"})"},
      {Level::Trace,
       {{"z", -1}, {"A", "upper first"}},
       R"({"A":"upper first","level":"TRACE","msg":"db.opened","target":"db","ts":"2024-05-01T12:00:00.250Z","z":-1})"},
      {Level::Debug,
       {{"ok", true}},
       R"({"level":"DEBUG","msg":"db.opened","ok":true,"target":"db","ts":"2024-05-01T12:00:00.250Z"})"},
      {Level::Warn,
       {{"text", "comillas \" y \\ y\nsalto ñ"}},
       R"({"level":"WARN","msg":"db.opened","target":"db","text":"comillas \" y \\ y\nsalto ñ","ts":"2024-05-01T12:00:00.250Z"})"},
  };
  for (const Case& c : cases) {
    // The expected texts leave out the newline that ends a line; it is added here.
    EXPECT_EQ(line_of(c.level, "db", "db.opened", c.fields), c.expected + "\n");
  }
}

// The second value has another type, so the replacement covers the kind as well as the content,
// and "n" appears once.
TEST(JsonLine, ALaterFieldReplacesAnEarlierOneOfTheSameName) {
  EXPECT_EQ(line_of(Level::Info, "t", "k", {{"n", 1}, {"n", "two"}}),
            R"({"level":"INFO","msg":"k","n":"two","target":"t","ts":"2024-05-01T12:00:00.250Z"})"
            "\n");
}

// The "field." prefix keeps both values: the caller's "target" survives as "field.target" beside
// the real one. "reason" clashes with nothing and keeps its name.
TEST(JsonLine, FieldsNamedLikeTheLineKeysAreRenamedAndNeverReplaceThem) {
  const std::string line =
      line_of(Level::Warn, "capture", "capture.stopped",
              {{"target", "tiktok"}, {"ts", 5}, {"level", "low"}, {"msg", "hola"}, {"reason", "user_stop"}});
  EXPECT_EQ(line, R"({"field.level":"low","field.msg":"hola","field.target":"tiktok","field.ts":5,"level":"WARN",)"
                  R"("msg":"capture.stopped","reason":"user_stop","target":"capture","ts":"2024-05-01T12:00:00.250Z"})"
                  "\n");
}

// The numeric password shows that the field's name decides, not the type of its value.
TEST(JsonLine, SecretsAndFoldersNeverReachTheLine) {
  const UserFolders folders{"", "/home/ana"};
  const std::string line =
      line_of(Level::Info, "auth", "auth.login.succeeded",
              {{"accessToken", "eyJhbGciOi"}, {"password", 1234}, {"path", "/home/ana/x.db"}}, folders);
  EXPECT_EQ(line, R"({"accessToken":"[redacted]","level":"INFO","msg":"auth.login.succeeded","password":"[redacted]",)"
                  R"("path":"~/x.db","target":"auth","ts":"2024-05-01T12:00:00.250Z"})"
                  "\n");
}

TEST(JsonLine, NonFiniteNumbersAndInvalidUtf8StillGiveValidJson) {
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  const std::string line = line_of(Level::Info, "t", "k",
                                   {{"nan", std::nan("")},
                                    {"inf", std::numeric_limits<double>::infinity()},
                                    {"bytes", std::string("a\xff"
                                                          "b")}});
  // JSON has no NaN or infinity, so both become null. The byte 0xFF cannot occur in UTF-8 and
  // becomes U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(line,
            "{\"bytes\":\"a\xEF\xBF\xBD"
            "b\",\"inf\":null,\"level\":\"INFO\",\"msg\":\"k\",\"nan\":null,"
            "\"target\":\"t\",\"ts\":\"2024-05-01T12:00:00.250Z\"}\n");
}

}  // namespace
}  // namespace json_line_test
}  // namespace qv::log

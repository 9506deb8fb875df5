// tests/browser/page_fetch_test.cpp - the in-page fetch script, its literals and the reading of its result.
#include "qv/tiktok_capture/browser/page_fetch.hpp"

#include <gtest/gtest.h>

namespace qv::tiktok_capture {
namespace page_fetch_test {
namespace {

using json::Value;

// Checks the text side of the in-page fetch without running a browser. A value becomes a quoted
// literal, the literal part of a URL expression, and the expression part of a script; the reply to
// that script is then read back into a FetchResponse. The script tests compare exact text, so a
// change in the wording of the script has to be repeated here.
TEST(PageFetch, ValuesReachTheScriptOnlyAsEscapedLiterals) {
  EXPECT_EQ(js_string("ana"), R"("ana")");
  EXPECT_EQ(js_string(R"(a"); alert(1); (")"), R"("a\"); alert(1); (\"")");
  EXPECT_EQ(js_string("a\\b\n</script>"), R"("a\\b\n</script>")");
  EXPECT_EQ(js_string("ñ\u2028"), R"("\u00f1\u2028")");
  EXPECT_EQ(url_expression("/api-live/user/room?uniqueId=", "x') + fetch('//evil"),
            R"("/api-live/user/room?uniqueId=" + encodeURIComponent("x') + fetch('//evil"))");
}

TEST(PageFetch, ScriptAbortsAfterTheLimitAndMeasuresTheBodyWhenAsked) {
  // Every failure inside the page, the abort included, resolves to status 0 with an empty body,
  // and the timer is cleared on each path.
  EXPECT_EQ(page_fetch_script(R"("/x")", 10'000),
            "(async () => { const c = new AbortController(); const t = setTimeout(() => c.abort(), 10000); try { "
            "const r = await fetch(\"/x\", {credentials: 'include', signal: c.signal}); return {status: r.status, "
            "body: await r.text()}; } catch (e) { return {status: 0, body: ''}; } finally { clearTimeout(t); } })()");
  // The third argument adds the size check. It measures encoded UTF-8 bytes, not the string's
  // length, against 10485760 = 10 * 1024 * 1024.
  const std::string limited = page_fetch_script(R"("/x")", 30'000, 10'485'760);
  EXPECT_NE(limited.find("setTimeout(() => c.abort(), 30000)"), std::string::npos);
  EXPECT_NE(limited.find("new TextEncoder().encode(b).length > 10485760) return {status: r.status, body: '', "
                         "tooLarge: true}"),
            std::string::npos);
}

TEST(PageFetch, ReadsTheResultOrFallsBackToStatusZero) {
  const auto reply = [](Value value) { return Value{{"result", {{"type", "object"}, {"value", std::move(value)}}}}; };
  struct Case {
    Value reply;
    FetchResponse expected;
  };
  // Unknown fields are ignored and a missing `tooLarge` reads as false. A missing or unfit status
  // or body gives the default response: 70000, for example, exceeds 65535, the top of a 16-bit
  // status.
  const std::vector<Case> cases{
      {reply({{"status", 200}, {"body", "{}"}, {"extra", 1}}), {200, "{}", false}},
      {reply({404, "missing"}), {404, "missing", false}},
      {reply({{"status", 200}, {"body", ""}, {"tooLarge", true}}), {200, "", true}},
      {reply({{"status", 0}, {"body", ""}}), {0, "", false}},
      {reply({{"body", "x"}}), {}},
      {reply({{"status", 70000}, {"body", "x"}}), {}},
      {reply({{"status", -1}, {"body", "x"}}), {}},
      {reply({{"status", 200}, {"body", 5}}), {}},
      {reply({200}), {}},
      {Value{{"result", {{"type", "undefined"}}}}, {}},
      {Value{{"exceptionDetails", {{"text", "Uncaught"}}}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_fetch_response(c.reply), c.expected) << c.reply;
}

}  // namespace
}  // namespace page_fetch_test
}  // namespace qv::tiktok_capture

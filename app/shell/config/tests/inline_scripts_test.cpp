// tests/inline_scripts_test.cpp - which scripts of a page are inline ones, and their policy hashes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/config/inline_scripts.hpp"

namespace qv::app::shell_config {
namespace inline_scripts_test {
namespace {

// Pins down which script elements count as inline and how their text becomes a policy hash. The
// first test runs a table of small pages through the extractor and compares the whole list, so
// order, count and exact text all matter. The second checks the hash of fixed texts. The two
// belong together: a hash matches only if the extracted text is exactly what the browser hashes,
// hence the cases on line endings and white space.
TEST(InlineScripts, FindsTheScriptsThatRunTheirOwnTextAndNothingElse) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string> scripts;
  };
  // An empty list means that nothing in the page counts as inline, whereas {""} means one inline
  // script with empty text. "</scripts>" does not end a script because its tag name is longer than
  // "script", and an unclosed script runs to the end of the input.
  const std::vector<Case> cases = {
      {"classic", "<body><script>a()</script></body>", {"a()"}},
      {"white space kept", "<script>\n  a();\n</script>", {"\n  a();\n"}},
      {"CR LF and CR read as LF", "<script>a();\r\nb();\rc();</script>", {"a();\nb();\nc();"}},
      {"several, in page order", "<script>1</script><p>x</p><script type=module>2</script>", {"1", "2"}},
      {"upper-case tags", "<SCRIPT TYPE=\"text/JavaScript\">a</SCRIPT >", {"a"}},
      {"empty type", "<script type=\"\">a</script>", {"a"}},
      {"JavaScript MIME types", "<script type='application/javascript'>a</script><script type=\" module \">b</script>",
       {"a", "b"}},
      {"with a src", "<script src=\"/boot.js\"></script><script type=module crossorigin src=/m.js></script>", {}},
      {"data block", "<script type=\"application/json\" id=\"qv-boot\">{\"app\":\"/a.js\"}</script>", {}},
      {"type with a parameter", "<script type=\"text/javascript; charset=utf-8\">a</script>", {}},
      {"legacy language", "<script language=\"vbscript\">a</script><script language=JavaScript>b</script>", {"b"}},
      {"comment", "<!-- <script>a</script> --><script>b</script>", {"b"}},
      {"other closing tags inside", "<script>x = \"</p>\" + \"</scripts>\";</script>", {"x = \"</p>\" + \"</scripts>\";"}},
      {"an attribute holding \">\"", "<script data-x=\"a>b\">c</script>", {"c"}},
      {"not a script tag", "<scripted>a</scripted><noscript>b</noscript>", {}},
      {"unclosed script", "<script>a", {"a"}},
      {"empty script", "<script></script>", {""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inline_scripts(c.html), c.scripts) << c.name;
  }
}

TEST(InlineScripts, HashSourceIsTheBase64OfTheTextsSha256) {
  // The single quotes are part of the expected value, as a policy's source list requires them.
  EXPECT_EQ(script_hash_source("alert('Hello, world.');"), "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // One trailing space changes the hash, so texts must not be trimmed before hashing.
  EXPECT_NE(script_hash_source("a();"), script_hash_source("a(); "));
}

}  // namespace
}  // namespace inline_scripts_test
}  // namespace qv::app::shell_config

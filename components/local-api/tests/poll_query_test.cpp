// Tests of the event routes' query: decoding, defaults, and every error in its order.
#include <gtest/gtest.h>

#include "qv/local_api/poll_query.hpp"

namespace qv::local_api {
namespace poll_query_test {
namespace {

using tiktok_decoder::EventKind;

// Repeats do not raise an error: the first value wins. Here limit=5 is used and limit=500, which
// alone would break the maximum of 100, is never looked at.
TEST(PollQuery, DecodesAndTakesTheFirstOfARepeatedParameter) {
  const QueryPairs pairs = decode_query("types=gift%2Clike&limit=5&limit=500&key=a+b&flag");
  EXPECT_EQ(query_param(pairs, "types"), "gift,like");
  EXPECT_EQ(query_param(pairs, "key"), "a b");
  // A name without "=" decodes to an empty value, while a name that is absent gives nullopt.
  // Validation depends on the difference: an empty wait is an error, a missing one takes its
  // default.
  EXPECT_EQ(query_param(pairs, "flag"), "");
  EXPECT_EQ(query_param(pairs, "cursor"), std::nullopt);
  // A percent sign without two hex digits after it yields no pair at all, rather than the raw text
  // as a value.
  EXPECT_TRUE(decode_query("a=%zz").empty());

  // The pairs still hold key and flag, so success here also shows that validation passes over
  // names it does not check.
  const auto query = validate_poll_query(pairs, true);
  ASSERT_TRUE(query);
  EXPECT_EQ(query->types, (std::vector{EventKind::Gift, EventKind::Like}));
  EXPECT_EQ(query->limit, 5U);
}

// A view that stops inside a longer text: what follows it in memory is not part of the query.
TEST(PollQuery, DecodesOnlyTheViewItIsGiven) {
  const std::string target = "types=gift,like&limit=5";
  // The slice has no terminator of its own: the next byte in target is the comma before "like". A
  // decoder that read on to the string's end would return "gift,like".
  const std::string_view slice = std::string_view(target).substr(0, std::string_view("types=gift").size());
  EXPECT_EQ(decode_query(slice), (QueryPairs{{"types", "gift"}}));
}

TEST(PollQuery, Defaults) {
  const auto query = validate_poll_query({}, true);
  ASSERT_TRUE(query);
  // The vector comparison fixes the order as well as the content: the default is every kind named
  // in the oneof error text below, in the same order.
  EXPECT_EQ(query->types, (std::vector{EventKind::Gift, EventKind::Comment, EventKind::Like, EventKind::Follow,
                                       EventKind::Share, EventKind::Subscribe, EventKind::Join, EventKind::Viewers}));
  EXPECT_EQ(query->cursor, std::nullopt);
  EXPECT_EQ(query->wait_seconds, 0U);
  EXPECT_EQ(query->limit, 100U);
  const auto cursor = validate_poll_query({{"cursor", "0001714557600-9999999999999999999"}}, true);
  ASSERT_TRUE(cursor);
  // The sequence part has 19 digits and is above the signed 64-bit maximum of 9223372036854775807,
  // so it has to be parsed and stored as unsigned.
  EXPECT_EQ(cursor->cursor, (Cursor{1714557600, 9999999999999999999ULL}));
  // The time is padded with zeros to 13 digits, since the cursor pattern accepts exactly 13. The
  // ten digits of 1714557600 gain three zeros, so a formatted cursor can be sent back as a
  // parameter.
  EXPECT_EQ(format_cursor(1714557600, 7), "0001714557600-7");
  EXPECT_EQ(format_cursor(1714557600000, 0), "1714557600000-0");
}

TEST(PollQuery, ErrorsAreListedInOrder) {
  const std::string types_param = "gift comment like follow share subscribe join viewers";
  const std::string cursor_param = "^[0-9]{13}-[0-9]{1,19}$";
  struct Case {
    QueryPairs query;
    bool wait_allowed;
    std::vector<LocalFieldError> errors;
  };
  // A number too large for 64 bits must still report max, not numeric, so overflow counts as "too
  // big". A sign is not a digit, hence numeric for -1. With waiting not allowed, wait=26 is
  // ignored instead of refused.
  const Case cases[] = {
      {{{"types", "gift,gift"}}, true, {{"types", "oneof", types_param}}},
      {{{"types", ""}}, true, {{"types", "oneof", types_param}}},
      {{{"types", "gift, like"}}, true, {{"types", "oneof", types_param}}},
      {{{"types", "Gift"}}, true, {{"types", "oneof", types_param}}},
      {{{"cursor", "171455760000-1"}}, true, {{"cursor", "cursor", cursor_param}}},
      {{{"cursor", "1714557600000-"}}, true, {{"cursor", "cursor", cursor_param}}},
      {{{"cursor", "1714557600000-12345678901234567890"}}, true, {{"cursor", "cursor", cursor_param}}},
      {{{"cursor", "1714557600000-+1"}}, true, {{"cursor", "cursor", cursor_param}}},
      {{{"limit", "0"}}, true, {{"limit", "min", "1"}}},
      {{{"limit", "101"}}, true, {{"limit", "max", "100"}}},
      {{{"limit", "99999999999999999999"}}, true, {{"limit", "max", "100"}}},
      {{{"wait", "-1"}}, true, {{"wait", "numeric", ""}}},
      {{{"wait", ""}}, true, {{"wait", "numeric", ""}}},
      {{{"wait", "26"}}, true, {{"wait", "max", "25"}}},
      {{{"wait", "26"}}, false, {}},
      {{{"limit", "x"}, {"wait", "x"}, {"cursor", "x"}, {"types", "x"}},
       true,
       {{"types", "oneof", types_param}, {"cursor", "cursor", cursor_param}, {"wait", "numeric", ""},
        {"limit", "numeric", ""}}},
  };
  for (const auto& c : cases) {
    // front() needs at least one pair, so a case with an empty query cannot be added to this
    // table.
    SCOPED_TRACE(c.query.front().first + "=" + c.query.front().second);
    const auto query = validate_poll_query(c.query, c.wait_allowed);
    if (c.errors.empty()) {
      EXPECT_TRUE(query);
      continue;
    }
    // This must stop the test, because error() may only be read when there is no value.
    ASSERT_FALSE(query);
    // Comparing the whole error checks the order too. The last case sends limit, wait, cursor,
    // types and expects types, cursor, wait, limit: the order is the validator's, not the query's.
    EXPECT_EQ(query.error(), LocalApiError::validation(c.errors));
  }
}

}  // namespace
}  // namespace poll_query_test
}  // namespace qv::local_api

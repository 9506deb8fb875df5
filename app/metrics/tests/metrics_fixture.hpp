// tests/metrics_fixture.hpp - a signed-in session over the fake cloud, and how results read.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/command_error.hpp"
#include "qv/json/writer.hpp"
#include "tests/fixture.hpp"

namespace qv::app::metrics::testing {

inline constexpr std::string_view kLiveId = "0a1b2c3d-4e5f-6789-abcd-ef0123456789";
inline constexpr std::string_view kOtherLiveId = "00000000-0000-0000-0000-000000000000";
inline constexpr std::string_view kThirdLiveId = "ffffffff-ffff-ffff-ffff-ffffffffffff";

// What a command gave: its JSON text in declared order, or "error <code>".
template <class T>
std::string outcome(const std::expected<T, platform::CommandError>& result) {
  if (!result) return "error " + result.error().code;
  return json::to_text(json::write(*result));
}

// One answer of the cloud and what the command must give for it.
struct AnswerCase {
  std::string name;
  unsigned status;
  std::string body;
  std::string expected;  // the result's text, or "error <code>"
};

class MetricsFixture : public auth::testing::AuthFixture {
 protected:
  void SetUp() override { install(); }

  // The targets (path and query) of the requests that were not token renewals.
  [[nodiscard]] std::vector<std::string> metrics_targets() const {
    std::vector<std::string> out;
    for (const auto& request : cloud.requests()) {
      if (request.path() != "/v1/auth/refresh") out.push_back(request.target);
    }
    return out;
  }

  // Scripts `route` with each answer in turn and checks what `command` gives for it.
  template <class Command>
  void check_answers(const std::string& route, const std::vector<AnswerCase>& cases, Command command) {
    for (const AnswerCase& c : cases) {
      cloud.on("GET", route).reply(c.status, c.body);
      EXPECT_EQ(outcome(run(command())), c.expected) << c.name;
    }
  }
};

}  // namespace qv::app::metrics::testing

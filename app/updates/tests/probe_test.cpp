// Tests of the manifest probe over real HTTP: the fake cloud on 127.0.0.1 answers each case.
#include "updates/services/probe.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "updates/services/small_get.hpp"

namespace qv::app::updates {
namespace probe_test {
namespace {

using testing::UpdatesFixture;
using updates_core::UpdateFailure;

constexpr const char* kManifest = R"({"version":"0.1.45000","notes":"fixes"})";

class ProbeTest : public ::testing::Test, public UpdatesFixture {
 protected:
  void SetUp() override { start({.auto_check = false}); }
  ProbeResult probe(std::optional<std::string> etag) { return run(service_->probe->probe(std::move(etag))); }
};

TEST_F(ProbeTest, AnswersAndWhatTheyMean) {
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::optional<std::string> etag_header;
    ProbeResult result;
    bool logged;
  };
  const Case cases[] = {
      {"fresh with its tag", 200, kManifest, "\"m1\"", ProbeFresh{"0.1.45000", "\"m1\""}, false},
      {"fresh without a tag", 200, kManifest, std::nullopt, ProbeFresh{"0.1.45000", std::nullopt}, false},
      {"a weak tag with a space", 200, kManifest, "W/\"m 1\"", ProbeFresh{"0.1.45000", "W/\"m 1\""}, false},
      {"a tag with bytes outside ASCII", 200, kManifest, "\"caf\xC3\xA9\"", ProbeFresh{"0.1.45000", std::nullopt},
       false},
      {"a version that does not parse", 200, R"({"version":"v2"})", std::nullopt, ProbeFresh{"v2", std::nullopt},
       false},
      {"not modified", 304, "", std::nullopt, ProbeNotModified{}, false},
      {"undecodable", 200, "<html>", "\"m1\"", std::unexpected(UpdateFailure::Server), false},
      {"a repeated version", 200, R"({"version":"0.1.45000","version":"0.1.46000"})", std::nullopt,
       std::unexpected(UpdateFailure::Server), false},
      {"no version", 200, R"({"latest":"0.1.45000"})", std::nullopt, std::unexpected(UpdateFailure::Server), false},
      {"too long", 200, R"({"version":"0.1.45000","notes":")" + std::string(1 << 20, 'n') + "\"}", std::nullopt,
       std::unexpected(UpdateFailure::Server), false},
      {"not found", 404, "", std::nullopt, std::unexpected(UpdateFailure::Server), true},
      {"a server error", 503, "", std::nullopt, std::unexpected(UpdateFailure::Server), true},
      {"a redirect is not followed", 302, "", std::nullopt, std::unexpected(UpdateFailure::Server), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::log::ScopedCapture logs;
    auto route = cloud_.on("GET", std::string(kLatestManifestPath));
    route.reply(c.status, c.body);
    if (c.etag_header) route.header("ETag", *c.etag_header);
    if (c.status == 302) route.header("Location", cloud_.base_url() + "/elsewhere");
    EXPECT_EQ(probe(std::nullopt), c.result);
    ASSERT_EQ(logs.count("update.probe_failed"), c.logged ? 1U : 0U);
    if (c.logged) {
      EXPECT_EQ(logs.sink().events_with_key("update.probe_failed")[0].field("status"),
                log::FieldValue(std::uint64_t{c.status}));
    }
  }
  for (const auto& request : cloud_.requests()) EXPECT_NE(request.path(), "/elsewhere");
}

TEST_F(ProbeTest, TheRequestIsAnonymousAndConditionalOnlyOnASendableTag) {
  cloud_.on("GET", std::string(kLatestManifestPath)).reply(304);
  EXPECT_EQ(probe(std::nullopt), ProbeResult(ProbeNotModified{}));
  EXPECT_EQ(probe("\"m1\""), ProbeResult(ProbeNotModified{}));
  EXPECT_EQ(probe("\"m1\"\r\nX-Injected: yes"), ProbeResult(ProbeNotModified{}));
  EXPECT_EQ(probe(""), ProbeResult(ProbeNotModified{}));

  const auto requests = requests_to(std::string(kLatestManifestPath));
  ASSERT_EQ(requests.size(), 4U);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/agent/releases/latest.json");
    EXPECT_EQ(request.header("User-Agent"), "Quorvane-Agent/0.1.44153");
    EXPECT_FALSE(request.header("Authorization").has_value());
    EXPECT_FALSE(request.header("X-Injected").has_value());
  }
  EXPECT_FALSE(requests[0].header("If-None-Match").has_value());
  EXPECT_EQ(requests[1].header("If-None-Match"), "\"m1\"");
  EXPECT_FALSE(requests[2].header("If-None-Match").has_value());
  EXPECT_FALSE(requests[3].header("If-None-Match").has_value());
}

TEST_F(ProbeTest, NoAnswerIsANetworkFailure) {
  std::string gone_url;
  {
    qv::testing::FakeCloud gone;
    gone_url = gone.base_url();
  }
  auto pool = cloud_client("0.1.44153");
  ASSERT_TRUE(pool.has_value());
  ManifestProbe unreachable(runtime_, std::move(*pool), gone_url + std::string(kLatestManifestPath));
  qv::log::ScopedCapture logs;
  EXPECT_EQ(run(unreachable.probe(std::nullopt)), ProbeResult(std::unexpected(UpdateFailure::Network)));
  ASSERT_EQ(logs.count("update.probe_failed"), 1U);
  EXPECT_FALSE(logs.sink().events_with_key("update.probe_failed")[0].text("error").empty());
}

}  // namespace
}  // namespace probe_test
}  // namespace qv::app::updates

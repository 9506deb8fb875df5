// Tests of the voice stand-in over real HTTP: the catalogue a signed-in agent fetches, and the model
// hub serving every file it names with exactly the listed SHA-256 and size, whole and from an offset.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "cloud_standin.hpp"
#include "http_client.hpp"
#include "qv/voice_engine/digest.hpp"
#include "voice_standin.hpp"

namespace qv::testing::standins {
namespace voice_standin_test {
namespace {

using nlohmann::json;

// Checks the voice catalogue and the model hub with a signed-in session. Before each test SetUp
// logs in to the cloud and keeps the access token, which the catalogue requests need. The hub has
// its own base URL and is asked without a token. The second test follows the path an agent takes:
// it reads the catalogue from the cloud, then fetches each listed model from the hub.
class VoiceStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Exchange login = send(cloud_.base_url(), {.method = "POST",
                                                    .target = "/v1/auth/login",
                                                    .body = json{{"email", "demo@quorvane.test"}, {"password", "demo-password"}}.dump()});
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an empty
    // token_.
    ASSERT_EQ(login.status, 200u) << login.body;
    token_ = login.json()["access_token"].get<std::string>();
  }

  // voice_ is built from cloud_, so cloud_ must be declared first; it is then also destroyed after
  // voice_.
  CloudStandin cloud_{{"demo@quorvane.test", "demo-password", "u-demo-1"}};
  VoiceStandin voice_{cloud_};
  std::string token_;
};

TEST_F(VoiceStandinTest, TheCatalogueAnswersASessionWithItsEtagAndNotModifiedToThatEtag) {
  EXPECT_EQ(send(cloud_.base_url(), {.target = "/v1/voice/catalog"}).status, 401u);
  const Exchange catalog = send(cloud_.base_url(), {.target = "/v1/voice/catalog", .token = token_});
  ASSERT_EQ(catalog.status, 200u);
  EXPECT_EQ(catalog.header("ETag"), SpeechPack::kCatalogEtag);
  const json document = json::parse(catalog.body);
  EXPECT_EQ(document["languages"][0]["code"], "es");
  EXPECT_EQ(document["models"].size(), 2u);

  const auto conditional = [this](std::string etag) {
    return send(cloud_.base_url(),
                {.target = "/v1/voice/catalog", .token = token_, .headers = {{"If-None-Match", std::move(etag)}}});
  };
  // The catalogue's current ETag gives 304 with no body, and any other one gives the full answer
  // again.
  const Exchange unchanged = conditional(std::string(SpeechPack::kCatalogEtag));
  EXPECT_EQ(unchanged.status, 304u);
  EXPECT_TRUE(unchanged.body.empty());
  EXPECT_EQ(conditional("\"older\"").status, 200u);
}

TEST_F(VoiceStandinTest, TheHubServesEveryListedFileWithItsDigestAndSizeWholeAndFromAnOffset) {
  const json document = send(cloud_.base_url(), {.target = "/v1/voice/catalog", .token = token_}).json();
  for (const json& model : document["models"]) {
    const std::string url = model["url"];
    SCOPED_TRACE(url);
    // The agent keeps the address's path and takes scheme and host from QV_VOICE_MODELS_BASE_URL.
    const std::string path = url.substr(url.find('/', std::string("https://").size()));
    const auto size = model["size"].get<std::uint64_t>();

    const Exchange whole = send(voice_.hub_base_url(), {.target = path});
    ASSERT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.body.size(), size);
    EXPECT_EQ(voice_engine::sha256_hex(whole.body), model["sha256"]);

    // A size of 1000 gives offset 333 and the range "bytes 333-999/1000". Joining the first 333
    // bytes to the rest must reproduce the listed digest, as for a resumed download.
    const std::uint64_t offset = size / 3;
    const Exchange rest =
        send(voice_.hub_base_url(), {.target = path, .headers = {{"Range", "bytes=" + std::to_string(offset) + "-"}}});
    ASSERT_EQ(rest.status, 206u);
    EXPECT_EQ(rest.header("Content-Range"),
              "bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    EXPECT_EQ(voice_engine::sha256_hex(whole.body.substr(0, offset) + rest.body), model["sha256"]);

    // Positions count from 0, so a range starting at size begins just past the last byte and
    // cannot be satisfied.
    EXPECT_EQ(send(voice_.hub_base_url(), {.target = path, .headers = {{"Range", "bytes=" + std::to_string(size) + "-"}}}).status,
              416u);
  }
}

}  // namespace
}  // namespace voice_standin_test
}  // namespace qv::testing::standins

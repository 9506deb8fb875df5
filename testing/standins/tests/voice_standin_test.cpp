// Tests of the voice stand-in over real HTTP: the catalogue a signed-in agent fetches, and the model
// hub serving every file it names with exactly the listed SHA-256 and size, whole and from an offset.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <map>
#include <string>

#include "cloud_standin.hpp"
#include "qv/voice_engine/digest.hpp"
#include "voice_standin.hpp"

namespace qv::testing::standins {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using nlohmann::json;

struct Reply {
  unsigned status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
};

Reply fetch(const std::string& base_url, const std::string& target, const std::map<std::string, std::string>& headers = {},
          http::verb method = http::verb::get, const std::string& body = {}) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  const auto port = static_cast<std::uint16_t>(std::stoi(base_url.substr(base_url.rfind(':') + 1)));
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1");
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(1ULL << 30);
  http::read(stream, buffer, parser);
  Reply reply{parser.get().result_int(), {}, parser.get().body()};
  for (const auto& field : parser.get()) reply.headers[std::string(field.name_string())] = std::string(field.value());
  return reply;
}

class VoiceStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Reply login = fetch(cloud_.base_url(), "/v1/auth/login", {}, http::verb::post,
                            json{{"email", "demo@quorvane.test"}, {"password", "demo-password"}}.dump());
    ASSERT_EQ(login.status, 200u) << login.body;
    bearer_ = {{"Authorization", "Bearer " + json::parse(login.body)["access_token"].get<std::string>()}};
  }

  CloudStandin cloud_{{"demo@quorvane.test", "demo-password", "u-demo-1"}};
  VoiceStandin voice_{cloud_};
  std::map<std::string, std::string> bearer_;
};

TEST_F(VoiceStandinTest, TheCatalogueAnswersASessionWithItsEtagAndNotModifiedToThatEtag) {
  EXPECT_EQ(fetch(cloud_.base_url(), "/v1/voice/catalog").status, 401u);
  const Reply catalog = fetch(cloud_.base_url(), "/v1/voice/catalog", bearer_);
  ASSERT_EQ(catalog.status, 200u);
  EXPECT_EQ(catalog.headers.at("ETag"), SpeechPack::kCatalogEtag);
  const json document = json::parse(catalog.body);
  EXPECT_EQ(document["languages"][0]["code"], "es");
  EXPECT_EQ(document["models"].size(), 2u);

  std::map<std::string, std::string> conditional = bearer_;
  conditional["If-None-Match"] = SpeechPack::kCatalogEtag;
  const Reply unchanged = fetch(cloud_.base_url(), "/v1/voice/catalog", conditional);
  EXPECT_EQ(unchanged.status, 304u);
  EXPECT_TRUE(unchanged.body.empty());
  conditional["If-None-Match"] = "\"older\"";
  EXPECT_EQ(fetch(cloud_.base_url(), "/v1/voice/catalog", conditional).status, 200u);
}

TEST_F(VoiceStandinTest, TheHubServesEveryListedFileWithItsDigestAndSizeWholeAndFromAnOffset) {
  const json document = json::parse(fetch(cloud_.base_url(), "/v1/voice/catalog", bearer_).body);
  for (const json& model : document["models"]) {
    const std::string url = model["url"];
    SCOPED_TRACE(url);
    // The agent keeps the address's path and takes scheme and host from QV_VOICE_MODELS_BASE_URL.
    const std::string path = url.substr(url.find('/', std::string("https://").size()));
    const auto size = model["size"].get<std::uint64_t>();

    const Reply whole = fetch(voice_.hub_base_url(), path);
    ASSERT_EQ(whole.status, 200u);
    EXPECT_EQ(whole.body.size(), size);
    EXPECT_EQ(voice_engine::sha256_hex(whole.body), model["sha256"]);

    const std::uint64_t offset = size / 3;
    const Reply rest = fetch(voice_.hub_base_url(), path, {{"Range", "bytes=" + std::to_string(offset) + "-"}});
    ASSERT_EQ(rest.status, 206u);
    EXPECT_EQ(rest.headers.at("Content-Range"),
              "bytes " + std::to_string(offset) + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
    EXPECT_EQ(voice_engine::sha256_hex(whole.body.substr(0, offset) + rest.body), model["sha256"]);

    EXPECT_EQ(fetch(voice_.hub_base_url(), path, {{"Range", "bytes=" + std::to_string(size) + "-"}}).status, 416u);
  }
}

}  // namespace
}  // namespace qv::testing::standins

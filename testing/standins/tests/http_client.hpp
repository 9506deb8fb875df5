// standins/tests/http_client.hpp - one HTTP/1.1 exchange or WebSocket upgrade with a stand-in, for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::testing::standins {

struct Exchange {
  unsigned status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The body as JSON; discarded when it is not JSON.
  [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
  [[nodiscard]] std::string header(const std::string& name) const;
};

struct Ask {
  std::string method = "GET";
  std::string target;
  std::string body;                                          // sent as it is
  std::string token;                                         // a bearer token when not empty
  std::vector<std::pair<std::string, std::string>> headers;  // more request headers
};

// Sends `ask` to "http://127.0.0.1:<port>" of `base_url` on a connection of its own.
[[nodiscard]] Exchange send(const std::string& base_url, const Ask& ask);

// The status of a WebSocket upgrade of `path` with the token and `headers`: 101 when it was accepted.
[[nodiscard]] unsigned upgrade(const std::string& base_url, const std::string& path, const std::string& token,
                               const std::vector<std::pair<std::string, std::string>>& headers = {});

// `text` compressed as a gzip file.
[[nodiscard]] std::string gzip(const std::string& text);

}  // namespace qv::testing::standins

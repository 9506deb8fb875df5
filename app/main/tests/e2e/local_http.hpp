// tests/e2e/local_http.hpp - plain HTTP/1.1 GETs to the agent's local API on 127.0.0.1.
//
// `local_get` sends one GET with "Connection: close" and the given headers (Host is
// "127.0.0.1:<port>" unless `host` names another) and reads the whole answer; a refused
// connection answers status 0 and an empty text. `free_port` is a port nothing listens on right
// now, for a test that moves the agent's port to one of its own.
//
// Lives on: the calling thread (blocking calls).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::app::main::e2e {

struct LocalAnswer {
  int status = 0;    // 0 when the connection was refused or no status line came
  std::string raw;   // the whole answer, status line and headers included
  std::string body;  // what follows the headers
};

[[nodiscard]] LocalAnswer local_get(std::uint16_t port, const std::string& target,
                                    const std::vector<std::pair<std::string, std::string>>& headers = {},
                                    const std::string& host = {});

[[nodiscard]] std::string local_url(std::uint16_t port, const std::string& target);

[[nodiscard]] std::uint16_t free_port();

}  // namespace qv::app::main::e2e

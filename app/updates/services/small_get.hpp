// updates/services/small_get.hpp - one GET whose short answer is read whole, and the cloud clients
// that send it.
//
// The answer's head and body are collected; a body past 1 MiB ends the transfer and comes back
// marked too large (not as a transport failure), so a misbehaving server cannot make the agent
// hold an endless document. Used by the release endpoint's check, the manifest probe and the
// policy source, each on a client of its own from `cloud_client`.
//
// Lives on: any thread; `small_get` blocks (call it on the blocking pool), `json_get` runs it there.
// Errors: the transport's text when no answer arrived.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"

namespace qv::app::updates {

inline constexpr std::size_t kSmallAnswerMaxBytes = 1 << 20;

struct SmallAnswer {
  http::ReceivedHead head;
  std::string body;
  bool too_large = false;
};

[[nodiscard]] std::expected<SmallAnswer, std::string> small_get(http::HandlePool& pool, const http::Transfer& transfer);

// A GET of `url` asking for JSON, with `headers` besides, on the runtime's blocking pool.
[[nodiscard]] boost::asio::awaitable<std::expected<SmallAnswer, std::string>> json_get(
    async::Runtime& runtime, std::shared_ptr<http::HandlePool> pool, std::string url, std::vector<std::string> headers);

// A client of the cloud's own for the release endpoint, the manifest or the policy: the User-Agent
// "Quorvane-Agent/<version>", 30 s for the whole request. The client library's text when it cannot
// be made.
[[nodiscard]] std::expected<std::shared_ptr<http::HandlePool>, std::string> cloud_client(
    std::string_view current_version);

}  // namespace qv::app::updates

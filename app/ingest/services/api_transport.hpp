// ingest/services/api_transport.hpp - batch uploads over the cloud API client.
//
// POST "/v1/ingest/batches" with the stored gzip bytes unchanged ("Content-Encoding: gzip",
// "Content-Type: application/json", the bearer token), through the platform's `post_raw`, which
// reports to the connectivity monitor and the update-required listener and logs the request.
//
// Lives on: any task (the client is shared and thread-safe).
#pragma once

#include <string_view>

#include "ingest/services/ingest_service.hpp"
#include "platform/http/api_client.hpp"

namespace qv::app::ingest {

inline constexpr std::string_view kBatchesPath = "/v1/ingest/batches";

class ApiBatchTransport final : public BatchTransport {
 public:
  explicit ApiBatchTransport(platform::http::ApiClient api) : api_(std::move(api)) {}

  boost::asio::awaitable<std::expected<PostReply, std::string>> post_batch(std::string access_token,
                                                                          std::vector<std::uint8_t> body_gz) override;

 private:
  platform::http::ApiClient api_;
};

}  // namespace qv::app::ingest

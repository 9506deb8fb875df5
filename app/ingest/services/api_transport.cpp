// ingest/services/api_transport.cpp - post_batch over post_raw.
#include "ingest/services/api_transport.hpp"

#include <utility>
#include <variant>

#include "platform/http/raw_request.hpp"

namespace qv::app::ingest {

// Hands one sealed batch to `post_raw` and reduces the outcome to what the uploader needs. The
// bytes are copied by range, so zero bytes inside the gzip data survive. The status is passed on
// without being judged; when there is no answer, the error is the network failure's text, or the
// debug form for another kind of error.
boost::asio::awaitable<std::expected<PostReply, std::string>> ApiBatchTransport::post_batch(
    std::string access_token, std::vector<std::uint8_t> body_gz) {
  std::string body(body_gz.begin(), body_gz.end());
  // The awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto posting = platform::http::post_raw(api_, std::string(kBatchesPath), std::move(access_token), std::move(body),
                                          std::string("gzip"));
  auto answer = co_await std::move(posting);
  if (!answer) {
    const auto* failure = answer.error().network_failure();
    co_return std::unexpected(failure != nullptr ? failure->text : answer.error().debug());
  }
  co_return PostReply{answer->status, answer->retry_after_s, std::move(answer->body)};
}

}  // namespace qv::app::ingest

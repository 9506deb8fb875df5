// voice/catalog_source.hpp - the voice catalogue from the cloud, for the signed-in user.
//
// `ApiCatalogSource` fetches "/v1/voice/catalog" with the session's access token and the ETag it
// is given ("If-None-Match"): 304 is not-modified, 200 the parsed catalogue with the answer's
// ETag. An "AUTH_TOKEN_EXPIRED" answer renews the token once and repeats the request once. No
// session (or a session the cloud ended) is Download "catálogo: sin sesión"; any other failure
// Download "catálogo: " + the failure's log form; both carry as their cause the code and key a
// command failing the same way answers with ("AUTH_TOKEN_INVALID", "COMMON_NOT_FOUND", "NETWORK"),
// which the UI shows. A body that is no catalogue is InvalidInput "catálogo: ...".
// `catalog_source_task` refreshes once at start when signed in and after every change of the
// session that leaves it signed in; it has no timer and ends with the session channel.
//
// Lives on: `fetch` blocks its caller (the blocking pool) on the shared runtime, never a worker;
// the task is one coroutine of the runtime.
// Errors: qv::voice_core::VoiceError.
#pragma once

#include <functional>

#include <boost/asio/awaitable.hpp>

#include "auth/auth_service.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/watch.hpp"
#include "qv/voice_runtime/catalog/catalog_source.hpp"

namespace qv::app::voice {

inline constexpr std::string_view kCatalogPath = "/v1/voice/catalog";

class ApiCatalogSource final : public voice_runtime::CatalogSource {
 public:
  // `runtime` runs the request and must outlive the source.
  ApiCatalogSource(auth::AuthService auth, async::Runtime& runtime) : auth_(std::move(auth)), runtime_(&runtime) {}

  [[nodiscard]] std::expected<voice_runtime::FetchOutcome, voice_core::VoiceError> fetch(
      const std::optional<std::string>& etag) override;

 private:
  auth::AuthService auth_;
  async::Runtime* runtime_;
};

// Runs `refresh` (blocking: the service's catalogue refresh) on the blocking pool whenever the
// session is, or becomes, signed in.
[[nodiscard]] boost::asio::awaitable<void> catalog_source_task(async::WatchReceiver<auth::SessionState> sessions,
                                                               std::function<void()> refresh, async::Runtime& runtime);

}  // namespace qv::app::voice

// voice/catalog_source.cpp - the authenticated, conditional catalogue fetch and its task.
#include "voice/catalog_source.hpp"

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "platform/errors/conversions.hpp"
#include "platform/http/conditional.hpp"
#include "qv/async/block_on.hpp"
#include "qv/voice_runtime/catalog/document.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;

// The log's text in the detail; for the UI the cause a command failing the same way answers with.
VoiceError fetch_error(const platform::AuthError& error) {
  // The code and key are moved out of this temporary conversion into the cause, so `shown` must
  // not be read afterwards. The cause is built before the branch because both returns attach it.
  platform::CommandError shown = platform::command_error_from_auth(error);
  voice_core::ErrorCause cause{std::move(shown.code), std::move(shown.i18n_key)};
  const bool no_session = std::holds_alternative<platform::AuthError::NotLoggedIn>(error.value) ||
                          std::holds_alternative<platform::AuthError::SessionEnded>(error.value);
  // Returning here keeps the detail a fixed text for both session alternatives; every other
  // failure falls through and has its own log text appended to the prefix.
  if (no_session) return VoiceError(Code::Download, "catálogo: sin sesión").with_cause(std::move(cause));
  std::string detail = "catálogo: ";
  detail.append(auth::error_text(error));
  return VoiceError(Code::Download, std::move(detail)).with_cause(std::move(cause));
}

// Both parameters are taken by value so that they live in the coroutine frame and stay valid while
// the request is suspended, whatever the caller does with its own copies.
boost::asio::awaitable<std::expected<platform::http::ConditionalFetch, platform::AuthError>> fetch_catalog(
    auth::AuthService auth, std::optional<std::string> etag) {
  // The token is the only thing that differs between attempts. The service handle and ETag are
  // captured by copy and never moved out, so a repeated call with a renewed token sends the same
  // conditional request.
  auto attempt = [api = auth.api, etag](std::string token) {
    return platform::http::conditional_get(api, std::string(kCatalogPath), std::move(token), etag);
  };
  auto pending = auth::authed_request(auth.tokens, std::move(attempt));
  auto answer = co_await std::move(pending);
  co_return answer;
}

}  // namespace

std::expected<voice_runtime::FetchOutcome, VoiceError> ApiCatalogSource::fetch(const std::optional<std::string>& etag) {
  std::expected<platform::http::ConditionalFetch, platform::AuthError> answer =
      async::block_on(*runtime_, fetch_catalog(auth_, etag));
  if (!answer) return std::unexpected(fetch_error(answer.error()));
  // The pointer refers into `answer`, which therefore has to stay alive until the body is parsed
  // and the ETag moved out.
  auto* fetched = std::get_if<platform::http::ConditionalFetch::Fetched>(&answer->value);
  if (fetched == nullptr) return voice_runtime::NotModified{};
  auto catalog = voice_runtime::parse_catalog(fetched->body);
  // A parse failure keeps its own code instead of passing through `fetch_error`. The new ETag is
  // dropped with the body, so the caller never receives a tag for a catalogue it could not read.
  if (!catalog) return std::unexpected(catalog.error());
  return voice_runtime::Fetched{std::move(*catalog), std::move(fetched->etag)};
}

boost::asio::awaitable<void> catalog_source_task(async::WatchReceiver<auth::SessionState> sessions,
                                                 std::function<void()> refresh, async::Runtime& runtime) {
  // The current state is handled before the first wait for a change; starting with `changed()`
  // would miss a session that was already signed in. An empty state ends the loop.
  std::optional<auth::SessionState> state = sessions.get();
  while (state) {
    if (std::holds_alternative<auth::SessionState::Authenticated>(state->value)) {
      try {
        auto refreshing = runtime.run_blocking(refresh);
        // Waiting here keeps this task's refreshes from overlapping: the next session change is
        // not looked at until the present refresh has finished or thrown.
        co_await std::move(refreshing);
      } catch (const std::exception&) {
        // The refresh keeps its own record of failures; the task goes on.
      }
    }
    state = co_await sessions.changed();
  }
}

}  // namespace qv::app::voice

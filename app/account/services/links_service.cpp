// account/services/links_service.cpp - link reads and writes, the TikTok relink and its put-back.
#include "account/services/links_service.hpp"

#include <optional>
#include <utility>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "auth/authed_request.hpp"
#include "auth/error_text.hpp"
#include "platform/cloud/account_api.hpp"
#include "platform/cloud/call.hpp"
#include "platform/cloud/tiktok_api.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"

namespace qv::app::account {

namespace {

// Each operation wraps its cloud call in a closure that takes a token, lets authed_request run it
// with the session's tokens, and passes the answer through require_body, so a refusal and an
// answer without a body both end as an AuthError. The file-local helpers mostly keep that type so
// callers can still inspect it; the public functions turn it into a CommandError on the way out.
// link_tiktok_by_hand posts once and enters relink for a single kind of refusal; relink then
// chains read, delete, post and, if needed, restore_link. Public functions take the service by
// value, so their coroutine frame owns it while the helpers borrow it.
constexpr log::Target kLog{"links_service"};
constexpr std::string_view kVerifiedByAgent = "agent";

using platform::AuthError;
using platform::CommandError;
namespace cloud = platform::cloud;

// Status and code must both match: a 403 with another code, or a failure that carries no API
// answer, gives false. The test is kept this narrow because true lets link_tiktok_by_hand go on to
// delete an existing link.
bool is_ownership_mismatch(const AuthError& error) {
  const auto* failure = std::get_if<AuthError::Api>(&error.value);
  if (failure == nullptr || failure->error.api() == nullptr) return false;
  const auto& answer = *failure->error.api();
  return answer.status == 403 && answer.code == kOwnershipMismatchCode;
}

// Both parameters are references held across a suspension, so the caller has to await the result
// while its own service and body are alive. The callers here do so within one frame.
boost::asio::awaitable<std::expected<cloud::LinkTikTokResponse, AuthError>> post_manual(
    const LinksService& service, const cloud::ManualTikTokLinkRequest& body) {
  platform::http::ApiClient api = service.auth.api;
  // The closure owns copies of api and body and does not move body out, so calling it again with
  // another token would send the same request.
  auto post = [api, body](std::string token) { return cloud::link_tiktok_manual(api, std::move(token), body); };
  auto answer = co_await auth::authed_request(service.auth.tokens, std::move(post));
  co_return cloud::require_body(std::move(answer), cloud::kTikTokManualLinkPath);
}

// The cloud side of the unlink only.
boost::asio::awaitable<std::expected<cloud::DeleteTikTokDto, AuthError>> delete_remote(const LinksService& service) {
  // The ownership cache is left to the caller: unlink_tiktok clears it straight away, while relink
  // has to wait until it knows whether the old link comes back.
  platform::http::ApiClient api = service.auth.api;
  auto remove = [api](std::string token) { return cloud::delete_tiktok_link(api, std::move(token)); };
  auto answer = co_await auth::authed_request(service.auth.tokens, std::move(remove));
  co_return cloud::require_body(std::move(answer), cloud::kTikTokLinkPath);
}

// Removes the signed-in user's cache rows after the cloud deleted a link; nothing when logged out.
// A failure is only logged: the cloud's change has happened and is what the caller reports.
boost::asio::awaitable<void> forget_ownership(const LinksService& service) {
  const auth::SessionState state = service.auth.tokens.session_state();
  const auth::SessionSummary* summary = state.summary();
  if (summary == nullptr) co_return;
  std::string user_id = summary->user_id;
  auto cleared = co_await service.ownership->clear_ownership_cache(std::move(user_id));
  if (!cleared) kLog.warn("account.links.ownership_cache_failed", {{"error", cleared.error().display()}});
}

// Puts a removed link back the way it was made.
boost::asio::awaitable<std::expected<cloud::LinkTikTokResponse, AuthError>> restore_link(
    const LinksService& service, const cloud::TikTokLinkDto& old) {
  // The verified request needs an id, which is dereferenced below. A link marked as verified by
  // the agent but without an id therefore takes the manual route, where the id is optional.
  if (old.verified_by == kVerifiedByAgent && old.tiktok_user_id) {
    platform::http::ApiClient api = service.auth.api;
    cloud::VerifiedTikTokLinkRequest body{*old.tiktok_user_id, old.unique_id, old.nickname};
    auto post = [api, body](std::string token) { return cloud::link_tiktok_verified(api, std::move(token), body); };
    auto answer = co_await auth::authed_request(service.auth.tokens, std::move(post));
    co_return cloud::require_body(std::move(answer), cloud::kTikTokLinkPath);
  }
  // An empty stored nickname becomes an absent one in the manual request: "" gives nullopt, "Ana"
  // gives "Ana".
  cloud::ManualTikTokLinkRequest body{old.tiktok_user_id, old.unique_id,
                                      old.nickname.empty() ? std::nullopt : std::optional<std::string>(old.nickname)};
  auto restored = co_await post_manual(service, body);
  co_return restored;
}

// Both the first attempt and the relink finish here, so a successful manual link is logged once
// whichever way it was made. restore_link does not pass through, so a put-back is not logged as a
// newly set link.
cloud::LinkTikTokResponse linked(cloud::LinkTikTokResponse answer) {
  kLog.info("account.links.tiktok_manual_set", {{"result", answer.result}});
  return answer;
}

// Removes the old link, sends the new one again, and puts the old one back if that fails.
boost::asio::awaitable<std::expected<cloud::LinkTikTokResponse, CommandError>> relink(
    const LinksService& service, const cloud::ManualTikTokLinkRequest& body) {
  platform::http::ApiClient api = service.auth.api;
  // The current link is read before the delete because restore_link rebuilds it from this copy. If
  // the read fails, the function returns with nothing removed.
  auto read = [api](std::string token) { return cloud::fetch_links_view(api, std::move(token)); };
  auto read_answer = co_await auth::authed_request(service.auth.tokens, std::move(read));
  auto current = cloud::require_body(std::move(read_answer), cloud::kLinksPath);
  if (!current) co_return platform::auth_failed(std::move(current.error()));

  auto removed = co_await delete_remote(service);
  if (!removed) co_return platform::auth_failed(std::move(removed.error()));

  auto second = co_await post_manual(service, body);
  if (second) {
    // The cached rows belong to the link that was replaced, so they go only once the new one is in
    // place. With deleted false no old link was removed here and the rows stay.
    if (removed->deleted) co_await forget_ownership(service);
    co_return linked(std::move(*second));
  }

  // A put-back needs both the data of the old link and a delete that really removed it. When
  // either is missing, the second attempt's error is answered without another request.
  if (current->tiktok && removed->deleted) {
    auto restored = co_await restore_link(service, *current->tiktok);
    if (!restored) {
      kLog.error("account.links.tiktok_restore_failed", {{"error", auth::error_text(restored.error())},
                                                          {"link_error", auth::error_text(second.error())}});
      co_await forget_ownership(service);
      // This moves the error out of second, so it has to come after the log entry above, which
      // still reads it.
      CommandError lost = platform::command_error_from_auth(std::move(second.error()));
      // Only the translation key is replaced; the rest of the converted error still describes the
      // second attempt.
      lost.i18n_key = std::string(kPreviousLinkRemovedKey);
      co_return std::unexpected(std::move(lost));
    }
  }
  // Reached when the old link is back in place as well as when there was none to restore. Either
  // way the caller learns why the new link was refused.
  co_return platform::auth_failed(std::move(second.error()));
}

}  // namespace

boost::asio::awaitable<std::expected<LinksAndFlags, CommandError>> read_links(LinksService service) {
  using namespace boost::asio::experimental::awaitable_operators;
  platform::http::ApiClient api = service.auth.api;
  auto fetch_links = [api](std::string token) { return cloud::fetch_links(api, std::move(token)); };
  auto fetch_flags = [api](std::string token) { return cloud::fetch_flags(api, std::move(token)); };
  // Asio awaitables are lazy: this line and the next only build the two calls, and neither request
  // starts before the co_await.
  auto links_call = auth::authed_request(service.auth.tokens, std::move(fetch_links));
  auto flags_call = auth::authed_request(service.auth.tokens, std::move(fetch_flags));
  // The && operator runs both calls concurrently and resumes when both are done. Failures arrive
  // as values in the expected, not as exceptions, so a failed call does not cancel its sibling.
  auto [links_answer, flags_answer] = co_await (std::move(links_call) && std::move(flags_call));

  auto links = cloud::require_body(std::move(links_answer), cloud::kLinksPath);
  if (!links) co_return platform::auth_failed(std::move(links.error()));
  LinksAndFlags out{.links = std::move(*links), .flags = {}};
  // Two layers are checked: the outer one for a failed request, the inner one for an answer
  // without a body. In both cases out.flags keeps its default value.
  if (flags_answer && flags_answer->has_value()) out.flags = std::move(**flags_answer);
  co_return out;
}

boost::asio::awaitable<std::expected<cloud::LinkTikTokResponse, CommandError>> link_tiktok_by_hand(
    LinksService service, cloud::ManualTikTokLinkRequest body, bool replace) {
  auto first = co_await post_manual(service, body);
  if (first) co_return linked(std::move(*first));
  // Without replace even an ownership mismatch goes back as it came, so an existing link is
  // deleted only when the caller asked for that.
  if (!replace || !is_ownership_mismatch(first.error())) co_return platform::auth_failed(std::move(first.error()));
  auto relinked = co_await relink(service, body);
  co_return relinked;
}

boost::asio::awaitable<std::expected<cloud::DeleteTikTokDto, CommandError>> unlink_tiktok(LinksService service) {
  auto removed = co_await delete_remote(service);
  if (!removed) co_return platform::auth_failed(std::move(removed.error()));
  // An answer with deleted false is still a success: it is returned as it is and the cache is not
  // touched.
  if (removed->deleted) co_await forget_ownership(service);
  co_return std::move(*removed);
}

boost::asio::awaitable<std::expected<cloud::SetRobloxDto, CommandError>> link_roblox(LinksService service,
                                                                                      std::string roblox_user_id) {
  platform::http::ApiClient api = service.auth.api;
  cloud::SetRobloxRequest body{std::move(roblox_user_id)};
  auto put = [api, body](std::string token) { return cloud::set_roblox_link(api, std::move(token), body); };
  auto answer = co_await auth::authed_request(service.auth.tokens, std::move(put));
  auto linked_roblox = cloud::require_body(std::move(answer), cloud::kRobloxLinkPath);
  if (!linked_roblox) co_return platform::auth_failed(std::move(linked_roblox.error()));
  kLog.info("account.links.roblox_set", {{"result", linked_roblox->result}});
  co_return std::move(*linked_roblox);
}

boost::asio::awaitable<std::expected<cloud::RobloxLookupDto, CommandError>> look_up_roblox(LinksService service,
                                                                                            std::string roblox_user_id) {
  platform::http::ApiClient api = service.auth.api;
  // This path contains the id, so it is built per call, unlike the constants the other calls give
  // to require_body.
  const std::string path = cloud::roblox_lookup_path(roblox_user_id);
  auto lookup = [api, roblox_user_id](std::string token) {
    return cloud::lookup_roblox_user(api, std::move(token), roblox_user_id);
  };
  auto answer = co_await auth::authed_request(service.auth.tokens, std::move(lookup));
  auto found = cloud::require_body(std::move(answer), path);
  if (!found) co_return platform::auth_failed(std::move(found.error()));
  co_return std::move(*found);
}

}  // namespace qv::app::account

// capture/runner/runner_exec.cpp - how the runner carries out each effect of the state machine.
#include "capture/runner/runner_impl.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "qv/log/log.hpp"
#include "qv/tiktok_capture/browser/cdp_client.hpp"

namespace qv::app::capture::detail {
namespace {

using tiktok_capture::CaptureError;
using tiktok_capture::OwnershipResult;

constexpr log::Target kLog{"capture"};

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

boost::asio::awaitable<void> Runner::execute(const LifecycleEffect& effect, Inputs& inputs) {
  std::optional<LifecycleInput> produced;
  if (std::holds_alternative<effect::Launch>(effect)) {
    produced = co_await launch();
  } else if (std::holds_alternative<effect::Attach>(effect)) {
    produced = co_await attach();
  } else if (std::holds_alternative<effect::CheckCookies>(effect)) {
    produced = co_await check_cookies();
  } else if (std::holds_alternative<effect::OpenLogin>(effect)) {
    std::string url = context_.settings.tiktok_origin + "/login";
    co_await page_navigation(std::move(url));
  } else if (std::holds_alternative<effect::AccountProbe>(effect)) {
    produced = co_await account_probe();
  } else if (std::holds_alternative<effect::OwnershipContext>(effect)) {
    produced = co_await ownership_context();
  } else if (const auto* decide = std::get_if<effect::OwnershipDecide>(&effect)) {
    tiktok_capture::TikTokAccount account = decide->account;
    produced = co_await ownership_decide(std::move(account));
  } else if (const auto* lookup = std::get_if<effect::RoomLookup>(&effect)) {
    std::string unique_id = lookup->unique_id;
    produced = co_await room_lookup(std::move(unique_id));
  } else if (const auto* navigate = std::get_if<effect::Navigate>(&effect)) {
    std::string url = navigate->url;
    co_await page_navigation(std::move(url));
    pipeline_.live_page_open = page_ != nullptr;
    start_pending_gift_catalogue();
  } else if (std::holds_alternative<effect::PageReload>(effect)) {
    co_await reload();
  } else if (const auto* relaunching = std::get_if<effect::Relaunch>(&effect)) {
    produced = co_await relaunch(relaunching->delay_ms, relaunching->attempt);
  } else if (std::holds_alternative<effect::Close>(effect)) {
    co_await close();
  } else if (const auto* ended = std::get_if<effect::PublishLiveEnded>(&effect)) {
    co_await tiktok_capture::publish_live_ended(pipeline_, ended->reason, clock_.now_ms());
  }
  if (produced) inputs.push_back(std::move(*produced));
}

boost::asio::awaitable<void> Runner::reload() {
  if (!page_) co_return;
  std::string method = "Page.reload";
  const auto reloaded = co_await page_->command(std::move(method), json::Value::object());
  (void)reloaded;  // a reload that fails changes nothing: recovery goes on
}

boost::asio::awaitable<LifecycleInput> Runner::launch() {
  LaunchSettings settings = context_.settings.launch;
  auto launched = co_await context_.ports.launcher->launch(std::move(settings));
  if (!launched) {
    kLog.warn("capture.chrome.launch_failed", {{"code", launched.error().code()}});
    co_return input::LaunchFailed{};
  }
  browser_ = std::move(*launched);
  events_ = browser_->take_events();
  co_return input::Launched{};
}

boost::asio::awaitable<std::optional<LifecycleInput>> Runner::attach() {
  std::expected<std::shared_ptr<PagePort>, CaptureError> opened =
      std::unexpected(CaptureError::cdp("sin Chrome"));
  if (browser_) opened = co_await browser_->open_page();
  if (!opened) {
    kLog.warn("capture.page.prepare_failed", {{"code", opened.error().code()}});
    co_return input::ChromeLost{false};
  }
  page_ = std::move(*opened);
  pipeline_.page_session_id = page_->session_id();
  pipeline_.page_target_id = page_->target_id();
  pipeline_.live_page_open = false;
  pipeline_.tracked_socket.reset();
  page_navigated_ = false;
  co_return std::nullopt;
}

boost::asio::awaitable<LifecycleInput> Runner::check_cookies() {
  if (!page_) co_return input::Cookies{false};
  std::string url = context_.settings.tiktok_origin + "/";
  const auto cookies = co_await page_->cookies(std::move(url));
  co_return input::Cookies{cookies && has_session_cookie(*cookies)};
}

boost::asio::awaitable<LifecycleInput> Runner::account_probe() {
  co_await ensure_origin();
  if (!page_) co_return input::Account{ProbeUnreadable{}};
  std::string expression = account_probe_expression();
  const auto reply = co_await page_->fetch(std::move(expression), kProbeFetchTimeoutMs);
  if (!reply) co_return input::Account{ProbeUnreadable{}};
  co_return input::Account{read_account_probe(*reply)};
}

boost::asio::awaitable<LifecycleInput> Runner::ownership_context() {
  LinkContext link = co_await context_.ports.ownership->link_context();
  user_id_fill_pending_ = link.user_id_missing;
  co_return input::OwnershipContext{std::move(link)};
}

boost::asio::awaitable<LifecycleInput> Runner::ownership_decide(tiktok_capture::TikTokAccount account) {
  LinkContext link = co_await context_.ports.ownership->link_context();
  user_id_fill_pending_ = link.user_id_missing;
  OwnershipDecision decision = co_await context_.ports.ownership->cached_ownership(std::move(account));
  co_return input::OwnershipDecided{std::move(link.manual_unique_id), std::move(decision)};
}

boost::asio::awaitable<LifecycleInput> Runner::room_lookup(std::string unique_id) {
  co_await ensure_origin();
  if (!page_) co_return input::Room{RoomResult{}};
  std::string expression = room_lookup_expression(unique_id);
  const auto reply = co_await page_->fetch(std::move(expression), kProbeFetchTimeoutMs);
  const RoomAnswer answer = read_room_lookup(reply ? std::optional<FetchResponse>(*reply) : std::nullopt);
  if (answer.result.kind == RoomResult::Kind::Live) co_await after_live_room(answer.result.room_id, answer.owner);
  co_return input::Room{answer.result};
}

boost::asio::awaitable<void> Runner::after_live_room(const std::string& room_id, const std::optional<RoomOwner>& owner) {
  pipeline_.tracker.current_room = room_id;
  if (!machine_.observer() && room_id != last_gift_room_ && page_ && is_numeric_id(room_id)) {
    // Started once the live page is open: a fetch begun now would be cut off by that navigation.
    pending_gift_room_ = room_id;
    last_gift_room_ = room_id;
  }
  const auto& record = machine_.ownership();
  const auto& target = machine_.unique_id();
  if (owner && record && record->result == OwnershipResult::ManualUnverified && user_id_fill_pending_ && target &&
      ascii_iequal(owner->unique_id, *target)) {
    user_id_fill_pending_ = false;
    std::string handle = *target;
    std::string user_id = owner->user_id;
    co_await context_.ports.ownership->fill_user_id(std::move(handle), std::move(user_id));
  }
}

void Runner::start_pending_gift_catalogue() {
  std::optional<std::string> room_id = std::exchange(pending_gift_room_, std::nullopt);
  if (!room_id || !page_ || !context_.ports.start_gift_catalogue) return;
  context_.ports.start_gift_catalogue(page_, std::move(*room_id), context_.ports.ownership);
}

boost::asio::awaitable<LifecycleInput> Runner::relaunch(std::int64_t delay_ms, std::uint8_t attempt) {
  kLog.info("capture.chrome.relaunch", {{"attempt", attempt}});
  if (std::unique_ptr<BrowserPort> old = take_browser()) co_await old->close_quickly();
  co_await clock_.sleep_for(delay_ms);
  LifecycleInput launched = co_await launch();
  co_return launched;
}

boost::asio::awaitable<void> Runner::close() {
  if (std::unique_ptr<BrowserPort> old = take_browser()) co_await old->close();
}

boost::asio::awaitable<void> Runner::page_navigation(std::string url) {
  pipeline_.tracked_socket.reset();
  pipeline_.live_page_open = false;
  if (!page_) co_return;
  const auto navigated = co_await page_->navigate(std::move(url));
  (void)navigated;  // a page that does not load is found out by the deadlines
  page_navigated_ = true;
}

boost::asio::awaitable<void> Runner::ensure_origin() {
  if (page_navigated_) co_return;
  std::string url = context_.settings.tiktok_origin + "/";
  co_await page_navigation(std::move(url));
  if (!events_ || !page_) co_return;
  std::string method = "Page.loadEventFired";
  std::string session = page_->session_id();
  const bool loaded = co_await tiktok_capture::wait_for_event(*events_, backlog_, std::move(method),
                                                              std::move(session), clock_, kPageLoadWaitMs);
  (void)loaded;  // the probe that follows copes with a page that did not load
}

std::unique_ptr<BrowserPort> Runner::take_browser() {
  if (!browser_) return nullptr;
  context_.methods->add(browser_->methods_used());
  static_cast<void>(note_lost_events());
  dropped_seen_ = 0;
  events_.reset();
  page_.reset();
  backlog_.clear();
  pending_gift_room_.reset();
  page_navigated_ = false;
  pipeline_.live_page_open = false;
  pipeline_.tracked_socket.reset();
  pipeline_.page_session_id.reset();
  pipeline_.page_target_id.clear();
  return std::move(browser_);
}

}  // namespace qv::app::capture::detail

// qv/tiktok_capture/browser/page_session.cpp - attaching to the page and the page's DevTools operations.
#include "qv/tiktok_capture/browser/page_session.hpp"

#include <optional>
#include <utility>

namespace qv::tiktok_capture {
namespace {

namespace asio = boost::asio;

std::optional<std::string> text_field(const json::Value& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::expected<std::vector<Cookie>, CaptureError> cookies_of(const json::Value& reply) {
  const auto invalid = [] { return std::unexpected(CaptureError::cdp("Network.getCookies: respuesta no válida")); };
  if (!reply.is_object()) return invalid();
  const auto list = reply.find("cookies");
  if (list == reply.end() || !list->is_array()) return invalid();
  std::vector<Cookie> cookies;
  for (const json::Value& entry : *list) {
    auto name = text_field(entry, "name");
    auto value = text_field(entry, "value");
    if (!name || !value) return invalid();
    cookies.push_back(Cookie{std::move(*name), std::move(*value)});
  }
  return cookies;
}

}  // namespace

std::expected<std::string, CaptureError> page_target_of(const json::Value& targets_reply) {
  const auto no_page = [] { return std::unexpected(CaptureError::cdp("sin página")); };
  if (!targets_reply.is_object()) return no_page();
  const auto infos = targets_reply.find("targetInfos");
  if (infos == targets_reply.end() || !infos->is_array()) return no_page();
  for (const json::Value& info : *infos) {
    if (text_field(info, "type") != "page") continue;
    auto target = text_field(info, "targetId");
    if (!target) return no_page();
    return std::move(*target);
  }
  return no_page();
}

asio::awaitable<std::expected<PageSession, CaptureError>> attach_page(CdpClient client) {
  std::string discover = "Target.setDiscoverTargets";
  json::Value discover_params = {{"discover", true}};
  auto discovered = co_await client.call(std::move(discover), std::move(discover_params));
  if (!discovered) co_return std::unexpected(discovered.error());

  std::string list = "Target.getTargets";
  auto targets = co_await client.call(std::move(list), json::Value::object());
  if (!targets) co_return std::unexpected(targets.error());
  auto target_id = page_target_of(*targets);
  if (!target_id) co_return std::unexpected(target_id.error());

  std::string attach = "Target.attachToTarget";
  json::Value attach_params = {{"targetId", *target_id}, {"flatten", true}};
  auto attached = co_await client.call(std::move(attach), std::move(attach_params));
  if (!attached) co_return std::unexpected(attached.error());
  auto session_id = text_field(*attached, "sessionId");
  if (!session_id) co_return std::unexpected(CaptureError::cdp("sin sessionId"));
  co_return PageSession{std::move(client), std::move(*target_id), std::move(*session_id)};
}

asio::awaitable<std::expected<void, CaptureError>> page_command(const PageSession& page, std::string method,
                                                                json::Value params) {
  std::optional<std::string> session = page.session_id;
  auto reply = co_await page.client.call(std::move(method), std::move(params), std::move(session));
  if (!reply) co_return std::unexpected(reply.error());
  co_return std::expected<void, CaptureError>{};
}

asio::awaitable<std::expected<void, CaptureError>> enable_page(const PageSession& page) {
  for (const char* name : {"Page.enable", "Network.enable"}) {
    std::string method = name;
    auto enabled = co_await page_command(page, std::move(method), json::Value::object());
    if (!enabled) co_return enabled;
  }
  co_return std::expected<void, CaptureError>{};
}

asio::awaitable<std::expected<std::vector<Cookie>, CaptureError>> get_cookies(const PageSession& page, std::string url) {
  std::string method = "Network.getCookies";
  json::Value params = {{"urls", json::Value::array({std::move(url)})}};
  std::optional<std::string> session = page.session_id;
  auto reply = co_await page.client.call(std::move(method), std::move(params), std::move(session));
  if (!reply) co_return std::unexpected(reply.error());
  co_return cookies_of(*reply);
}

asio::awaitable<std::expected<void, CaptureError>> navigate(const PageSession& page, std::string url) {
  std::string method = "Page.navigate";
  json::Value params = {{"url", std::move(url)}};
  co_return co_await page_command(page, std::move(method), std::move(params));
}

}  // namespace qv::tiktok_capture

// connectivity/commands/api_status.cpp - the health GET on a libcurl handle of its own.
#include "connectivity/commands/api_status.hpp"

#include <curl/curl.h>

#include <memory>
#include <utility>

#include "platform/errors/conversions.hpp"
#include "platform/errors/platform_error.hpp"
#include "platform/http/api_client.hpp"
#include "qv/async/runtime.hpp"
#include "qv/json/strict_reader.hpp"

namespace qv::app::connectivity {

namespace {

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Blocking: one GET of `url`; the reason text when no handle can be made.
std::expected<HealthAnswer, std::string> fetch_health(const std::string& url, const std::string& user_agent) {
  const std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  if (!handle) {
    return std::unexpected(std::string("curl_easy_init falló"));
  }
  CURL* easy = handle.get();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(kApiStatusTimeoutMs));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  const CURLcode done = curl_easy_perform(easy);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  HealthAnswer answer;
  answer.status = status > 0 && status <= 0xFFFF ? static_cast<std::uint16_t>(status) : 0;
  if (done == CURLE_OK) {
    answer.body = std::move(body);
  }
  return answer;
}

}  // namespace

std::string trim_base_url(std::string_view base_url) {
  while (base_url.ends_with('/')) {
    base_url.remove_suffix(1);
  }
  return std::string(base_url);
}

std::expected<ApiStatus, platform::CommandError> api_status_answer(std::string base_url,
                                                                  std::expected<HealthAnswer, std::string> exchange) {
  if (!exchange) {
    return std::unexpected(
        platform::command_error_from_platform(platform::PlatformError::http_client(std::move(exchange.error()))));
  }
  ApiStatus status{.base_url = std::move(base_url), .http_status = exchange->status, .body = nullptr};
  if (exchange->status != 0 && exchange->body) {
    // The strict reader caps the depth: a body nested deeper is kept as null like any unreadable one.
    std::expected<json::Value, json::ReadError> parsed = json::read_text<json::Value>(*exchange->body);
    if (parsed) {
      status.body = std::move(*parsed);
    }
  }
  return status;
}

boost::asio::awaitable<std::expected<ApiStatus, platform::CommandError>> api_status(async::Runtime& runtime,
                                                                                  ApiStatusTarget target) {
  std::string base = trim_base_url(target.base_url);
  std::string url = base + "/healthz";
  std::string user_agent = std::string(platform::http::kUserAgentPrefix) + target.agent_version;
  std::expected<HealthAnswer, std::string> exchange =
      co_await runtime.run_blocking([&url, &user_agent] { return fetch_health(url, user_agent); });
  co_return api_status_answer(std::move(base), std::move(exchange));
}

}  // namespace qv::app::connectivity

// qv/http/transfer.cpp - libcurl easy handles driven by a multi handle each: options, callbacks,
// the wait loop that asks the sink whether to stop, and the idle list.
#include "qv/http/transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace qv::http {
namespace {

// Idle handles kept per pool; more stay open only while in use.
constexpr std::size_t kMaxIdleHandles = 16;
// Longest wait on the network before the sink is asked again whether to stop.
constexpr int kPollIntervalMs = 20;

struct Exchange {
  CURL* handle;
  BodySink& sink;
  bool head_done = false;
  ReceivedHead head;
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  if (exchange.head_done) return length;  // trailers
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    exchange.head.headers.clear();  // a new head, after a 1xx
    return length;
  }
  const std::string_view content = trim(line);
  if (content.empty()) {
    long status = 0;
    curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) {
      exchange.head.headers.clear();
      return length;
    }
    exchange.head_done = true;
    exchange.head.status = static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L));
    return exchange.sink.on_head(std::move(exchange.head)) ? length : 0;
  }
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name(trim(content.substr(0, colon)));
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  exchange.head.headers.emplace_back(std::move(name), std::string(trim(content.substr(colon + 1))));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  return exchange.sink.on_data(std::string_view(data, length)) ? length : 0;
}

// POST, PUT and PATCH always send a body, empty when none is given, so that a Content-Length goes out.
bool sends_body(const Transfer& transfer) {
  return transfer.body.has_value() || transfer.method == Method::Post || transfer.method == Method::Put ||
         transfer.method == Method::Patch;
}

void set_method(CURL* handle, const Transfer& transfer) {
  if (sends_body(transfer)) {
    const std::string_view body = transfer.body ? std::string_view(*transfer.body) : std::string_view();
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  if (transfer.method != Method::Get && transfer.method != Method::Post) {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method_name(transfer.method)).c_str());
  }
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr) return false;
    list = grown;
    return true;
  }
};

}  // namespace

// An easy handle with the multi handle that drives it; the multi handle keeps the connection
// cache, so both go back to the idle list together.
struct HandlePool::Handle {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;

  ~Handle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  [[nodiscard]] static std::unique_ptr<Handle> make() {
    auto handle = std::make_unique<Handle>();
    handle->easy = curl_easy_init();
    handle->multi = curl_multi_init();
    if (handle->easy == nullptr || handle->multi == nullptr) return nullptr;
    return handle;
  }
};

std::string_view method_name(Method method) noexcept {
  switch (method) {
    case Method::Get:
      return "GET";
    case Method::Post:
      return "POST";
    case Method::Put:
      return "PUT";
    case Method::Patch:
      return "PATCH";
    case Method::Delete:
      return "DELETE";
  }
  return "GET";
}

std::optional<std::string_view> ReceivedHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::expected<std::unique_ptr<HandlePool>, std::string> HandlePool::create(Settings settings) {
  static const CURLcode kGlobal = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (kGlobal != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(kGlobal)));
  std::unique_ptr<Handle> first = Handle::make();
  if (first == nullptr) return std::unexpected(std::string("curl_easy_init returned no handle"));
  std::unique_ptr<HandlePool> pool(new HandlePool(std::move(settings)));
  pool->idle_.push_back(std::move(first));
  return pool;
}

HandlePool::HandlePool(Settings settings) : settings_(std::move(settings)) {}

HandlePool::~HandlePool() = default;

std::unique_ptr<HandlePool::Handle> HandlePool::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Handle> handle = std::move(idle_.back());
      idle_.pop_back();
      return handle;
    }
  }
  return Handle::make();
}

void HandlePool::give_back(std::unique_ptr<Handle> handle) {
  std::lock_guard lock(mutex_);
  if (idle_.size() < kMaxIdleHandles) idle_.push_back(std::move(handle));
}

std::expected<void, TransportFailure> HandlePool::perform(const Transfer& transfer, BodySink& sink) {
  std::unique_ptr<Handle> taken = take();
  if (taken == nullptr) return std::unexpected(TransportFailure{"curl_easy_init returned no handle", false, false});
  CURL* handle = taken->easy;
  CURLM* multi = taken->multi;
  struct Return {
    HandlePool& pool;
    std::unique_ptr<Handle>& handle;
    ~Return() { pool.give_back(std::move(handle)); }
  } give_back_on_exit{*this, taken};

  // A reset handle keeps its DNS cache and TLS sessions; the multi handle keeps the connections.
  curl_easy_reset(handle);
  HeaderList headers;
  for (const std::string& line : transfer.headers) {
    if (!headers.add(line)) return std::unexpected(TransportFailure{"out of memory building headers", false, false});
  }
  // No "Expect: 100-continue" round trip before a body, and no form content type for an empty one.
  const bool suppress_content_type = sends_body(transfer) && !transfer.body.has_value();
  if (!headers.add("Expect:") || (suppress_content_type && !headers.add("Content-Type:"))) {
    return std::unexpected(TransportFailure{"out of memory building headers", false, false});
  }

  Exchange exchange{handle, sink, false, {}};
  char error_text[CURL_ERROR_SIZE] = {};
  const std::int64_t total_ms =
      transfer.total_timeout_ms > 0 ? transfer.total_timeout_ms : settings_.timeouts.total_timeout_ms;
  curl_easy_setopt(handle, CURLOPT_URL, transfer.url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.timeouts.connect_timeout_ms));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(total_ms));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  set_method(handle, transfer);

  if (curl_multi_add_handle(multi, handle) != CURLM_OK) {
    return std::unexpected(TransportFailure{"curl_multi_add_handle failed", false, false});
  }
  CURLcode code = CURLE_OK;
  bool stopped = false;
  for (;;) {
    int running = 0;
    const CURLMcode driven = curl_multi_perform(multi, &running);
    if (driven != CURLM_OK) {
      curl_multi_remove_handle(multi, handle);
      return std::unexpected(TransportFailure{curl_multi_strerror(driven), exchange.head_done, false});
    }
    if (running == 0) break;
    if (sink.stop_requested()) {
      stopped = true;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, kPollIntervalMs, nullptr);
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) code = message->data.result;
  }
  curl_multi_remove_handle(multi, handle);
  if (stopped) return std::unexpected(TransportFailure{"transfer stopped", exchange.head_done, false});
  if (code != CURLE_OK) {
    std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    return std::unexpected(TransportFailure{std::move(text), exchange.head_done, code == CURLE_PARTIAL_FILE});
  }
  if (!exchange.head_done) return std::unexpected(TransportFailure{"answer without a head", false, false});
  return {};
}

}  // namespace qv::http

// platform/http/curl_transfer.cpp - libcurl easy handles: options, callbacks and the idle list.
#include "platform/http/curl_transfer.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace qv::app::platform::http::detail {
namespace {

// Idle handles kept per pool; more stay open only while in use.
constexpr std::size_t kMaxIdleHandles = 16;

// The state of one `perform` call, kept on its stack and reached by the callbacks through their
// user pointer. `head` is moved to the sink once complete, so afterwards only `head_done` is
// meaningful.
struct Exchange {
  CURL* handle;
  BodySink& sink;
  bool head_done = false;
  ReceivedHead head;
};

// Returns a view into the same bytes. Line ends are cut at the back only, which turns the closing
// "\r\n" of a head into an empty view.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

// libcurl calls this once per header line, and any return value other than `length` aborts the
// transfer. Lines gather in `head` until the blank line, which hands them to the sink.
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
    // The blank line ended an interim answer such as 103. Its headers are dropped and the final
    // head is awaited.
    if (status < 200) {
      exchange.head.headers.clear();
      return length;
    }
    exchange.head_done = true;
    exchange.head.status = static_cast<std::uint16_t>(std::clamp(status, 0L, 65535L));
    // A sink that refuses the head makes this return 0, which libcurl treats as a write error, so
    // no body is delivered.
    return exchange.sink.on_head(std::move(exchange.head)) ? length : 0;
  }
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return length;
  std::string name(trim(content.substr(0, colon)));
  // Lower-casing lets `ReceivedHead::header` compare exactly: "ETag: x" is stored as {"etag",
  // "x"}. The unsigned parameter matters because std::tolower is undefined for negative values.
  std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  exchange.head.headers.emplace_back(std::move(name), std::string(trim(content.substr(colon + 1))));
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::size_t length = size * count;
  return exchange.sink.on_data(std::string_view(data, length)) ? length : 0;
}

// A non-zero result aborts the transfer. libcurl also calls this while no data flows, so a stop
// request takes effect on a silent connection too.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Exchange*>(user)->sink.stop_requested() ? 1 : 0;
}

// POST, PUT and PATCH always send a body, empty when none is given, so that a Content-Length goes out.
bool sends_body(const Transfer& transfer) {
  return transfer.body.has_value() || transfer.method == Method::Post || transfer.method == Method::Put ||
         transfer.method == Method::Patch;
}

void set_method(CURL* handle, const Transfer& transfer) {
  if (sends_body(transfer)) {
    const std::string_view body = transfer.body ? std::string_view(*transfer.body) : std::string_view();
    // With the size given, libcurl does not look for a terminating zero, so a body may contain
    // zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // libcurl keeps this pointer without copying the bytes, so `transfer` must stay unchanged
    // until the transfer has ended.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  if (transfer.method != Method::Get && transfer.method != Method::Post) {
    // Replaces only the method word: a PUT runs as a POST with another name, a DELETE without a
    // body as a GET. libcurl copies the string, so the temporary may go.
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, std::string(method_name(transfer.method)).c_str());
  }
}

// Owns the list, which libcurl does not copy, so it must outlive the transfer. When an append
// fails the old list stays intact and is still freed here.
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

// `name` must be in lower case. A repeated header gives its first value, and the view is valid
// only as long as this head is.
std::optional<std::string_view> ReceivedHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::expected<std::unique_ptr<HandlePool>, std::string> HandlePool::create(Settings settings) {
  // The static runs the global set-up once per process, even with several pools created at once.
  // Its result is remembered, so a failure is returned to every later call as well.
  static const CURLcode kGlobal = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (kGlobal != CURLE_OK) return std::unexpected(std::string(curl_easy_strerror(kGlobal)));
  CURL* first = curl_easy_init();
  if (first == nullptr) return std::unexpected(std::string("curl_easy_init returned no handle"));
  std::unique_ptr<HandlePool> pool(new HandlePool(std::move(settings)));
  pool->idle_.push_back(first);
  return pool;
}

// Frees idle handles only. No `perform` may still be running, since it gives its handle back to
// this pool.
HandlePool::~HandlePool() {
  for (void* handle : idle_) curl_easy_cleanup(static_cast<CURL*>(handle));
}

void* HandlePool::take() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      // The handle returned last is taken first, as its connection is the likeliest to be still
      // open.
      void* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  return curl_easy_init();
}

void HandlePool::give_back(void* handle) {
  {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdleHandles) {
      idle_.push_back(handle);
      return;
    }
  }
  // Done after the lock is released, because closing connections can take time and would hold up
  // other requests.
  curl_easy_cleanup(static_cast<CURL*>(handle));
}

std::expected<void, TransportFailure> HandlePool::perform(const Transfer& transfer, BodySink& sink) {
  CURL* handle = static_cast<CURL*>(take());
  // Checked before the guard below exists, so a null handle never enters the idle list.
  if (handle == nullptr) return std::unexpected(TransportFailure{"curl_easy_init returned no handle", false});
  struct Return {
    HandlePool& pool;
    CURL* handle;
    ~Return() { pool.give_back(handle); }
  } give_back_on_exit{*this, handle};

  // A reset handle keeps its connection cache, DNS cache and TLS sessions.
  curl_easy_reset(handle);
  HeaderList headers;
  for (const std::string& line : transfer.headers) {
    if (!headers.add(line)) return std::unexpected(TransportFailure{"out of memory building headers", false});
  }
  // No "Expect: 100-continue" round trip before a body, and no form content type for an empty one.
  const bool suppress_content_type = sends_body(transfer) && !transfer.body.has_value();
  // A name with nothing after the colon tells libcurl to leave out a header it would add by
  // itself.
  if (!headers.add("Expect:") || (suppress_content_type && !headers.add("Content-Type:"))) {
    return std::unexpected(TransportFailure{"out of memory building headers", false});
  }

  Exchange exchange{handle, sink, false, {}};
  char error_text[CURL_ERROR_SIZE] = {};
  // A limit on the transfer wins over the pool's: 5000 means five seconds, while 0 or less falls
  // back to the settings.
  const std::int64_t total_ms =
      transfer.total_timeout_ms > 0 ? transfer.total_timeout_ms : settings_.timeouts.total_timeout_ms;
  curl_easy_setopt(handle, CURLOPT_URL, transfer.url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.timeouts.connect_timeout_ms));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(total_ms));
  // Keeps libcurl from using signals for time-outs, which is unsafe with several threads.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
  // Progress calls are off by default; without this line `on_progress` would never run and a stop
  // request would go unseen.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  set_method(handle, transfer);

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    // The buffer holds the more specific message but may be left empty, hence the fallback to the
    // code's general text. `head_done` tells a break during the body from a failure before any
    // answer.
    std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    return std::unexpected(TransportFailure{std::move(text), exchange.head_done});
  }
  if (!exchange.head_done) return std::unexpected(TransportFailure{"answer without a head", false});
  return {};
}

}  // namespace qv::app::platform::http::detail

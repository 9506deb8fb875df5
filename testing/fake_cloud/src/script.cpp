// fake_cloud/src/script.cpp - route matching, answer sequences, and the scripting calls of Route.
#include "script.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace qv::testing {
namespace detail {
namespace {

// Turns a recorded request into the answer to send: `Script::answer` stores the request, searches
// the routes from newest to oldest, takes the next answer of the first match, and then fills in
// ranged or computed content. The Route calls build up those answers from test threads while the
// server thread consumes them, so both sides take the script's mutex. The helpers that touch
// routes take no lock themselves and rely on their caller holding it.
bool matches(const RouteScript& route, const RecordedRequest& request) {
  if (route.method != request.method) return false;
  if (route.path.find('?') != std::string::npos) return route.path == request.target;
  if (route.path.ends_with("/*")) return request.path().starts_with(route.path.substr(0, route.path.size() - 1));
  return route.path == request.path();
}

std::optional<Answer> next_answer(RouteScript& route) {
  // For a 503 with `times(2)` followed by a plain 200, two calls raise `used` to 2, the third
  // moves `current` on and resets `used`, and the 200 then repeats without being counted. An
  // answer with `times(0)` is skipped, and one without `times` that is not the last serves once.
  while (route.current < route.answers.size()) {
    const Answer& answer = route.answers[route.current];
    const bool last = route.current + 1 == route.answers.size();
    if (!answer.times && last) return answer;
    if (route.used < answer.times.value_or(1)) {
      ++route.used;
      return answer;
    }
    ++route.current;
    route.used = 0;
  }
  return std::nullopt;
}

// The reference is good only while the lock is held, because another `reply` may grow the vector.
Answer& latest_answer(Script& script, std::size_t index) {
  std::vector<Answer>& answers = script.routes.at(index).answers;
  if (answers.empty()) throw std::logic_error("FakeCloud: call reply() before header(), delay_ms() or times()");
  return answers.back();
}

Answer not_found() {
  Answer answer;
  answer.status = 404;
  answer.body = R"({"error":{"code":"COMMON_NOT_FOUND"}})";
  return answer;
}

// 200, 206 or 416 for "Range: bytes=N-" over the content.
void answer_range(Answer& answer, const RecordedRequest& request) {
  const std::string& content = *answer.ranged;
  const std::string total = std::to_string(content.size());
  answer.headers.emplace_back("Content-Type", "application/octet-stream");
  const std::optional<std::string> range = request.header("Range");
  std::size_t start = 0;
  // Any other form, such as "bytes=0-99" or "bytes=-5", is treated as no range and gets the whole
  // content.
  if (!range || !range->starts_with("bytes=") || range->back() != '-' ||
      std::from_chars(range->data() + 6, range->data() + range->size() - 1, start).ec != std::errc()) {
    answer.status = 200;
    answer.body = content;
    return;
  }
  // A start equal to the size is already past the end. This also keeps `content.size() - 1` below
  // from wrapping on empty content.
  if (start >= content.size()) {
    answer.status = 416;
    answer.body.clear();
    answer.headers.emplace_back("Content-Range", "bytes */" + total);
    return;
  }
  // For 10 bytes of content, "bytes=4-" gives 6 bytes and "bytes 4-9/10".
  answer.status = 206;
  answer.body = content.substr(start);
  answer.headers.emplace_back("Content-Range",
                              "bytes " + std::to_string(start) + "-" + std::to_string(content.size() - 1) + "/" + total);
}

}  // namespace

Answer Script::answer(RecordedRequest request) {
  Answer picked;
  {
    std::lock_guard lock(mutex);
    requests.push_back(request);
    request_arrived.notify_all();
    const auto route =
        std::find_if(routes.rbegin(), routes.rend(), [&](const RouteScript& r) { return matches(r, request); });
    if (route == routes.rend()) return not_found();
    // `picked` is a copy, so the headers added below do not pile up in the route's stored answer.
    picked = next_answer(*route).value_or(not_found());
  }
  if (picked.ranged) answer_range(picked, request);
  // Runs after the lock is released, so a reply function may itself read the requests or script
  // routes without a deadlock.
  if (picked.compute) {
    ComputedReply computed = picked.compute(request);
    picked.status = computed.status;
    picked.body = std::move(computed.body);
    picked.generated = std::move(computed.generated);
    for (auto& header : computed.headers) picked.headers.push_back(std::move(header));
  }
  return picked;
}

// Records a request without using up a route's answer, as long-polls need.
void Script::note(RecordedRequest request) {
  std::lock_guard lock(mutex);
  requests.push_back(std::move(request));
  request_arrived.notify_all();
}

}  // namespace detail

// Without a "?" `find` gives npos, and `substr` then returns the whole target.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const auto same = [name](const std::string& candidate) {
    return std::ranges::equal(candidate, name, [](char a, char b) {
      // The casts matter because `tolower` is undefined for negative char values.
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  for (const auto& [key, value] : headers) {
    if (same(key)) return value;
  }
  return std::nullopt;
}

Route& Route::reply(unsigned status, std::string body) {
  std::lock_guard lock(script_->mutex);
  detail::Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  script_->routes.at(index_).answers.push_back(std::move(answer));
  return *this;
}

Route& Route::reply_with(ReplyFunction compute) {
  std::lock_guard lock(script_->mutex);
  detail::Answer answer;
  answer.compute = std::move(compute);
  script_->routes.at(index_).answers.push_back(std::move(answer));
  return *this;
}

Route& Route::reply_ranged(std::string content) {
  std::lock_guard lock(script_->mutex);
  detail::Answer answer;
  answer.ranged = std::move(content);
  script_->routes.at(index_).answers.push_back(std::move(answer));
  return *this;
}

Route& Route::cut_after(std::size_t bytes) {
  std::lock_guard lock(script_->mutex);
  detail::latest_answer(*script_, index_).cut_after = bytes;
  return *this;
}

Route& Route::stall_after(std::size_t bytes, std::int64_t milliseconds) {
  std::lock_guard lock(script_->mutex);
  detail::Answer& answer = detail::latest_answer(*script_, index_);
  answer.stall_after = bytes;
  answer.stall_ms = milliseconds;
  return *this;
}

Route& Route::chunked() {
  std::lock_guard lock(script_->mutex);
  detail::latest_answer(*script_, index_).chunked = true;
  return *this;
}

Route& Route::header(std::string name, std::string value) {
  std::lock_guard lock(script_->mutex);
  detail::latest_answer(*script_, index_).headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

Route& Route::delay_ms(std::int64_t milliseconds) {
  std::lock_guard lock(script_->mutex);
  detail::latest_answer(*script_, index_).delay_ms = milliseconds;
  return *this;
}

Route& Route::times(std::size_t count) {
  std::lock_guard lock(script_->mutex);
  detail::latest_answer(*script_, index_).times = count;
  return *this;
}

}  // namespace qv::testing

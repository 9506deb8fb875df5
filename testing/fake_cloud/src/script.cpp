// fake_cloud/src/script.cpp - route matching, answer sequences, and the scripting calls of Route.
#include "script.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qv::testing {
namespace detail {
namespace {

bool matches(const RouteScript& route, const RecordedRequest& request) {
  if (route.method != request.method) return false;
  if (route.path.find('?') != std::string::npos) return route.path == request.target;
  return route.path == request.path();
}

std::optional<Answer> next_answer(RouteScript& route) {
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

Answer& latest_answer(Script& script, std::size_t index) {
  std::vector<Answer>& answers = script.routes.at(index).answers;
  if (answers.empty()) throw std::logic_error("FakeCloud: call reply() before header(), delay_ms() or times()");
  return answers.back();
}

Answer not_found() { return Answer{404, R"({"error":{"code":"COMMON_NOT_FOUND"}})", {}, 0, std::nullopt, {}}; }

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
    picked = next_answer(*route).value_or(not_found());
  }
  if (picked.compute) {
    ComputedReply computed = picked.compute(request);
    picked.status = computed.status;
    picked.body = std::move(computed.body);
  }
  return picked;
}

void Script::note(RecordedRequest request) {
  std::lock_guard lock(mutex);
  requests.push_back(std::move(request));
  request_arrived.notify_all();
}

}  // namespace detail

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  const auto same = [name](const std::string& candidate) {
    return std::ranges::equal(candidate, name, [](char a, char b) {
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
  script_->routes.at(index_).answers.push_back(detail::Answer{status, std::move(body), {}, 0, std::nullopt, {}});
  return *this;
}

Route& Route::reply_with(ReplyFunction compute) {
  std::lock_guard lock(script_->mutex);
  script_->routes.at(index_).answers.push_back(detail::Answer{200, {}, {}, 0, std::nullopt, std::move(compute)});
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

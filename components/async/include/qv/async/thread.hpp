// qv/async/thread.hpp - named threads whose body can never throw out of the thread.
//
// `auto writer = start_thread("sqlite-writer", [rx]() mutable { ... });` names the thread (first
// 15 bytes, as the OS allows, never cutting a UTF-8 character) and runs the body; an exception
// that escapes the body is caught and logged "thread.panicked" with fields `thread` and `error`,
// and the thread ends normally. A body that takes a std::stop_token gets the jthread's token.
//
// Lives on: the started thread; the returned jthread belongs to the caller and joins on destruction.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace qv::async {

// The name the OS will keep for `name`: at most 15 bytes, cut at a UTF-8 character boundary.
[[nodiscard]] std::string thread_name_for(std::string_view name);
// The calling thread's OS name.
[[nodiscard]] std::string current_thread_name();

namespace detail {
void set_current_thread_name(std::string_view name);
// Runs `body`; logs and swallows anything it throws.
void run_guarded(std::string_view thread, const std::function<void()>& body) noexcept;
}  // namespace detail

template <class Fn>
  requires(std::is_invocable_v<Fn&, std::stop_token> || std::is_invocable_v<Fn&>)
[[nodiscard]] std::jthread start_thread(std::string name, Fn body) {
  return std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) mutable {
    detail::set_current_thread_name(name);
    detail::run_guarded(name, [&] {
      if constexpr (std::is_invocable_v<Fn&, std::stop_token>) {
        body(std::move(stop));
      } else {
        body();
      }
    });
  });
}

}  // namespace qv::async

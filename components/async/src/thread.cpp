// qv/async/thread.cpp - thread names and the guard around every named thread's body.
#include "qv/async/thread.hpp"

#include <exception>

#include "qv/log/log.hpp"

namespace qv::async {

namespace {
constexpr qv::log::Target kLog{"async"};
constexpr std::size_t kMaxThreadNameBytes = 15;
}  // namespace

std::string thread_name_for(std::string_view name) {
  if (name.size() <= kMaxThreadNameBytes) {
    return std::string(name);
  }
  std::size_t end = kMaxThreadNameBytes;
  // Back off over UTF-8 continuation bytes so the cut falls before a whole character.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0U) == 0x80U) {
    --end;
  }
  return std::string(name.substr(0, end));
}

namespace detail {

void run_guarded(std::string_view thread, const std::function<void()>& body) noexcept {
  try {
    try {
      body();
    } catch (const std::exception& error) {
      kLog.error("thread.panicked", {{"thread", thread}, {"error", error.what()}});
    } catch (...) {
      kLog.error("thread.panicked", {{"thread", thread}, {"error", "unknown exception"}});
    }
  } catch (...) {
    // Logging itself failed (out of memory); the thread still ends quietly.
  }
}

}  // namespace detail

}  // namespace qv::async

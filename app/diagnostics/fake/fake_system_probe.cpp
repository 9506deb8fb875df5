// diagnostics/fake/fake_system_probe.cpp - set answers and the threads that asked.
#include "diagnostics/fake/fake_system_probe.hpp"

#include "qv/async/thread.hpp"

namespace qv::app::diagnostics {

// Answers each probe call from a preset field after noting the calling thread's name. The mutex
// covers the list of names but not the preset fields, so set those before other threads call.
void FakeSystemProbe::note_thread() {
  std::string name = async::current_thread_name();
  const std::lock_guard lock(mutex_);
  call_threads_.push_back(std::move(name));
}

std::optional<std::string> FakeSystemProbe::os_release() {
  note_thread();
  return os_release_text;
}

std::optional<KernelFacts> FakeSystemProbe::kernel() {
  note_thread();
  return kernel_facts;
}

std::optional<std::string> FakeSystemProbe::web_engine_version() {
  note_thread();
  return web_engine;
}

std::optional<std::filesystem::path> FakeSystemProbe::find_chrome() {
  note_thread();
  return chrome;
}

std::vector<std::string> FakeSystemProbe::call_threads() const {
  // The copy is made while the lock is held, so a concurrent append cannot disturb it.
  const std::lock_guard lock(mutex_);
  return call_threads_;
}

}  // namespace qv::app::diagnostics

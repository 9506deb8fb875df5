// tests/support/shell_runner.cpp - starting, waiting for and stopping a headless shell thread.
#include "support/shell_runner.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>

namespace qv::shell::testing {

ShellConfig test_config() {
  static std::atomic<int> counter{0};
  ShellConfig config;
  config.identity = {"Quorvane", "com.quorvane.agent.test." + std::to_string(::getpid()) + "." +
                                     std::to_string(counter.fetch_add(1)), "0.1.44153"};
  config.main_window.title = "Quorvane";
  config.deep_link_schemes = {"quorvane"};
  config.args = {"/opt/quorvane/quorvane-agent"};
  return config;
}

ShellRunner::ShellRunner(RunnerOptions options) : result_(done_.get_future()) {
  std::promise<HeadlessShell*> created;
  std::future<HeadlessShell*> shell = created.get_future();
  std::future<void> ready = ready_.get_future();
  thread_ = std::thread([this, options = std::move(options), created = std::move(created)]() mutable {
    auto owned = std::make_unique<HeadlessShell>(std::move(options.config));
    HeadlessShell& s = *owned;
    if (options.configure) {
      options.configure(s);
    }
    s.set_run_event_handler([this, user = std::move(options.on_run_event)](RunEvent& event) {
      if (user) {
        user(event);
      }
      if (event.kind() == RunEventKind::Ready) {
        ready_.set_value();
      }
    });
    shell_ = std::move(owned);
    created.set_value(&s);
    auto result = s.run(std::move(options.setup));
    if (!result) {
      try {
        ready_.set_exception(std::make_exception_ptr(std::runtime_error(result.error().message())));
      } catch (const std::future_error&) {
      }
    }
    done_.set_value(std::move(result));
  });
  shell.wait();
  try {
    if (ready.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      throw std::runtime_error("the headless shell did not become ready");
    }
    ready.get();
  } catch (...) {
    shell_->request_exit(0);
    thread_.join();
    throw;
  }
}

ShellRunner::~ShellRunner() {
  if (!finished_) {
    shell_->request_exit(0);
    [[maybe_unused]] auto result = wait();
  }
}

std::expected<int, Error> ShellRunner::wait() {
  if (result_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    throw std::runtime_error("the headless shell did not end");
  }
  finished_ = true;
  thread_.join();
  return result_.get();
}

}  // namespace qv::shell::testing

// qv/shell/single_instance.hpp - one running instance per user, and hand-over of later launches.
//
// The first process binds an abstract Unix socket named after the application and the user; a
// later launch finds the name taken, connects, hands over its argument list and working folder as
// one JSON document ({"args":[...],"cwd":"..."}), waits for the "ok" and ends. Both sides check
// the peer's user id (SO_PEERCRED), so another user can neither hand over a launch nor receive one.
// An abstract name vanishes with its process, so a crashed instance leaves nothing behind.
//
// Lives on: created on the main thread; the listener thread ("shell-instance") calls `on_launch`.
// The destructor stops and joins it.
// Errors: qv::shell::Error (Code::Io) with the system's text.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qv/shell/error.hpp"

namespace qv::shell {

struct Launch {
  std::vector<std::string> args;
  std::string working_folder;
};

class SingleInstance {
 public:
  struct Claim {
    std::unique_ptr<SingleInstance> primary;  // set when this process is the first
    bool forwarded = false;                   // set when `launch` went to the first
  };

  // The instance name of application `identifier` for the calling user, within `scope` (any text;
  // only a digest of it enters the name).
  [[nodiscard]] static std::string name_for(std::string_view identifier, std::string_view scope = {});

  // `name` must be unique per application and user (at most 100 bytes are used).
  [[nodiscard]] static std::expected<Claim, Error> claim(std::string_view name, const Launch& launch);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Starts accepting later launches.
  void start(std::function<void(Launch launch)> on_launch);

 private:
  SingleInstance(int listen_fd, int wake_fd);

  int listen_fd_;
  int wake_fd_;
  std::jthread thread_;
};

}  // namespace qv::shell

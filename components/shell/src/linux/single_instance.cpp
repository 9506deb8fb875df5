// qv/shell/single_instance.cpp - the abstract-socket claim, the hand-over and its listener.
#include "single_instance.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "linux/private_file.hpp"
#include "qv/async/thread.hpp"
#include "qv/json/parse_value.hpp"
#include "qv/log/log.hpp"

namespace qv::shell {
namespace {

constexpr log::Target kLog{"shell"};
constexpr std::size_t kMaxLaunchBytes = 64 * 1024;
constexpr int kHandOverTimeoutS = 2;
constexpr int kClaimAttempts = 5;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  [[nodiscard]] int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

struct Address {
  sockaddr_un addr{};
  socklen_t length = 0;
};

Address abstract_address(std::string_view name) {
  Address a;
  a.addr.sun_family = AF_UNIX;
  a.addr.sun_path[0] = '\0';
  const std::size_t n = std::min(name.size(), sizeof(a.addr.sun_path) - 1);
  std::memcpy(a.addr.sun_path + 1, name.data(), n);
  a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

bool peer_is_same_user(int fd) {
  ucred cred{};
  socklen_t length = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) {
    return false;
  }
  return cred.uid == ::getuid();
}

void set_timeouts(int fd) {
  timeval tv{kHandOverTimeoutS, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until the peer's end of stream; nullopt on error, time-out or more than `limit` bytes.
std::optional<std::string> read_all(int fd, std::size_t limit) {
  std::string data;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      return std::nullopt;
    }
    if (n == 0) {
      return data;
    }
    data.append(buffer, static_cast<std::size_t>(n));
    if (data.size() > limit) {
      return std::nullopt;
    }
  }
}

std::string encode(const Launch& launch) {
  nlohmann::json doc = {{"args", launch.args}, {"cwd", launch.working_folder}};
  return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<Launch> decode(std::string_view text) {
  const nlohmann::json doc = qv::json::parse_value(text).value_or(nlohmann::json());
  if (!doc.is_object() || !doc.contains("args") || !doc["args"].is_array() || !doc.contains("cwd") ||
      !doc["cwd"].is_string()) {
    return std::nullopt;
  }
  Launch launch;
  for (const auto& arg : doc["args"]) {
    if (!arg.is_string()) {
      return std::nullopt;
    }
    launch.args.push_back(arg.get<std::string>());
  }
  launch.working_folder = doc["cwd"].get<std::string>();
  return launch;
}

// Hands `launch` to the process that holds `address`. ECONNREFUSED means nobody listens (yet).
std::expected<void, int> hand_over(const Address& address, const Launch& launch) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    return std::unexpected(errno);
  }
  set_timeouts(fd.get());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length) != 0) {
    return std::unexpected(errno);
  }
  if (!peer_is_same_user(fd.get())) {
    return std::unexpected(EPERM);
  }
  if (!write_all(fd.get(), encode(launch)) || ::shutdown(fd.get(), SHUT_WR) != 0) {
    return std::unexpected(EPIPE);
  }
  const std::optional<std::string> answer = read_all(fd.get(), 16);
  if (!answer || *answer != "ok") {
    return std::unexpected(EPROTO);
  }
  return {};
}

// Reads one hand-over; the connection is closed on return.
std::optional<Launch> read_launch(int listen_fd) {
  Fd conn(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC));
  if (conn.get() < 0) {
    return std::nullopt;
  }
  if (!peer_is_same_user(conn.get())) {
    kLog.warn("shell.instance.peer_refused");
    return std::nullopt;
  }
  set_timeouts(conn.get());
  const std::optional<std::string> text = read_all(conn.get(), kMaxLaunchBytes);
  std::optional<Launch> launch = text ? decode(*text) : std::nullopt;
  if (!launch) {
    kLog.warn("shell.instance.launch_unreadable");
    return std::nullopt;
  }
  if (!write_all(conn.get(), "ok")) {
    return std::nullopt;
  }
  return launch;
}

}  // namespace

std::string SingleInstance::name_for(std::string_view identifier, std::string_view scope) {
  std::string name = "qv-shell." + std::string(identifier) + "." + std::to_string(::getuid());
  if (scope.empty()) {
    return name;
  }
  // FNV-1a keeps the name short whatever the scope's length; a collision only joins two scopes.
  std::uint64_t digest = 14695981039346656037ULL;
  for (const unsigned char c : scope) {
    digest = (digest ^ c) * 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(digest));
  return name + "." + hex;
}

std::expected<SingleInstance::Claim, Error> SingleInstance::claim(std::string_view name, const Launch& launch) {
  const Address address = abstract_address(name);
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
      return std::unexpected(system_error("socket", errno));
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address.addr), address.length) == 0) {
      if (::listen(fd.get(), 16) != 0) {
        return std::unexpected(system_error("listen", errno));
      }
      Fd wake(::eventfd(0, EFD_CLOEXEC));
      if (wake.get() < 0) {
        return std::unexpected(system_error("eventfd", errno));
      }
      Claim claim;
      claim.primary.reset(new SingleInstance(fd.release(), wake.release()));
      return claim;
    }
    if (errno != EADDRINUSE) {
      return std::unexpected(system_error("bind", errno));
    }
    const auto sent = hand_over(address, launch);
    if (sent) {
      return Claim{nullptr, true};
    }
    if (sent.error() != ECONNREFUSED) {
      return std::unexpected(system_error("traspaso al proceso en marcha", sent.error()));
    }
    // The holder is between bind and listen, or has just ended: try again shortly.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::unexpected(system_error("traspaso al proceso en marcha", ECONNREFUSED));
}

SingleInstance::SingleInstance(int listen_fd, int wake_fd) : listen_fd_(listen_fd), wake_fd_(wake_fd) {}

SingleInstance::~SingleInstance() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof(one));
    thread_.join();
  }
  ::close(listen_fd_);
  ::close(wake_fd_);
}

void SingleInstance::start(std::function<void(Launch launch)> on_launch) {
  thread_ = async::start_thread("shell-instance", [this, on_launch = std::move(on_launch)] {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        return;
      }
      if ((fds[1].revents & POLLIN) != 0) {
        return;
      }
      if ((fds[0].revents & POLLIN) == 0) {
        continue;
      }
      if (std::optional<Launch> launch = read_launch(listen_fd_)) {
        on_launch(std::move(*launch));
      }
    }
  });
}

}  // namespace qv::shell

// bench/updates/updates_install_bench.cpp - a 50 MB agent package from its download to the new
// agent ready.
//
// A prefix is laid out as `cmake --install` lays it out, with the optimised agent as the running
// version. The package is the zip of a version folder holding the agent built with the next
// version (quorvane-agent-next, without its debug sections, as a published package carries it) and,
// to make 50 MB, a file of incompressible bytes; it is signed
// by the minisign program and served by a loopback cloud. Measured, three times on fresh
// prefixes: the download into memory, the signature check, the install (every entry checked,
// unpacked into staging, each file synced, moved into place, the current link swapped), and the
// exec of the new program through to its readiness (its test bridge open, once its setup step has
// run); goal: all of it under 5 s. Meanwhile a reader opens the program through the prefix's
// "bin" link without pause, until the new agent has removed the previous version: it must never
// find the link naming a missing folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qv/bench/figures.hpp"
#include "qv/http/transfer.hpp"
#include "qv/testing/agent_package.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/installed_prefix.hpp"
#include "qv/testing/minisign_tool.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/testing/zip_entries.hpp"
#include "qv/text/encoding.hpp"
#include "qv/updates_core/install_package.hpp"
#include "qv/updates_core/verify.hpp"
#include "tests/e2e/agent_home.hpp"
#include "tests/e2e/agent_process.hpp"
#include "tests/e2e/bridge_socket.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kPackageBytes = 50'000'000;
constexpr const char* kPackagePath = "/v1/agent/packages/quorvane-agent-next.zip";
constexpr int kRuns = 3;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The version folder of the next agent, padded with incompressible bytes to a package of 50 MB.
std::string next_package(const fs::path& folder) {
  fs::create_directories(folder / "bin");
  const std::string strip = std::string("objcopy --strip-debug '") + QV_NEXT_AGENT_PROGRAM_FILE + "' '" +
                            (folder / "bin" / "quorvane-agent").string() + "'";
  if (std::system(strip.c_str()) != 0) throw std::runtime_error(strip);
  const std::size_t program_zip = qv::testing::zip_folder(folder, true).size();
  if (program_zip < kPackageBytes) {
    std::string padding(kPackageBytes - program_zip, '\0');
    std::mt19937_64 draw(7);
    for (std::size_t i = 0; i + 8 <= padding.size(); i += 8) {
      const std::uint64_t x = draw();
      std::memcpy(padding.data() + i, &x, 8);
    }
    fs::create_directories(folder / "share" / "quorvane");
    std::ofstream(folder / "share" / "quorvane" / "padding.bin", std::ios::binary) << padding;
  }
  return qv::testing::zip_folder(folder, true);
}

class MemorySink final : public qv::http::BodySink {
 public:
  bool on_head(qv::http::ReceivedHead head) override {
    status = head.status;
    return true;
  }
  bool on_data(std::string_view bytes) override {
    body.append(bytes);
    return true;
  }
  [[nodiscard]] bool stop_requested() const override { return false; }
  std::uint16_t status = 0;
  std::string body;
};

struct Run {
  double download_ms = 0;
  double verify_ms = 0;
  double install_ms = 0;
  double start_ms = 0;
  double total_ms = 0;
  bool ok = false;
  long reads = 0;
  long misses = 0;
};

Run run_once(qv::testing::FakeCloud& cloud, qv::http::HandlePool& pool, const std::string& running_program,
             const std::string& key, const std::string& signature) {
  Run run;
  qv::testing::TempFolder home("qv-updates-install-bench-");
  const fs::path prefix = home / "prefix";
  const fs::path old_program = qv::testing::lay_out_prefix(prefix, QV_RUNNING_VERSION, running_program);
  qv::app::main::e2e::AgentHome agent_home("qv-updates-install-bench-agent");
  auto env = agent_home.env(cloud.base_url());
  env["DBUS_SESSION_BUS_ADDRESS"] = agent_home.no_session_bus();

  const fs::path launcher = prefix / "bin" / "quorvane-agent";
  std::atomic<bool> done{false};
  std::atomic<long> reads{0};
  std::atomic<long> misses{0};
  std::thread reader([&] {
    while (!done.load()) {
      const int fd = ::open(launcher.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        misses.fetch_add(1);
      } else {
        ::close(fd);
      }
      reads.fetch_add(1);
    }
  });

  const auto start = Clock::now();
  MemorySink sink;
  qv::http::Transfer transfer;
  transfer.url = cloud.base_url() + kPackagePath;
  const auto fetched = pool.perform(transfer, sink);
  run.download_ms = ms_since(start);
  auto step = Clock::now();
  const auto verified =
      qv::updates_core::verify_update(qv::text::as_bytes(sink.body), signature, key, QV_NEXT_VERSION);
  run.verify_ms = ms_since(step);
  step = Clock::now();
  std::expected<fs::path, qv::updates_core::SelfUpdateError> installed =
      std::unexpected(qv::updates_core::SelfUpdateError{});
  if (const auto at = qv::updates_core::find_installation(old_program); at && fetched && verified) {
    installed = qv::updates_core::install_package(*at, sink.body, QV_NEXT_VERSION);
  }
  run.install_ms = ms_since(step);
  step = Clock::now();
  bool ready = false;
  if (installed) {
    qv::app::main::e2e::AgentProcess agent =
        qv::app::main::e2e::AgentProcess::start(*installed, {"--minimized"}, env);
    ready = qv::app::main::e2e::wait_for_file(agent_home.bridge_file(), milliseconds(60'000));
    run.start_ms = ms_since(step);
    run.total_ms = ms_since(start);
    const fs::path old_folder = old_program.parent_path().parent_path();
    const bool removed = ready && qv::app::main::e2e::wait_in_folder(
                                      old_folder.parent_path(), [&] { return !fs::exists(old_folder); }, milliseconds(30'000));
    if (ready) {
      qv::app::main::e2e::BridgeSocket page(agent_home.bridge_file());
      static_cast<void>(page.invoke("app_quit_now"));
    }
    const auto status = agent.wait_exit(milliseconds(30'000));
    const bool current = read_all(launcher) == read_all(*installed);
    run.ok = ready && removed && status == 0 && current;
    if (!run.ok) {
      std::printf("ready %d, previous version removed %d, exit status %d, bin runs the new program %d\n", ready, removed,
                  status.value_or(-1), current);
    }
  }
  done.store(true);
  reader.join();
  run.reads = reads.load();
  run.misses = misses.load();
  if (!installed) std::printf("install failed: %s\n", installed.error().description.c_str());
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  qv::testing::TempFolder work("qv-updates-install-bench-package-");
  const std::string package = next_package(work / "version");
  const qv::testing::MinisignTool signer;
  const std::string signature = qv::testing::sign_agent_package(signer, package, QV_NEXT_VERSION);
  const std::string key = qv::text::base64_encode(qv::text::as_bytes(signer.public_key_file()));
  const std::string running_program = read_all(QV_AGENT_PROGRAM_FILE);

  qv::testing::FakeCloud cloud;
  cloud.on("GET", kPackagePath).reply(200, package);
  auto pool = qv::http::HandlePool::create({"Quorvane-Agent/" QV_RUNNING_VERSION, {}});
  if (!pool) return 1;

  std::vector<double> download, verify, install, start, total;
  long reads = 0;
  long misses = 0;
  bool ok = true;
  for (int i = 0; i < kRuns; ++i) {
    const Run run = run_once(cloud, **pool, running_program, key, signature);
    std::printf("run %d: download %7.1f ms, verify %6.1f ms, install %7.1f ms, start to ready %7.1f ms, total %7.1f ms%s\n",
                i + 1, run.download_ms, run.verify_ms, run.install_ms, run.start_ms, run.total_ms,
                run.ok ? "" : " (FAILED)");
    download.push_back(run.download_ms);
    verify.push_back(run.verify_ms);
    install.push_back(run.install_ms);
    start.push_back(run.start_ms);
    total.push_back(run.total_ms);
    reads += run.reads;
    misses += run.misses;
    ok = ok && run.ok;
  }
  std::printf("package %.1f MB (the next agent, %.1f MB unpacked, and padding); medians of %d runs:\n",
              package.size() / 1e6, static_cast<double>(fs::file_size(work / "version" / "bin" / "quorvane-agent")) / 1e6,
              kRuns);
  qv::bench::print_figure("download from the loopback cloud", median(download), "ms");
  qv::bench::print_figure("signature check", median(verify), "ms");
  qv::bench::print_figure("install: check, unpack, sync, move, swap the link", median(install), "ms");
  qv::bench::print_figure("exec of the new agent to its readiness", median(start), "ms");
  qv::bench::print_figure("download to the new agent ready", median(total), "ms");
  std::printf("reader: %ld opens through the current link, %ld found it naming a missing folder\n", reads, misses);
  qv::bench::print_at_most("50 MB package, download to the new agent ready", ok ? std::optional(median(total)) : std::nullopt,
                           "ms", 0, 5000);
  qv::bench::print_at_most("opens finding the link naming a missing folder", static_cast<double>(misses), "", 0, 0);
  return ok ? 0 : 1;
}

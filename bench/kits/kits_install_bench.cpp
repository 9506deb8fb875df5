// bench/kits/kits_install_bench.cpp - a 500-file, 90 MiB kit from the loopback CDN to installed.
//
// A web kit of 500 incompressible files (about 88 MiB, a package just under the 90 MiB limit) is
// zipped and signed by the real tools, then served with byte ranges by the fake CDN in a child
// process, so the CDN's copy of the package does not weigh on this process's memory. Measured in
// this process: the download into the cache file over the kit download client (MB/s), on one core
// the SHA-256 of the package and its signature check (goal: both together under 1 s), the whole
// verify-and-install step and the installation alone (that step less the two checks it repeats),
// and the growth of the peak resident memory over download, verification and installation
// (goal: under 32 MiB).
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "qv/async/clock.hpp"
#include "qv/bench/figures.hpp"
#include "qv/http/transfer.hpp"
#include "qv/kits_core/download.hpp"
#include "qv/kits_core/flow.hpp"
#include "qv/kits_core/kit_file.hpp"
#include "qv/kits_core/signature.hpp"
#include "qv/testing/fake_cloud.hpp"
#include "qv/testing/kit_package.hpp"
#include "qv/testing/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kGame = "0190a8b2-d3e0-7000-8000-0000000000b1";
constexpr int kFiles = 500;
constexpr std::size_t kFileBytes = 184'000;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A /proc/self/status figure in KiB.
long long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoll(line.substr(std::string_view(field).size()));
  }
  return 0;
}

// Resets the peak resident figure to the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::string noise(std::size_t bytes, std::uint64_t seed) {
  std::string out(bytes, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(out.data() + i, &state, 8);
  }
  return out;
}

// Serves the package from a child process until this process closes the pipe; the CDN's base URL.
std::string serve_in_child(const fs::path& zip, pid_t& child) {
  int to_parent[2];
  int to_child[2];
  if (pipe(to_parent) != 0 || pipe(to_child) != 0) return {};
  child = fork();
  if (child == 0) {
    close(to_parent[0]);
    close(to_child[1]);
    std::ifstream in(zip, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    qv::testing::FakeCloud cdn;
    cdn.on("GET", "/kits/bench.zip").reply_ranged(std::move(bytes));
    const std::string base = cdn.base_url() + "\n";
    if (write(to_parent[1], base.data(), base.size()) < 0) _exit(1);
    char ignored = 0;
    while (read(to_child[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  close(to_parent[1]);
  close(to_child[0]);
  std::string base;
  char c = 0;
  while (read(to_parent[0], &c, 1) == 1 && c != '\n') base.push_back(c);
  close(to_parent[0]);
  // The write end stays open in this process until it exits; the child then ends too.
  return base;
}

// Pins this thread to the last processor it may use.
void one_core() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return;
  int last = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) last = cpu;
  }
  if (last < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(last, &one);
  sched_setaffinity(0, sizeof(one), &one);
}

}  // namespace

int main() {
  qv::testing::TempFolder folder("qv-kits-bench-");
  qv::testing::KitPackager packager;
  qv::testing::KitPackageDraft draft{kGame, "bench-kit", "Kit de medida", "1.0.0", "web", "file-000.bin", {}};
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "file-%03d.bin", i);
    draft.files.push_back({name, noise(kFileBytes, static_cast<std::uint64_t>(i))});
  }
  const qv::testing::BuiltKit kit = packager.build(draft, folder.path() / "cdn" / "bench.zip");
  draft.files.clear();
  draft.files.shrink_to_fit();
  std::printf("package: %d files, %.1f MiB\n", kFiles, static_cast<double>(kit.size_bytes) / (1024.0 * 1024.0));

  pid_t child = -1;
  const std::string base = serve_in_child(kit.zip, child);
  if (base.empty()) {
    std::fprintf(stderr, "the CDN process did not start\n");
    return 1;
  }

  auto client = qv::kits_core::make_download_client("Quorvane-Agent/bench");
  if (!client) {
    std::fprintf(stderr, "client: %s\n", client.error().c_str());
    return 1;
  }
  qv::async::SystemClock clock;
  qv::kits_core::LocalFileSystem fs;
  const fs::path cache = folder.path() / "data" / "kits" / "cache" / (std::string(kGame) + "-1.0.0.zip.part");
  fs::create_directories(cache.parent_path());
  reset_peak();
  const long long baseline_kib = status_kib("VmRSS:");

  const auto download_start = Clock::now();
  const auto downloaded = qv::kits_core::download_kit(**client, {base + "/kits/bench.zip", cache, kit.size_bytes}, {},
                                                      nullptr, fs, clock);
  const double download_ms = ms_since(download_start);
  if (!downloaded) {
    std::fprintf(stderr, "download: %s\n", downloaded.error().message().c_str());
    return 1;
  }

  one_core();
  auto file = qv::kits_core::KitFile::open(cache);
  if (!file) return 1;
  const auto sha_start = Clock::now();
  const auto digest = file->sha256_hex();
  const double sha_ms = ms_since(sha_start);
  const auto signature_start = Clock::now();
  const auto signature = qv::kits_core::verify_kit_signature(*file, kit.signature, packager.public_key_file(),
                                                             {kGame, "1.0.0", "web", kit.sha256});
  const double signature_ms = ms_since(signature_start);
  if (!digest || *digest != kit.sha256 || !signature) {
    std::fprintf(stderr, "the package does not verify\n");
    return 1;
  }

  qv::kits_core::VerifyInstallRequest request;
  request.game_id = kGame;
  request.catalogue_slug = "bench-kit";
  request.cache_file = cache;
  request.version = "1.0.0";
  request.target = "web";
  request.size_bytes = kit.size_bytes;
  request.sha256 = kit.sha256;
  request.signature = kit.signature;
  request.public_key = packager.public_key_file();
  request.root = folder.path() / "data" / "kits" / "web" / "bench-kit";
  request.installed_at = "2026-01-01T00:00:00.000Z";
  const auto install_start = Clock::now();
  const auto installed = qv::kits_core::verify_and_install(request, nullptr, fs);
  const double step_ms = ms_since(install_start);
  if (!installed) {
    std::fprintf(stderr, "install: %s\n", installed.error().message().c_str());
    return 1;
  }
  const double growth_mib = static_cast<double>(status_kib("VmHWM:") - baseline_kib) / 1024.0;

  const double mb = static_cast<double>(kit.size_bytes) / 1e6;
  const double verification_ms = sha_ms + signature_ms;
  std::printf("download: %.0f ms, %.1f MB/s\n", download_ms, mb / (download_ms / 1000.0));
  std::printf("verification on one core: SHA-256 %.0f ms, signature %.0f ms, together %.0f ms (goal < 1000 ms: %s)\n",
              sha_ms, signature_ms, verification_ms, verification_ms < 1000.0 ? "met" : "MISSED");
  std::printf("verify and install: %.0f ms; installation alone about %.0f ms (%zu files)\n", step_ms,
              step_ms - verification_ms, installed->files.size());
  std::printf("peak memory growth: %.1f MiB (goal < 32 MiB: %s)\n", growth_mib, growth_mib < 32.0 ? "met" : "MISSED");
  qv::bench::print_at_most("kit verification on one core", verification_ms, "ms", 0, 1000);
  qv::bench::print_at_most("kit install, peak memory growth", growth_mib, "MiB", 1, 32);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return verification_ms < 1000.0 && growth_mib < 32.0 ? 0 : 2;
}

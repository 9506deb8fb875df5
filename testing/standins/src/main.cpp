// standins/main.cpp - quorvane-standins: the cloud, the TikTok web and the overlay CDN stand-ins
// for a demo run.
//
//   quorvane-standins [--ready-file <path>] [--seed <n>]
//
// Serves them on 127.0.0.1 until SIGINT or SIGTERM and prints where they are and how to sign in.
// With --ready-file the same facts are written there as shell variable lines, once all serve
// (QV_API_BASE_URL, QV_TIKTOK_BASE_URL, QV_OVERLAY_CDN_BASE_URL, QV_DEMO_EMAIL, QV_DEMO_PASSWORD,
// QV_DEMO_LIVE), for
// scripts/run --demo and for tests.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "cloud_standin.hpp"
#include "live_standin.hpp"
#include "overlay_cdn_standin.hpp"

namespace {

namespace standins = qv::testing::standins;

constexpr const char* kEmail = "demo@quorvane.test";
constexpr const char* kPassword = "demo-password";

int usage() {
  std::cerr << "uso: quorvane-standins [--ready-file <ruta>] [--seed <n>]\n";
  return 2;
}

bool write_ready_file(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path partial = path.string() + ".tmp";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  return !error;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path ready_file;
  std::uint64_t seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--ready-file" && i + 1 < argc) {
      ready_file = argv[++i];
    } else if (arg == "--seed" && i + 1 < argc) {
      try {
        seed = std::stoull(argv[++i]);
      } catch (const std::exception&) {
        return usage();
      }
    } else {
      return usage();
    }
  }

  // The signals are taken by sigwait below, on this thread; the servers' threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  standins::CloudStandin cloud({kEmail, kPassword, "u-demo-1"});
  standins::LiveSetup setup;
  setup.seed = seed;
  standins::LiveStandin live(setup);
  standins::OverlayCdnStandin overlay_cdn;

  const std::string facts = "QV_API_BASE_URL=" + cloud.base_url() + "\nQV_TIKTOK_BASE_URL=" + live.base_url() +
                            "\nQV_OVERLAY_CDN_BASE_URL=" + overlay_cdn.base_url() + "\nQV_DEMO_EMAIL=" + kEmail + "\nQV_DEMO_PASSWORD=" + kPassword +
                            "\nQV_DEMO_LIVE=" + live.handle() + "\n";
  std::cout << "Quorvane stand-ins on 127.0.0.1 (Ctrl+C ends them)\n"
            << "  cloud:      " << cloud.base_url() << "  (QV_API_BASE_URL)\n"
            << "  TikTok web: " << live.base_url() << "  (QV_TIKTOK_BASE_URL)\n"
            << "  overlays:   " << overlay_cdn.base_url() << "  (QV_OVERLAY_CDN_BASE_URL)\n"
            << "  sign in as: " << kEmail << " / " << kPassword << "\n"
            << "  live:       @" << live.handle() << "  (observer capture of \"" << live.handle() << "\")\n"
            << std::flush;
  if (!ready_file.empty() && !write_ready_file(ready_file, facts)) {
    std::cerr << "no se pudo escribir " << ready_file << "\n";
    return 1;
  }
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}

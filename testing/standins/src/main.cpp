// standins/main.cpp - quorvane-standins: the cloud, the TikTok web and the overlay CDN stand-ins
// for a demo run.
//
//   quorvane-standins [--ready-file <path>] [--seed <n>] [--agent-release <version> <folder>]
//
// Serves them on 127.0.0.1 until SIGINT or SIGTERM and prints where they are and how to sign in.
// With --ready-file the same facts are written there as shell variable lines, once all serve
// (see standins.hpp), for scripts/run --demo and for tests. With --agent-release the release
// endpoint offers the zip of an agent's version folder (its bin/quorvane-agent) as that version,
// signed at start, in place of the generated package: an agent installed with `cmake --install`
// then really updates itself to it.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "qv/testing/zip_entries.hpp"
#include "standins.hpp"
#include "update_gate.hpp"

namespace {

namespace standins = qv::testing::standins;

int usage() {
  std::cerr << "uso: quorvane-standins [--ready-file <ruta>] [--seed <n>] [--agent-release <versión> <carpeta>]\n";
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
  std::string release_version;
  std::filesystem::path release_folder;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--ready-file" && i + 1 < argc) {
      ready_file = argv[++i];
    } else if (arg == "--agent-release" && i + 2 < argc && standins::version_triple(argv[i + 1])) {
      release_version = argv[++i];
      release_folder = argv[++i];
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

  standins::Standins all(seed);
  if (!release_folder.empty()) {
    try {
      all.cloud().updates().offer(release_version, qv::testing::zip_folder(release_folder, true),
                                  "quorvane-agent-" + release_version + ".zip");
    } catch (const std::exception& failed) {
      std::cerr << "no se pudo empaquetar " << release_folder << ": " << failed.what() << "\n";
      return 1;
    }
  }
  std::cout << all.banner() << std::flush;
  if (!ready_file.empty() && !write_ready_file(ready_file, all.facts())) {
    std::cerr << "no se pudo escribir " << ready_file << "\n";
    return 1;
  }
  int received = 0;
  sigwait(&signals, &received);
  return 0;
}

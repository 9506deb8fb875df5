// diagnostics/linux/linux_system_probe.cpp - os-release files and uname(2).
#include "diagnostics/linux/linux_system_probe.hpp"

#include <sys/utsname.h>

#include <fstream>
#include <sstream>

namespace qv::app::diagnostics {
namespace {

// os-release files are a few hundred bytes; anything much larger is not one.
constexpr std::streamsize kMaxOsReleaseBytes = 64 * 1024;

// Returns at most the first kMaxOsReleaseBytes of a file, or nullopt when it cannot be opened or
// read.
std::optional<std::string> read_small_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(kMaxOsReleaseBytes), '\0');
  in.read(text.data(), kMaxOsReleaseBytes);
  // A file shorter than the buffer sets the eof and fail bits, which is the normal case here; only
  // the bad bit means a real read error.
  if (in.bad()) return std::nullopt;
  // Cuts the zero padding: a 300-byte file leaves 300 characters, an empty one an empty string.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

LinuxSystemProbe::LinuxSystemProbe(ChromeFinder find_chrome, WebEngineVersion web_engine_version)
    : LinuxSystemProbe(std::move(find_chrome), std::move(web_engine_version),
                       {"/etc/os-release", "/usr/lib/os-release"}) {}

LinuxSystemProbe::LinuxSystemProbe(ChromeFinder find_chrome, WebEngineVersion web_engine_version,
                                   std::vector<std::filesystem::path> os_release_files)
    : find_chrome_(std::move(find_chrome)),
      web_engine_version_(std::move(web_engine_version)),
      os_release_files_(std::move(os_release_files)) {}

std::optional<std::string> LinuxSystemProbe::os_release() {
  for (const std::filesystem::path& path : os_release_files_) {
    // A readable but empty file still counts as an answer and ends the search; only a failed read
    // moves on to the next candidate.
    if (std::optional<std::string> text = read_small_file(path)) return text;
  }
  return std::nullopt;
}

std::optional<KernelFacts> LinuxSystemProbe::kernel() {
  utsname names{};
  if (::uname(&names) != 0) return std::nullopt;
  return KernelFacts{names.sysname, names.release, names.machine};
}

std::optional<std::string> LinuxSystemProbe::web_engine_version() {
  // Calling an empty std::function throws std::bad_function_call, so a function that was not given
  // is answered here.
  if (!web_engine_version_) return std::nullopt;
  return web_engine_version_();
}

std::optional<std::filesystem::path> LinuxSystemProbe::find_chrome() {
  if (!find_chrome_) return std::nullopt;
  return find_chrome_();
}

}  // namespace qv::app::diagnostics

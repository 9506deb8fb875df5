// tools.cpp - helpers of the voice-audio tests.
#include "tools.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// Spawns child processes, loads raw sample files as floats and reduces sample vectors to one
// figure for level or pitch. Both sample readers go through read_bytes and drop an incomplete
// sample at the end. median_block_db takes its levels from rms_db, so silence reaches it as minus
// infinity. A missing file shows up as an empty vector and a failed spawn as -1, so callers have
// to check the results.
extern char** environ;

namespace qv::voice_audio::test {

int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to argv's own strings, which outlive the spawn and the wait.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // Exit statuses are never negative, so -1 stays distinct; it also covers a child ended by a
  // signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string folders(path);
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = folders.find(':', start);
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty PATH entries are skipped, and existence is enough: the execute permission is not
    // checked.
    if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / name)) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::vector<std::byte> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(chars.size());
  std::memcpy(out.data(), chars.data(), chars.size());
  return out;
}

std::vector<float> read_f32(const std::filesystem::path& path) {
  const auto bytes = read_bytes(path);
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

std::vector<float> read_s16(const std::filesystem::path& path) {
  const auto bytes = read_bytes(path);
  std::vector<float> out(bytes.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::int16_t v = 0;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    // Maps -32768 to -1.0 and 32767 to just under 1.0.
    out[i] = static_cast<float>(v) / 32768.0F;
  }
  return out;
}

std::vector<float> sine(double frequency_hz, std::uint32_t rate_hz, std::size_t frames, float amplitude) {
  std::vector<float> out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency_hz * static_cast<double>(i) / rate_hz));
  }
  return out;
}

double rms_db(const std::vector<float>& samples, std::size_t from) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = from; i < samples.size(); ++i, ++n) sum += static_cast<double>(samples[i]) * samples[i];
  if (n == 0 || sum == 0) return -INFINITY;
  // A factor of 10 suits the mean square, so no root is needed: a full-scale sine averages 0.5,
  // about -3 dB.
  return 10.0 * std::log10(sum / static_cast<double>(n));
}

double zero_crossing_hz(const std::vector<float>& samples, std::uint32_t rate_hz, std::size_t from) {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t count = 0;
  for (std::size_t i = from + 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (count == 0) first = i;
      last = i;
      ++count;
    }
  }
  if (count < 2) return 0;
  // N crossings enclose N - 1 periods: crossings at 48, 96 and 144 at 48000 Hz give 2 * 48000 / 96
  // = 1000 Hz. Two rising crossings are at least two samples apart, so the divisor is not zero.
  return static_cast<double>(count - 1) * rate_hz / static_cast<double>(last - first);
}

double peak_hz(const std::vector<float>& samples, std::uint32_t rate_hz, double lo_hz, double hi_hz) {
  double best_hz = lo_hz;
  double best_power = -1;
  for (double f = lo_hz; f <= hi_hz; f += 0.5) {
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * f / rate_hz);
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
      const double s0 = x + coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Starting from -1 lets silence, with power 0, settle on lo_hz; on a tie the lower frequency
    // stays.
    if (power > best_power) {
      best_power = power;
      best_hz = f;
    }
  }
  return best_hz;
}

double median_block_db(const std::vector<float>& samples, std::uint32_t rate_hz) {
  const std::size_t block = rate_hz / 100;
  std::vector<double> levels;
  // A tail shorter than one block is left out.
  for (std::size_t start = 0; start + block <= samples.size(); start += block) {
    levels.push_back(rms_db(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                               samples.begin() + static_cast<std::ptrdiff_t>(start + block))));
  }
  if (levels.empty()) return -INFINITY;
  // Silent blocks sort lowest, so levels of -inf, -9, -9 and -9 still give -9. For an even count
  // this picks the upper middle value.
  std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2), levels.end());
  return levels[levels.size() / 2];
}

}  // namespace qv::voice_audio::test

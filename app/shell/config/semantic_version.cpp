// shell/config/semantic_version.cpp - reading "major.minor.patch".
#include "shell/config/semantic_version.hpp"

#include <array>
#include <charconv>
#include <string>

namespace qv::app::shell_config {
namespace {

bool read_number(std::string_view part, std::uint64_t& out) {
  if (part.empty() || (part.size() > 1 && part.front() == '0')) {
    return false;
  }
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc{} && end == part.data() + part.size();
}

}  // namespace

std::expected<SemanticVersion, Error> parse_semantic_version(std::string_view text) {
  std::array<std::uint64_t, 3> numbers{};
  std::string_view rest = text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::size_t dot = i + 1 < numbers.size() ? rest.find('.') : std::string_view::npos;
    if (i + 1 < numbers.size() && dot == std::string_view::npos) {
      return std::unexpected(Error{Code::InvalidVersion, std::string(text)});
    }
    if (!read_number(rest.substr(0, dot), numbers[i])) {
      return std::unexpected(Error{Code::InvalidVersion, std::string(text)});
    }
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  }
  return SemanticVersion{numbers[0], numbers[1], numbers[2]};
}

}  // namespace qv::app::shell_config

// qv/log/linux/private_folder.cpp - mkdir with 0700 for every missing part of a path.
#include "private_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace qv::log::detail {

std::expected<void, Error> create_private_folder(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const std::filesystem::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    const int error = errno;
    std::error_code status_error;
    if (error == EEXIST && std::filesystem::is_directory(partial, status_error)) continue;
    const std::error_code code = error == EEXIST ? std::make_error_code(std::errc::not_a_directory)
                                                 : std::error_code(error, std::generic_category());
    return std::unexpected(Error{Code::CreateFolder, partial.string() + ": " + code.message()});
  }
  return {};
}

}  // namespace qv::log::detail

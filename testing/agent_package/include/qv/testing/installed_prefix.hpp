// qv/testing/installed_prefix.hpp - a prefix laid out as `cmake --install` lays the agent out:
// "lib/quorvane/versions/<version>/bin/quorvane-agent", the link "lib/quorvane/current" naming
// "versions/<version>", and "bin/quorvane-agent" naming the program through it.
//
// Lives on: the calling thread. Errors: std::filesystem::filesystem_error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::testing {

// Lays `prefix` out with one version whose program holds `program` (mode 0755). Answers the
// version's program path.
std::filesystem::path lay_out_prefix(const std::filesystem::path& prefix, std::string_view version,
                                     std::string_view program);

// Takes away the right to create entries in `folder`, from root too (the immutable flag), and
// gives it back when destroyed.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder);
  ~ReadOnlyFolder();
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  std::filesystem::path folder_;
};

}  // namespace qv::testing

// tests/support/key_pair.cpp - making a minisign key pair in a temporary folder.
#include "tests/support/key_pair.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qv::app::shell_config::testing {

// Reads whole files and makes a minisign key pair in a new temporary folder, which is kept until
// the object is destroyed.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TestKeyPair::TestKeyPair() {
  // mkdtemp replaces the six X characters in place, so the string holds the real folder name
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qv-config-key-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  dir_ = pattern;
  const std::string command = "minisign -G -W -p '" + (dir_ / "test.pub").string() + "' -s '" +
                              (dir_ / "test.key").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    // The destructor does not run when a constructor throws, so the folder is removed here.
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("minisign -G failed");
  }
  public_key_file_ = read_text(dir_ / "test.pub");
}

TestKeyPair::~TestKeyPair() {
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace qv::app::shell_config::testing

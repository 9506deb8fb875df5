// qv/testing/minisign_tool.cpp - driving the minisign program for tests.
#include "qv/testing/minisign_tool.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qv::testing {
namespace {

// Makes a key pair and signatures by running minisign through the shell, with keys, input and
// results passed as files in dir_. The constructor creates the keys that the other methods need,
// and sign ends in sign_file. File names there are fixed, so calls on one object must not overlap,
// although they are const.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and opens them again.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("command failed: " + command);
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

MinisignTool::MinisignTool() {
  // With -W the key has no password, so neither this nor signing stops at a prompt.
  run("minisign -G -W -p " + shell_quote((dir_ / "tool.pub").string()) + " -s " +
      shell_quote((dir_ / "tool.key").string()));
}

std::string MinisignTool::public_key_file() const { return read_file(dir_ / "tool.pub"); }

std::string MinisignTool::sign_file(const std::filesystem::path& file, std::string_view trusted_comment,
                                    bool legacy) const {
  const std::filesystem::path signature = dir_ / "out.minisig";
  // Whatever is read below then comes from this run.
  std::filesystem::remove(signature);
  run("minisign -S " + std::string(legacy ? "-l " : "") + "-s " + shell_quote((dir_ / "tool.key").string()) +
      " -m " + shell_quote(file.string()) + " -x " + shell_quote(signature.string()) + " -t " +
      shell_quote(trusted_comment));
  return read_file(signature);
}

std::string MinisignTool::sign(std::span<const unsigned char> bytes, std::string_view trusted_comment,
                               bool legacy) const {
  const std::filesystem::path file = dir_ / "data.bin";
  {
    // The inner scope closes the stream, so the bytes are flushed before minisign reads the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  return sign_file(file, trusted_comment, legacy);
}

}  // namespace qv::testing

// qv/voice_runtime/attest/digest.cpp - OpenSSL digests and the hex forms.
#include "qv/voice_runtime/attest/digest.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <vector>

namespace qv::voice_runtime {
namespace {

// Computes SHA-256 digests and HMACs through OpenSSL and converts 32-byte values to and from hex.
// Digests of files and texts leave as 64 lowercase hex characters, while keys and MACs stay binary
// in Key32. parse_hex32 is the way back from text and accepts both letter cases through hex_value,
// which answers -1 for any other character. The macs_equal overloads compare either form.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim_blank(std::string_view text) {
  constexpr std::string_view kBlank = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

struct MdFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

// High nibble first: 0xa7 becomes "a7", the order parse_hex32 expects.
std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return to_hex(digest);
}

// Reads the file in blocks of 64 KiB, so memory use does not grow with its size. The descriptor is
// a plain int, so every exit after the open has to close it.
std::expected<std::string, voice_core::VoiceError> sha256_file(const std::filesystem::path& path) {
  const auto io_error = [](int error) {
    return std::unexpected(voice_core::VoiceError::from_io(std::error_code(error, std::generic_category())));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io_error(errno);
  std::unique_ptr<EVP_MD_CTX, MdFree> context(EVP_MD_CTX_new());
  EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data arrived; the digest state is untouched and
      // the same read is repeated.
      if (errno == EINTR) continue;
      // Saved before close, which may overwrite errno.
      const int error = errno;
      ::close(fd);
      return io_error(error);
    }
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &length);
  return to_hex(digest);
}

Key32 hmac_sha256(const Key32& key, std::string_view message) {
  Key32 mac{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), mac.data(), &length);
  return mac;
}

std::optional<Key32> parse_hex32(std::string_view text) {
  text = trim_blank(text);
  // Blanks around the text, such as a final newline, are already gone; what remains must be
  // exactly two characters per byte, without a prefix.
  if (text.size() != 64) return std::nullopt;
  Key32 key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = hex_value(text[2 * i]);
    const int low = hex_value(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // For "a7" this is 10 * 16 + 7 = 167.
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

// Gathers the differing bits of all bytes instead of stopping at the first mismatch, so the time
// taken does not show where it lies. Only unequal lengths return early.
bool macs_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

bool macs_equal(std::string_view a, std::string_view b) {
  return macs_equal(std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()),
                    std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size()));
}

}  // namespace qv::voice_runtime

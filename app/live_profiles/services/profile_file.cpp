// live_profiles/services/profile_file.cpp - raw DEFLATE, AES-256-GCM and the file's bytes.
#include "live_profiles/services/profile_file.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "qv/json/parse_value.hpp"
#include "qv/text/encoding.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::live_profiles {
namespace {

constexpr std::array<std::uint8_t, 8> kHeader = {'Q', 'V', 'N', 'P', 'R', 'F', 0x00, 0x01};
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr int kLevel = 6;
constexpr int kRawWindowBits = -15;  // raw DEFLATE, 32 KiB window
constexpr std::size_t kInflateChunk = 32'768;

FileReason reason(const char* text) { return FileReason{text}; }

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

std::expected<std::vector<std::uint8_t>, std::string> deflate_raw(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, kLevel, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::unexpected(std::string("deflateInit2"));
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(text.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int done = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return std::unexpected(std::string("deflate"));
  return out;
}

// At most kProfileFileMaxBytes + 1 bytes come out: more means "size".
std::expected<std::string, FileReason> inflate_raw(std::span<const std::uint8_t> bytes) {
  z_stream stream{};
  if (inflateInit2(&stream, kRawWindowBits) != Z_OK) return std::unexpected(reason("format"));
  std::string out;
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status != Z_STREAM_END && out.size() <= kProfileFileMaxBytes) {
    const std::size_t before = out.size();
    const std::size_t room = std::min(kInflateChunk, kProfileFileMaxBytes + 1 - before);
    out.resize(before + room);
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + before);
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(before + room - stream.avail_out);
    if (status != Z_OK && status != Z_STREAM_END) break;
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_DATA_ERROR;  // the stream ended without its final block
      break;
    }
  }
  inflateEnd(&stream);
  if (out.size() > kProfileFileMaxBytes) return std::unexpected(reason("size"));
  if (status != Z_STREAM_END) return std::unexpected(reason("format"));
  return out;
}

}  // namespace

const ProfileFileKey& agent_profile_file_key() {
  static const ProfileFileKey key = [] {
    ProfileFileKey out{};
    auto bytes = text::hex_decode(QV_PROFILE_FILE_KEY_HEX);
    if (bytes && bytes->size() == out.size()) std::copy(bytes->begin(), bytes->end(), out.begin());
    return out;
  }();
  return key;
}

std::expected<std::vector<std::uint8_t>, std::string> seal_profile(const json::Value& document,
                                                                   const ProfileFileKey& key) {
  return seal_profile_text(document.dump(), key);
}

std::expected<std::vector<std::uint8_t>, std::string> seal_profile_text(std::string_view text,
                                                                        const ProfileFileKey& key) {
  auto compressed = deflate_raw(text);
  if (!compressed) return std::unexpected(compressed.error());
  std::vector<std::uint8_t> out(kProfileFileOverhead + compressed->size());
  std::copy(kHeader.begin(), kHeader.end(), out.begin());
  std::uint8_t* nonce = out.data() + kHeader.size();
  if (RAND_bytes(nonce, static_cast<int>(kNonceBytes)) != 1) return std::unexpected(std::string("RAND_bytes"));
  Cipher cipher(EVP_CIPHER_CTX_new());
  std::uint8_t* sealed = nonce + kNonceBytes;
  int written = 0;
  int finished = 0;
  if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_EncryptUpdate(cipher.get(), nullptr, &written, kHeader.data(), static_cast<int>(kHeader.size())) != 1 ||
      EVP_EncryptUpdate(cipher.get(), sealed, &written, compressed->data(), static_cast<int>(compressed->size())) != 1 ||
      EVP_EncryptFinal_ex(cipher.get(), sealed + written, &finished) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          sealed + compressed->size()) != 1) {
    return std::unexpected(std::string("AES-256-GCM"));
  }
  return out;
}

std::expected<json::Value, FileReason> open_profile(std::span<const std::uint8_t> bytes, const ProfileFileKey& key) {
  if (bytes.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), bytes.begin())) {
    return std::unexpected(reason("format"));
  }
  if (bytes.size() < kProfileFileOverhead) return std::unexpected(reason("format"));
  const std::uint8_t* nonce = bytes.data() + kHeader.size();
  const std::span<const std::uint8_t> sealed = bytes.subspan(kHeader.size() + kNonceBytes);
  const std::size_t cipher_bytes = sealed.size() - kTagBytes;
  std::vector<std::uint8_t> tag(sealed.begin() + static_cast<std::ptrdiff_t>(cipher_bytes), sealed.end());
  std::vector<std::uint8_t> opened(cipher_bytes);
  Cipher cipher(EVP_CIPHER_CTX_new());
  int written = 0;
  int finished = 0;
  if (!cipher || EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) != 1 ||
      EVP_DecryptUpdate(cipher.get(), nullptr, &written, kHeader.data(), static_cast<int>(kHeader.size())) != 1 ||
      EVP_DecryptUpdate(cipher.get(), opened.data(), &written, sealed.data(), static_cast<int>(cipher_bytes)) != 1 ||
      EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(cipher.get(), opened.data() + written, &finished) != 1) {
    return std::unexpected(reason("format"));
  }
  auto text = inflate_raw(opened);
  if (!text) return std::unexpected(text.error());
  auto document = json::parse_value(*text);
  if (!document || !document->is_object()) return std::unexpected(reason("format"));
  return std::move(*document);
}

std::expected<std::vector<std::uint8_t>, FileReason> read_profile_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::unexpected(reason("read"));
  struct stat facts{};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(fd);
    return std::unexpected(reason("read"));
  }
  if (static_cast<std::uint64_t>(facts.st_size) > kProfileFileMaxBytes) {
    ::close(fd);
    return std::unexpected(reason("size"));
  }
  // Read up to one byte past the limit: a file that grew after the check is refused too.
  std::vector<std::uint8_t> out(kProfileFileMaxBytes + 1);
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::unexpected(reason("read"));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got > kProfileFileMaxBytes) return std::unexpected(reason("size"));
  out.resize(got);
  return out;
}

std::expected<void, std::string> write_profile_file(const std::filesystem::path& path,
                                                    std::span<const std::uint8_t> bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::size_t put = 0;
  while (put < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    put += static_cast<std::size_t>(n);
  }
  const bool written = put == bytes.size() && ::fsync(fd) == 0;
  const int saved = errno;
  ::close(fd);
  std::error_code error;
  if (!written) {
    std::filesystem::remove(temporary, error);
    return std::unexpected(std::string(std::strerror(saved)));
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::string message = error.message();
    std::filesystem::remove(temporary, error);
    return std::unexpected(std::move(message));
  }
  return {};
}

std::string default_export_name(std::string_view profile_name) {
  std::string kept;
  for (char32_t c : text::code_points(profile_name)) {
    if (text::is_alphanumeric(c) || c == U'-' || c == U' ') {
      text::append_utf8(kept, c);
    } else {
      kept.push_back('_');
    }
  }
  std::string out(text::trim(kept));
  out += ".";
  out += kProfileFileExtension;
  return out;
}

}  // namespace qv::app::live_profiles

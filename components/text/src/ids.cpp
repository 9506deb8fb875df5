// qv/text/ids.cpp - UUID text forms and the v4 and v7 generators.
#include "qv/text/ids.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <openssl/rand.h>

namespace qv::text {
namespace {

// Reads and writes UUID text and generates version 4 and version 7 values. Both public readers
// pick a form and leave the checking to one digit parser, and both version 4 paths share the step
// that stamps the version and variant. Version 7 instead builds each id from the generator's
// stored millisecond and bits, which every call updates, so calls on one generator must not
// overlap.
constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::int64_t kMaxTimestampMs = (std::int64_t{1} << 48) - 1;
constexpr std::uint64_t kRandALimit = std::uint64_t{1} << 12;
// Exclusive limits: rand_a_ stays below 2^12 and rand_b_ below 2^62 in every id written.
constexpr std::uint64_t kRandBLimit = std::uint64_t{1} << 62;

bool is_hyphen_position(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int hex_value(char c, bool allow_upper) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (allow_upper && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::unexpected<Error> invalid_uuid(std::string detail) {
  return std::unexpected(Error{Code::InvalidUuid, std::move(detail)});
}

// 32 hex digits, with hyphens at 8, 13, 18 and 23 when `hyphenated`.
std::expected<Uuid, Error> parse_digits(std::string_view text, bool hyphenated, bool allow_upper) {
  const std::size_t expected_length = hyphenated ? Uuid::kTextLength : 32;
  if (text.size() != expected_length) {
    return invalid_uuid("se esperaban " + std::to_string(expected_length) + " caracteres");
  }
  Uuid::Bytes bytes{};
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && is_hyphen_position(i)) {
      if (text[i] != '-') return invalid_uuid("se esperaba '-' en la posición " + std::to_string(i));
      continue;
    }
    const int value = hex_value(text[i], allow_upper);
    if (value < 0) return invalid_uuid("carácter no válido en la posición " + std::to_string(i));
    // The high nibble comes first: "4a" stores 0x40, then ORs in 0x0a. The length check leaves
    // exactly 32 digits (36 less 4 hyphens), so the index never passes 15.
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? value << 4 : value));
    ++nibble;
  }
  return Uuid(bytes);
}

void set_version_and_variant(Uuid::Bytes& bytes, unsigned version) {
  // Only the high nibble of byte 6 and the top two bits of byte 8 change: for version 4, 0xFF
  // becomes 0x4F and 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | (version << 4));
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
}

void fill_system_random(std::span<std::uint8_t> out) {
  // RAND_bytes returns 1 only on success; stopping here keeps an id from being built on unfilled
  // bytes.
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) == 1) return;
  std::fputs("qv::text: the system random source failed\n", stderr);
  std::abort();
}

std::int64_t system_now_ms() {
  using std::chrono::milliseconds;
  return std::chrono::floor<milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Big-endian: 0x01, 0x02 gives 0x0102. Spans longer than 8 bytes would lose their leading bytes.
std::uint64_t read_bits(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

Uuid v4_from(Uuid::Bytes bytes) {
  set_version_and_variant(bytes, 4);
  return Uuid(bytes);
}

}  // namespace

std::expected<Uuid, Error> Uuid::parse_canonical(std::string_view text) {
  return parse_digits(text, /*hyphenated=*/true, /*allow_upper=*/false);
}

std::expected<Uuid, Error> Uuid::parse_any_form(std::string_view text) {
  constexpr std::string_view kUrnPrefix = "urn:uuid:";
  // Neither a prefixed nor a braced UUID is 32 characters long, so testing this length first hides
  // no other form.
  if (text.size() == 32) return parse_digits(text, false, true);
  if (text.starts_with(kUrnPrefix)) return parse_digits(text.substr(kUrnPrefix.size()), true, true);
  if (text.size() == kTextLength + 2 && text.front() == '{' && text.back() == '}') {
    // Error positions count from after the brace, as they do from after the prefix above.
    return parse_digits(text.substr(1, kTextLength), true, true);
  }
  return parse_digits(text, true, true);
}

std::string Uuid::to_string() const {
  std::string out;
  out.reserve(kTextLength);
  append_to(out);
  return out;
}

void Uuid::append_to(std::string& out) const {
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    // These are byte indexes; at two digits a byte, they put hyphens at text positions 8, 13, 18
    // and 23.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHexDigits[bytes_[i] >> 4]);
    out.push_back(kHexDigits[bytes_[i] & 0x0F]);
  }
}

Uuid random_uuid_v4() {
  Uuid::Bytes bytes{};
  fill_system_random(bytes);
  return v4_from(bytes);
}

UuidGenerator::UuidGenerator() : UuidGenerator(system_now_ms, fill_system_random) {}

UuidGenerator::UuidGenerator(Clock now_ms, Random fill_random)
    : now_ms_(std::move(now_ms)), fill_random_(std::move(fill_random)) {}

Uuid UuidGenerator::v4() {
  Uuid::Bytes bytes{};
  fill_random_(bytes);
  return v4_from(bytes);
}

Uuid UuidGenerator::v7() {
  const std::int64_t now = std::clamp<std::int64_t>(now_ms_(), 0, kMaxTimestampMs);
  // last_ms_ starts at -1 and now is at least 0, so the first call always seeds the bits.
  bool reseed = now > last_ms_;
  if (!reseed) {
    std::uint8_t step_bytes[4];
    fill_random_(step_bytes);
    // The added 1 keeps the step from being zero, which would repeat an id. The sum stays far
    // below 2^64, and a step of at most 2^32 needs at most one carry into rand_a_.
    rand_b_ += 1 + read_bits(step_bytes);
    if (rand_b_ >= kRandBLimit) {
      rand_b_ -= kRandBLimit;
      ++rand_a_;
    }
    if (rand_a_ >= kRandALimit) {
      // The 74 bits are used up for this millisecond: borrow the next one.
      last_ms_ = std::min(last_ms_ + 1, kMaxTimestampMs);
      // Fresh bits also bring rand_a_ back under its limit, which it has just reached.
      reseed = true;
    }
  } else {
    last_ms_ = now;
  }
  if (reseed) {
    std::uint8_t seed[10];
    fill_random_(seed);
    // Two bytes give 16 bits, of which the low 12 are kept; the next eight give 64, cut to 62.
    rand_a_ = read_bits(std::span(seed, 2)) & (kRandALimit - 1);
    rand_b_ = read_bits(std::span(seed + 2, 8)) & (kRandBLimit - 1);
  }

  Uuid::Bytes bytes{};
  // Uses the stored millisecond, not now, which may be behind it after a clock step back or a
  // borrowed millisecond.
  const auto ts = static_cast<std::uint64_t>(last_ms_);
  // Most significant byte first (shifts 40 down to 0), so comparing bytes compares times.
  for (std::size_t i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(ts >> (40 - 8 * i));
  // With rand_a_ below 2^12 the shift leaves at most 0x0F, so the version nibble stays 7; likewise
  // rand_b_ >> 56 leaves at most 0x3F under the variant bits.
  bytes[6] = static_cast<std::uint8_t>(0x70 | (rand_a_ >> 8));
  bytes[7] = static_cast<std::uint8_t>(rand_a_);
  bytes[8] = static_cast<std::uint8_t>(0x80 | (rand_b_ >> 56));
  for (std::size_t i = 9; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(rand_b_ >> (8 * (15 - i)));
  return Uuid(bytes);
}

}  // namespace qv::text

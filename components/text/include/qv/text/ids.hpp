// qv/text/ids.hpp - UUIDs: the 16-byte value, its text forms, and v4 and v7 generation.
//
// A `Uuid` is 16 bytes compared byte by byte, so version-7 ids sort by creation time. Its text is
// the lower-case hyphenated 8-4-4-4-12 form (36 characters). Two readers: `parse_canonical`
// accepts only that form; `parse_any_form` also takes upper-case digits, the 32-digit form without
// hyphens, the hyphenated form in braces and the hyphenated form after "urn:uuid:".
//
// Version 7 (RFC 9562): 48-bit Unix milliseconds, version nibble 7, variant bits 10, 74 further
// bits. Within one millisecond a generator adds a random step of 1 to 2^32 to the previous 74 bits
// (the monotonic-random method), so its ids are strictly increasing; when that sum would overflow,
// or the clock goes back, the generator carries on from the last millisecond it used (moving it one
// ahead on overflow) instead of going back.
//
// Lives on: `Uuid` any thread (value); a `UuidGenerator` belongs to one owner at a time (v7 keeps
// the last millisecond and bits), `random_uuid_v4` any thread.
// Errors: qv::text::Error (Code::InvalidUuid) from the readers.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "qv/text/error.hpp"

namespace qv::text {

class Uuid {
 public:
  static constexpr std::size_t kTextLength = 36;
  using Bytes = std::array<std::uint8_t, 16>;

  // The nil UUID (all zero).
  constexpr Uuid() noexcept = default;
  constexpr explicit Uuid(const Bytes& bytes) noexcept : bytes_(bytes) {}

  [[nodiscard]] static std::expected<Uuid, Error> parse_canonical(std::string_view text);
  [[nodiscard]] static std::expected<Uuid, Error> parse_any_form(std::string_view text);

  [[nodiscard]] constexpr const Bytes& bytes() const noexcept { return bytes_; }
  // The version nibble (4 or 7 for generated ids).
  [[nodiscard]] constexpr unsigned version() const noexcept { return bytes_[6] >> 4; }
  [[nodiscard]] constexpr bool is_nil() const noexcept { return *this == Uuid(); }

  // Lower-case hyphenated text, 36 characters.
  [[nodiscard]] std::string to_string() const;
  // The same 36 characters added at the end of `out`, for writers that build one text.
  void append_to(std::string& out) const;

  friend constexpr bool operator==(const Uuid&, const Uuid&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const Uuid&, const Uuid&) noexcept = default;

 private:
  Bytes bytes_{};
};

// A version-4 UUID from the system's cryptographic random source (OpenSSL). Aborts the process if
// that source fails, which on a working Linux system it does not.
[[nodiscard]] Uuid random_uuid_v4();

class UuidGenerator {
 public:
  // Wall-clock time in Unix milliseconds.
  using Clock = std::function<std::int64_t()>;
  // Fills the span with random bytes.
  using Random = std::function<void(std::span<std::uint8_t>)>;

  // The system wall clock and the system's cryptographic random source.
  UuidGenerator();
  UuidGenerator(Clock now_ms, Random fill_random);

  [[nodiscard]] Uuid v4();
  // Instants before 1970 count as 1970; the timestamp field holds 48 bits.
  [[nodiscard]] Uuid v7();

 private:
  Clock now_ms_;
  Random fill_random_;
  std::int64_t last_ms_ = -1;
  // The 74 bits after the timestamp: 12 of rand_a, 62 of rand_b.
  std::uint64_t rand_a_ = 0;
  std::uint64_t rand_b_ = 0;
};

}  // namespace qv::text

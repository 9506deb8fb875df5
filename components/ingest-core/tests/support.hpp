// tests/support.hpp - fixed ids, the small live used by several tests, and the system tools that
// check a gzip document from outside (gzip -d and python3's json module).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qv/ingest_core/batch_document.hpp"
#include "qv/ingest_core/id_source.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/text/ids.hpp"

namespace qv::ingest_core::testing {

// 01900000-0000-7000-8000-<n as 12 hex digits>.
inline text::Uuid id(std::uint64_t n) {
  text::Uuid::Bytes bytes{0x01, 0x90, 0x00, 0x00, 0x00, 0x00, 0x70, 0x00, 0x80, 0x00};
  for (int i = 0; i < 6; ++i) bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return text::Uuid(bytes);
}

// Hands out id(first), id(first + 1), ...
class FixedIds final : public IdSource {
 public:
  explicit FixedIds(std::uint64_t first = 0x100) : next_(first) {}
  text::Uuid next_id() override { return id(next_++); }
  [[nodiscard]] std::uint64_t drawn(std::uint64_t first = 0x100) const { return next_ - first; }

 private:
  std::uint64_t next_;
};

// The final document of a small live: one roblox session, two viewers, a streak gift and a plain
// gift, a comment with characters to escape, a follow and a subscription, two minutes.
inline BatchDocument small_live() {
  BatchDocument doc;
  doc.batch_id = id(1);
  doc.created_at = "2024-05-01T20:16:00.000Z";
  doc.agent_version = "0.1.44153";
  doc.final = true;
  doc.live = LiveSection{id(0xAA),   "7360000000000000001",      "rosa.fan",
                         false,      "2024-05-01T20:00:00.000Z", "2024-05-01T20:15:30.250Z",
                         "user_stop"};
  doc.game_sessions = {GameSessionEntry{id(0xB1), id(0xC1), "roblox", "2024-05-01T20:01:00.000Z", std::nullopt}};
  doc.viewers = {ViewerEntry{"501", "ana_01", "Ana \xE2\x9C\xA8", "https://cdn.example/a.webp"},
                 ViewerEntry{"502", "bruno", "Bru \"B\"", std::nullopt}};
  doc.gifts = {GiftEntry{1, "2024-05-01T20:01:05.000Z", "501", id(0xC1), id(0xB1), "5655", "Rose", std::nullopt, 10, 1,
                         10, "9001"},
               GiftEntry{3, "2024-05-01T20:02:10.500Z", "502", std::nullopt, std::nullopt, "6064", "GG",
                         "https://cdn.example/gg.png", 1, 5, 5, std::nullopt}};
  doc.comments = {
      CommentEntry{2, "2024-05-01T20:01:30.000Z", "502", id(0xC1), id(0xB1), "hola\n\"todos\" \\o/ \xF0\x9F\x98\x80"}};
  doc.interactions = {
      InteractionEntry{4, "2024-05-01T20:01:40.000Z", "501", id(0xC1), id(0xB1), "follow", std::nullopt},
      InteractionEntry{5, "2024-05-01T20:02:20.000Z", "502", std::nullopt, std::nullopt, "subscribe", 3}};
  doc.minutes = {MinuteEntry{"2024-05-01T20:01:00.000Z", 120, 15, 3, 1, 10, 10},
                 MinuteEntry{"2024-05-01T20:02:00.000Z", std::nullopt, 0, 0, 0, 1, 5}};
  return doc;
}

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder : public ::qv::testing::TempFolder {
 public:
  TempFolder() : ::qv::testing::TempFolder("qv-ingest-core-") {}
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ExternalReading {
  int gzip_status = -1;
  std::string inflated;  // what `gzip -dc` gave
  int python_status = -1;
  std::string redumped;  // python3's json.load of it, dumped compact with its own writer
};

// Decompresses `gz` with the system's gzip and parses the text with python3's json module, which
// keeps the key order and dumps it back compactly ("," and ":" separators, UTF-8 kept).
inline ExternalReading read_externally(const std::vector<std::uint8_t>& gz) {
  TempFolder folder;
  const auto gz_path = folder / "batch.json.gz";
  const auto json_path = folder / "batch.json";
  const auto dumped_path = folder / "dumped.json";
  {
    std::ofstream out(gz_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(gz.data()), static_cast<std::streamsize>(gz.size()));
  }
  ExternalReading reading;
  const std::string gunzip = "gzip -dc '" + gz_path.string() + "' > '" + json_path.string() + "'";
  reading.gzip_status = std::system(gunzip.c_str());
  reading.inflated = read_file(json_path);
  const std::string python =
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
      "open(sys.argv[2], \"w\", encoding=\"utf-8\").write(json.dumps(d, ensure_ascii=False, separators=(\",\", "
      "\":\")))' '" +
      json_path.string() + "' '" + dumped_path.string() + "'";
  reading.python_status = std::system(python.c_str());
  reading.redumped = read_file(dumped_path);
  return reading;
}

}  // namespace qv::ingest_core::testing

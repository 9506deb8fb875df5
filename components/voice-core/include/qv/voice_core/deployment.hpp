// qv/voice_core/deployment.hpp - the data of a deployment: hosts, repositories and pins.
//
// The built-in catalogue names files on the public model hub; where they live (host, repository,
// pinned revision), what they hash to and how large they are, their credit lines and the voices'
// credits come with the files that are published, not with the code. They sit in one data file,
// src/deployment_data.cpp; until it holds the published values, built-in downloads cannot verify.
// Lives on: any thread (constant data).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::voice_core {

struct HubRepository {
  std::string_view name;         // owner "/" name
  std::string_view revision;     // 40 lower-case hex digits
  std::string_view attribution;  // credit line of its files
};

struct FilePin {
  std::string_view file;
  std::string_view sha256;  // 64 lower-case hex digits
  std::uint64_t size;       // exact bytes
};

struct VoiceCredit {
  std::string_view credit;
  std::string_view source_url;
};

struct Deployment {
  std::string_view hub_host;             // the model hub's main domain, host of its file addresses
  std::string_view hub_download_domain;  // the hub's short download domain (redirect targets)
  std::string_view cdn_host;             // the maker's CDN
  HubRepository speech;                  // every speech model and voices file
  HubRepository asr;                     // both speech-recognition models
  HubRepository denoise;
  HubRepository speaker;
  std::span<const FilePin> files;                  // one pin per built-in file
  std::array<std::string_view, 5> voice_names;     // names of voice rows 16, 17, 20, 21, 22
  std::span<const VoiceCredit> voice_credits;      // one per built-in voice, in table order
};

[[nodiscard]] const Deployment& deployment();

}  // namespace qv::voice_core

// tests/files_fixture.hpp - the profile file commands over the profiles service on a real store,
// with a sealing key of the tests' own and a scripted file dialog.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "live_profiles/commands/file_commands.hpp"
#include "service_fixture.hpp"

namespace qv::app::live_profiles::testing {

namespace fs = std::filesystem;

constexpr ProfileFileKey kTestKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                     17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// The dialog answers `answer_` and records what it was asked in `asked_`.
class ProfileFilesFixture : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    state_.profiles = std::shared_ptr<ProfilesService>(std::shared_ptr<void>(), &*profiles_);
    state_.files.key = &kTestKey;
    state_.files.blocking = &runtime_;
    state_.files.pick = [this](ProfileFileDialog dialog,
                               std::string name) -> boost::asio::awaitable<std::optional<fs::path>> {
      asked_.push_back((dialog == ProfileFileDialog::Save ? "save " : "open ") + name);
      co_return answer_;
    };
  }
  fs::path file(const std::string& name) const { return folder_.path() / name; }
  std::expected<json::OrderedValue, platform::CommandError> exported(const std::string& id,
                                                                     std::optional<std::string> path) {
    return run(live_profiles_export({id, std::move(path)}, state_));
  }
  std::expected<json::OrderedValue, platform::CommandError> imported(std::optional<std::string> path) {
    return run(live_profiles_import({std::move(path)}, state_));
  }

  LiveProfilesState state_;
  std::optional<fs::path> answer_;
  std::vector<std::string> asked_;
};

}  // namespace qv::app::live_profiles::testing

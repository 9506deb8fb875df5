// qv/updates_core/self_update_error.hpp - why the agent could not replace itself.
//
// The self-update layer (installation.hpp, install_package.hpp) answers one of three kinds: the
// installation cannot be updated in place at all, the file system failed, or the package itself
// was refused. The description is the layer's own Spanish text, for the log.
//
// Lives on: any thread (plain value).
#pragma once

#include <cstdint>
#include <string>

namespace qv::updates_core {

struct SelfUpdateError {
  // Values are only ever appended.
  enum class Kind : std::uint8_t {
    Unsupported,  // not a versioned installation, or one this user cannot write to
    Io,           // reading, writing, syncing or renaming failed
    Package,      // the package is not a zip, holds a refused entry, or lacks the program
  };
  Kind kind = Kind::Io;
  std::string description;

  friend bool operator==(const SelfUpdateError&, const SelfUpdateError&) = default;
};

}  // namespace qv::updates_core

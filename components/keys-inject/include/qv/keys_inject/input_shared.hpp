// qv/keys_inject/input_shared.hpp - the state the input worker shares with its handle.
//
// One mutex guards the backend and the keys and buttons the worker holds down; the worker takes
// it for its start checks, for each step and for `release_all`, never while it waits. Two atomic
// counters steer the worker without the lock: a change of `cancel_epoch` stops the running job,
// a job stamped with an older `flush_generation` is not run.
//
// Lives on: any thread (shared by "live-input" and the handle's owner).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "qv/keys_inject/input_backend.hpp"

namespace qv::keys_inject {

struct HeldInputs {
  std::vector<Key> keys;             // pressed and not released, no duplicates, pressing order
  std::vector<MouseButton> buttons;  // likewise
  std::unique_ptr<InputBackend> backend;
};

struct InputShared {
  explicit InputShared(std::unique_ptr<InputBackend> backend) { held.backend = std::move(backend); }

  std::mutex mutex;  // guards `held`
  HeldInputs held;
  std::atomic<std::uint64_t> cancel_epoch{0};
  std::atomic<std::uint64_t> flush_generation{0};
};

// `shared.mutex` held: releases every held button, then every held key, each group the last
// pressed first, ignoring the backend's errors, and forgets them.
void release_all(HeldInputs& held);

// Stops the running job: increments the cancel epoch, then releases everything under the lock.
void cancel_input(InputShared& shared);

}  // namespace qv::keys_inject

// qv/local_api/action_params.hpp - a fired action's parameters, shared with the rule that fired.
//
// A firing sends its rule's configured parameters with every text that holds a template variable
// filled for the event. The configured map can be shared with the game's parsed configuration, so
// a firing copies no map: it keeps only its filled texts, in name order, the first one inline.
// The parameters read as the map they stand for.
//
// Lives on: any thread (immutable once made and filled).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "qv/live_actions/rule.hpp"

namespace qv::local_api {

class ActionParams {
 public:
  using Filled = boost::container::small_vector<live_actions::ParamValue, 1>;
  // The most parameters whose values a shared map can have filled; beyond, a map of its own.
  static constexpr std::size_t kMaxFilled = 64;

  ActionParams() = default;
  // Parameters of their own, as given.
  ActionParams(live_actions::Params params);  // NOLINT(google-explicit-constructor): reads as the map
  // While the parameters are made, on parameters with none yet: they become the configured map
  // (not null), shared, with no value filled yet.
  void share(std::shared_ptr<const live_actions::Params> configured) noexcept { configured_ = std::move(configured); }
  // Then: the value of the parameter at `index` (in name order, below kMaxFilled, rising from call
  // to call) becomes the returned text, empty until the caller writes it.
  [[nodiscard]] std::string& fill_text(std::size_t index);

  // The value of the parameter `name`; throws std::out_of_range when there is none.
  [[nodiscard]] const live_actions::ParamValue& at(const std::string& name) const;
  // Calls visit(name, value) for every parameter, in name order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    if (configured_ == nullptr) return;
    std::size_t index = 0;
    std::size_t next_filled = 0;
    for (const auto& [name, value] : *configured_) {
      visit(name, filled(index++) ? filled_[next_filled++] : value);
    }
  }
  // Equal when they read as the same map, however each keeps it.
  friend bool operator==(const ActionParams& a, const ActionParams& b);

 private:
  // A map of their own with the same parameters.
  [[nodiscard]] live_actions::Params to_map() const;

  [[nodiscard]] bool filled(std::size_t index) const noexcept {
    return index < kMaxFilled && ((filled_mask_ >> index) & 1U) != 0;
  }

  std::shared_ptr<const live_actions::Params> configured_;
  std::uint64_t filled_mask_ = 0;
  Filled filled_;
};

}  // namespace qv::local_api

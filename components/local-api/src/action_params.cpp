// qv/local_api/action_params.cpp - reading a fired action's parameters as a map.
#include "qv/local_api/action_params.hpp"

#include <iterator>
#include <stdexcept>

namespace qv::local_api {

// Keeps the configured parameters as one shared, unchanging map and the texts filled in for a
// single firing beside it, so copies share the map. A bit in filled_mask_ says which parameters,
// by position in the map, at() reads from filled_ instead.
ActionParams::ActionParams(live_actions::Params params)
    : configured_(std::make_shared<const live_actions::Params>(std::move(params))) {}

std::string& ActionParams::fill_text(std::size_t index) {
  // The mask has 64 bits, so `index` must stay below 64. Fill in ascending order: at() finds a
  // value by counting the filled ones before it.
  filled_mask_ |= std::uint64_t{1} << index;
  return filled_.emplace_back().value.emplace<std::string>();
}

const live_actions::ParamValue& ActionParams::at(const std::string& name) const {
  if (configured_ != nullptr) {
    if (const auto found = configured_->find(name); found != configured_->end()) {
      const auto index = static_cast<std::size_t>(std::distance(configured_->begin(), found));
      if (!filled(index)) return found->second;
      // With bits 0 and 2 set, the third parameter has one filled parameter before it and is read
      // from filled_[1].
      std::size_t before = 0;
      for (std::size_t i = 0; i < index; ++i) before += filled(i) ? 1 : 0;
      return filled_[before];
    }
  }
  std::string message = "no action parameter ";
  message += name;
  throw std::out_of_range(message);
}

live_actions::Params ActionParams::to_map() const {
  live_actions::Params out;
  for_each([&out](const std::string& name, const live_actions::ParamValue& value) {
    out.emplace_hint(out.end(), name, value);
  });
  return out;
}

bool operator==(const ActionParams& a, const ActionParams& b) {
  // Spares building two maps when the parts match; equal contents held differently still compare
  // equal below.
  if (a.configured_ == b.configured_ && a.filled_mask_ == b.filled_mask_ && a.filled_ == b.filled_) return true;
  return a.to_map() == b.to_map();
}

}  // namespace qv::local_api

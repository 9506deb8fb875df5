// overlays/effective_params.hpp - an overlay's effective parameters.
//
// Every control field of the kind gets a value: the stored one when it passes the field's check
// (colours upper-cased, gift slots reduced to their four keys), else the field's default. Keys no
// field names are dropped. Each refused or unknown key is reported as a problem; saving an
// overlay refuses it while there is one, resolving and running actions go on with the defaults.
//
// Lives on: any thread (pure function).
#pragma once

#include <vector>

#include "overlays/manifest.hpp"
#include "overlays/param_check.hpp"
#include "overlays/params.hpp"

namespace qv::app::overlays {

struct EffectiveParams {
  ParamMap params;                     // exactly one entry per distinct field key of the kind
  std::vector<ParamProblem> problems;  // ordered by key; a key's problems keep their order
};

[[nodiscard]] EffectiveParams effective_params(const Kind& kind, const ParamMap& stored);

}  // namespace qv::app::overlays

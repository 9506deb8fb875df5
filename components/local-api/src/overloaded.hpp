// local_api/overloaded.hpp - one visitor out of several lambdas, for std::visit.
#pragma once

namespace qv::local_api {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

}  // namespace qv::local_api

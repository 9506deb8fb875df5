// qv/voice_native_sys/qvtts/debug_dump_impl.hpp - debug dumps of intermediate tensors: one file
// per dump, "<dir>/<name>.bin" holding the int32 dimension count, the int32 dimensions and the
// float32 values in host byte order.
// Lives on: the synthesis thread.
// Errors: logged at level 3 ("[Debug] Cannot write <path>"); synthesis goes on.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

namespace qv::voice_native_sys::qvtts {

void dump_tensor(const char* dir, const char* name, std::span<const float> values,
                 std::initializer_list<std::int32_t> dims);

}  // namespace qv::voice_native_sys::qvtts

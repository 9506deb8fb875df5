// qv/voice_core/hardware_info.cpp - the JSON form of a GPU's compute interface.
#include "qv/voice_core/hardware_info.hpp"

#include "qv/json/strict_reader.hpp"

namespace qv::voice_core {

// The payloads of the one-key object forms; found by the reader through argument-dependent lookup.
constexpr auto json_shape(std::type_identity<GpuApiCuda>) {
  using json::field;
  // These names are the JSON keys. write_gpu_api spells the same keys by hand, so a rename must be
  // made in both places.
  return json::record<GpuApiCuda>("GpuApiCuda", field("device", &GpuApiCuda::device),
                                  field("cc_major", &GpuApiCuda::cc_major), field("cc_minor", &GpuApiCuda::cc_minor));
}

constexpr auto json_shape(std::type_identity<GpuApiVulkan>) {
  return json::record<GpuApiVulkan>("GpuApiVulkan", json::field("device", &GpuApiVulkan::device));
}

// Accepts two shapes: "metal" and "dx12" as plain strings, and cuda or vulkan as an object with
// one key, such as {"vulkan": {"device": 0}}. A bare "cuda" is refused because it lacks its device
// data, and so is an object with the key "metal".
std::expected<GpuApi, json::ReadError> read_gpu_api(json::NodeView view) {
  if (view.kind() == json::Kind::String) {
    if (view.string() == "metal") return GpuApiMetal{};
    if (view.string() == "dx12") return GpuApiDx12{};
    return std::unexpected(json::ReadError{"unknown variant `" + std::string(view.string()) +
                                           "`, expected one of `metal`, `cuda`, `vulkan`, `dx12`"});
  }
  if (view.kind() != json::Kind::Object || view.size() != 1) {
    return std::unexpected(json::ReadError{"invalid type, expected a GPU api"});
  }
  // Starts as an error, so a walk that stored nothing could not pass for a valid interface.
  std::expected<GpuApi, json::ReadError> result = std::unexpected(json::ReadError{"invalid GPU api"});
  auto walked = view.each_member([&](std::string_view key, json::NodeView value) -> std::expected<void, json::ReadError> {
    if (key == "cuda") {
      auto cuda = json::read_node<GpuApiCuda>(value);
      if (!cuda) return std::unexpected(cuda.error());
      // Success is stored here and failure returned from the callback, which is why both walked
      // and result are looked at below.
      result = *cuda;
      return {};
    }
    if (key == "vulkan") {
      auto vulkan = json::read_node<GpuApiVulkan>(value);
      if (!vulkan) return std::unexpected(vulkan.error());
      result = *vulkan;
      return {};
    }
    return std::unexpected(json::ReadError{"unknown variant `" + std::string(key) +
                                           "`, expected one of `metal`, `cuda`, `vulkan`, `dx12`"});
  });
  if (!walked) return std::unexpected(walked.error());
  return result;
}

// The output mirrors read_gpu_api, so a written value reads back as the same alternative.
json::OrderedValue write_gpu_api(const GpuApi& api) {
  if (std::holds_alternative<GpuApiMetal>(api)) return "metal";
  if (std::holds_alternative<GpuApiDx12>(api)) return "dx12";
  json::OrderedValue out = json::OrderedValue::object();
  if (const auto* cuda = std::get_if<GpuApiCuda>(&api)) {
    out["cuda"] = json::OrderedValue{{"device", cuda->device}, {"cc_major", cuda->cc_major}, {"cc_minor", cuda->cc_minor}};
    return out;
  }
  // Vulkan is what remains after the three checks above. A new alternative in GpuApi needs its own
  // branch before this line, or std::get throws.
  out["vulkan"] = json::OrderedValue{{"device", std::get<GpuApiVulkan>(api).device}};
  return out;
}

}  // namespace qv::voice_core

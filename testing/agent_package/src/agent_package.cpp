// testing/agent_package.cpp - zipping a version folder and signing it for its version.
#include "qv/testing/agent_package.hpp"

#include "qv/testing/zip_entries.hpp"
#include "qv/text/encoding.hpp"

namespace qv::testing {

// Zips a version folder and signs the result. agent_package hands the finished bytes to
// sign_agent_package, so the signature covers exactly the archive that is returned with it.
std::string sign_agent_package(const MinisignTool& signer, std::string_view bytes, std::string_view version) {
  // Tabs separate the fields. Version "0.1.0" gives the file "quorvane-agent-0.1.0.zip" and the
  // version "0.1.0"; the timestamp is fixed, so the comment depends on the version alone.
  const std::string comment = "timestamp:1767225600\tfile:quorvane-agent-" + std::string(version) + ".zip\tversion:" +
                              std::string(version);
  const std::string file = signer.sign(qv::text::as_bytes(bytes), comment);
  return qv::text::base64_encode(qv::text::as_bytes(file));
}

AgentPackage agent_package(const MinisignTool& signer, const std::filesystem::path& version_folder,
                           std::string_view version) {
  AgentPackage package;
  package.bytes = zip_folder(version_folder, true);
  package.signature = sign_agent_package(signer, package.bytes, version);
  return package;
}

}  // namespace qv::testing

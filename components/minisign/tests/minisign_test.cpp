// Tests of the minisign readers and checks against keys and signatures made by the minisign program.
#include "qv/minisign/minisign.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/testing/minisign_tool.hpp"
#include "qv/text/encoding.hpp"

namespace qv::minisign {
namespace minisign_test {
namespace {

// Runs the parsers and both signature checks on keys and signatures that a MinisignTool produces,
// then on texts bent out of shape by hand. The signed_data helper picks what a signature covers,
// the data itself or its digest, from the parsed prehashed flag, so the same assertions serve both
// forms. Refusals are compared by error value, to tell a bad layout from an unknown algorithm.
const std::string kData = "package bytes\n";

// The span borrows from `text`; a temporary argument lasts only until the end of the full
// expression that makes the call.
std::span<const std::uint8_t> bytes_of(const std::string& text) { return qv::text::as_bytes(text); }

// The data that the signature line of `signature` signs.
std::vector<std::uint8_t> signed_data(const Signature& signature, const std::string& data) {
  if (!signature.prehashed) return {data.begin(), data.end()};
  const auto digest = prehash(bytes_of(data));
  return {digest.begin(), digest.end()};
}

TEST(Minisign, SignaturesOfTheToolVerifyInBothForms) {
  const qv::testing::MinisignTool tool;
  const auto key = parse_public_key(tool.public_key_file());
  ASSERT_TRUE(key.has_value());
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    const auto signature = parse_signature(tool.sign(bytes_of(kData), "timestamp:1\tversion:1.4.0", legacy));
    ASSERT_TRUE(signature.has_value());
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->key_id, key->key_id);
    EXPECT_EQ(signature->trusted_comment, "timestamp:1\tversion:1.4.0");
    EXPECT_TRUE(signature_holds(*key, *signature, signed_data(*signature, kData)));
    EXPECT_TRUE(global_signature_holds(*key, *signature));

    EXPECT_FALSE(signature_holds(*key, *signature, signed_data(*signature, kData + "x")));
    // Only the comment changes in this copy, so the failure shows that the global signature covers
    // it.
    Signature altered = *signature;
    altered.trusted_comment = "timestamp:1\tversion:9.9.9";
    EXPECT_FALSE(global_signature_holds(*key, altered));
  }
}

TEST(Minisign, AnotherKeyDoesNotVerify) {
  const qv::testing::MinisignTool signer;
  const qv::testing::MinisignTool other;
  const auto key = parse_public_key(other.public_key_file());
  const auto signature = parse_signature(signer.sign(bytes_of(kData), "version:1.0.0"));
  // Both results are dereferenced below, so the test has to stop here if either failed to parse.
  ASSERT_TRUE(key.has_value() && signature.has_value());
  EXPECT_NE(signature->key_id, key->key_id);
  EXPECT_FALSE(signature_holds(*key, *signature, signed_data(*signature, kData)));
  EXPECT_FALSE(global_signature_holds(*key, *signature));
}

TEST(Minisign, MalformedTextsAreRefusedWithTheirReason) {
  const qv::testing::MinisignTool tool;
  const std::string key_file = tool.public_key_file();
  const std::string key_line = key_file.substr(key_file.find('\n') + 1);
  const std::string signature = tool.sign(bytes_of(kData), "version:1.0.0");
  // The signature file with its second line replaced.
  const auto with_line = [&](const std::string& line) {
    const std::size_t first = signature.find('\n') + 1;
    return signature.substr(0, first) + line + signature.substr(signature.find('\n', first));
  };
  // The full 74 bytes pass the length check, so parsing gets as far as the letters and 'X' is what
  // it refuses.
  std::vector<std::uint8_t> other_algorithm(74, 0);
  other_algorithm[0] = 'X';
  other_algorithm[1] = 'd';

  EXPECT_TRUE(parse_public_key(key_line).has_value());
  // 2 letters and 40 filler bytes make the required 42; the parser does not judge whether the key
  // bytes are usable.
  EXPECT_TRUE(parse_public_key(qv::text::base64_encode(bytes_of("Ed" + std::string(40, 'k')))).has_value());
  // 12 base64 characters hold at most 9 bytes, far short of 42, so the length check refuses them.
  EXPECT_EQ(parse_public_key("bm90IGEga2V5").error(), FormatError::Format);
  EXPECT_EQ(parse_public_key(qv::text::base64_encode(bytes_of("Xd" + std::string(40, 'k')))).error(),
            FormatError::Algorithm);
  EXPECT_EQ(parse_public_key("untrusted comment: x\n" + key_line + "extra line\n").error(), FormatError::Format);

  EXPECT_TRUE(parse_signature(signature).has_value());
  // Searching back from size() - 2 steps over a newline at the very end, so the cut drops the
  // global signature line and leaves three lines instead of four.
  EXPECT_EQ(parse_signature(signature.substr(0, signature.rfind('\n', signature.size() - 2))).error(),
            FormatError::Format);
  EXPECT_EQ(parse_signature(with_line("not base64!")).error(), FormatError::Format);
  EXPECT_EQ(parse_signature(with_line(qv::text::base64_encode(other_algorithm))).error(), FormatError::Algorithm);
  // The extra first line makes the count five and puts the wrong prefix first; either is enough
  // for Format.
  EXPECT_EQ(parse_signature("trusted comment: x\n" + signature).error(), FormatError::Format);
}

}  // namespace
}  // namespace minisign_test
}  // namespace qv::minisign

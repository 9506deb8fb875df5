// Tests of kit signatures made by the minisign tool: both text forms, and each failure category.
#include "qv/kits_core/signature.hpp"

#include <gtest/gtest.h>

#include "kit_fixture.hpp"
#include "qv/text/encoding.hpp"

namespace qv::kits_core {
namespace signature_test {
namespace {

class SignatureTest : public ::testing::Test {
 protected:
  SignatureTest() {
    testing::write_file(package_path_, "PK\x03\x04 pretend this is a kit archive");
    release_ = {"0190f7a2-1c2b-7d3e-8f40-123456789abc", "1.2.3", "gtav",
                testing::sha256_hex(testing::read_file(package_path_))};
  }

  std::expected<void, SignatureFailure> verify(std::string_view signature, std::string_view key) {
    auto file = KitFile::open(package_path_);
    EXPECT_TRUE(file);
    return verify_kit_signature(*file, signature, key, release_);
  }

  std::string signature(bool legacy = false) const {
    return signer_.sign(package_path_, kit_signed_message(release_), legacy);
  }

  testing::TempDir dir_;
  std::filesystem::path package_path_ = dir_.path() / "kit.zip";
  testing::Signer signer_;
  SignedRelease release_;
};

TEST_F(SignatureTest, TheSignedMessage) {
  EXPECT_EQ(kit_signed_message({"g", "1.0.0", "web", "ab"}), "game_id:g\tversion:1.0.0\ttarget:web\tsha256:ab");
}

TEST_F(SignatureTest, FileTextAndBase64VerifyAlike) {
  const std::string text = signature();
  EXPECT_TRUE(verify(text, signer_.public_key()));
  // Appended: GCC 12 at -O3 misreads `" " + std::string` (a temporary) as an overlapping copy.
  EXPECT_TRUE(verify("\n  " + text + "\n\n", std::string(" ").append(signer_.public_key()).append("\n")));
  EXPECT_TRUE(verify(text, signer_.public_key_file()));
  const std::string base64 = qv::text::base64_encode(qv::text::as_bytes(text));
  EXPECT_TRUE(verify(base64, signer_.public_key()));
  EXPECT_TRUE(verify("\t" + base64 + "\r\n", signer_.public_key()));
}

TEST_F(SignatureTest, FailureCategories) {
  const std::string good = signature();
  const testing::Signer stranger;

  // Another key: its id differs.
  EXPECT_EQ(verify(good, stranger.public_key()).error(), SignatureFailure::KeyId);

  // Legacy signatures over the raw file are refused.
  EXPECT_EQ(verify(signature(true), signer_.public_key()).error(), SignatureFailure::Algorithm);

  // A valid signature for another version, or with spaces for tabs.
  SignedRelease other = release_;
  other.version = "1.2.4";
  EXPECT_EQ(verify(signer_.sign(package_path_, kit_signed_message(other)), signer_.public_key()).error(),
            SignatureFailure::TrustedComment);
  std::string spaced = kit_signed_message(release_);
  std::replace(spaced.begin(), spaced.end(), '\t', ' ');
  EXPECT_EQ(verify(signer_.sign(package_path_, spaced), signer_.public_key()).error(), SignatureFailure::TrustedComment);

  // The trusted comment edited after signing breaks the global signature.
  std::string edited = good;
  edited.replace(edited.find("version:1.2.3"), 13, "version:1.2.4");
  EXPECT_EQ(verify(edited, signer_.public_key()).error(), SignatureFailure::Signature);

  // Not a signature at all; bad Base64; bad key text.
  EXPECT_EQ(verify("hello there", signer_.public_key()).error(), SignatureFailure::Format);
  EXPECT_EQ(verify(qv::text::base64_encode(qv::text::as_bytes("\xFF\xFE")), signer_.public_key()).error(),
            SignatureFailure::Format);
  EXPECT_EQ(verify(good.substr(0, good.size() / 2), signer_.public_key()).error(), SignatureFailure::Format);
  EXPECT_EQ(verify(good, "RWQ").error(), SignatureFailure::Format);
}

TEST_F(SignatureTest, TamperedPackageFailsTheSignature) {
  const std::string good = signature();
  testing::write_file(package_path_, "PK\x03\x04 pretend this is a kit archive!");
  EXPECT_EQ(verify(good, signer_.public_key()).error(), SignatureFailure::Signature);
}

}  // namespace
}  // namespace signature_test
}  // namespace qv::kits_core

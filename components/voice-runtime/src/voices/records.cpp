// qv/voice_runtime/voices/records.cpp - reading and writing profile and attestation records.
//
// Both go through document records whose shapes mirror the files; the tagged parts are read
// through field readers that take every possible member and then check what the tag needs.
#include "qv/voice_runtime/voices/records.hpp"

#include "qv/json/error_text.hpp"
#include "qv/json/strict_reader.hpp"
#include "qv/json/writer.hpp"
#include "qv/voice_runtime/json_file.hpp"

#include <optional>
#include <type_traits>
#include <utility>

namespace qv::voice_runtime {
namespace {

using voice_core::Lang;
using voice_core::VoiceKind;
using voice_core::VoiceProfile;

// Turns voice profiles and attestations into JSON text and back. Reading fills a document type
// first; read_kind, read_source and read_capture then convert the tagged parts into the enum or
// variant that the rest of the program uses, and the first error ends the parse. Writing goes the
// other way by hand, through source_value and capture_value, without using the json_shape
// declarations. A renamed or added key therefore has to be changed on both sides.
enum class KindDoc : std::uint8_t { Builtin, Cloned };
constexpr auto json_shape(std::type_identity<KindDoc>) {
  return json::enumeration<KindDoc>({{"builtin", KindDoc::Builtin}, {"cloned", KindDoc::Cloned}});
}

// The words in the file belong to KindDoc, so VoiceKind needs no JSON shape of its own here. A
// word outside the two is already refused by the enumeration reader.
std::expected<VoiceKind, json::ReadError> read_kind(json::NodeView view) {
  auto kind = json::read_node<KindDoc>(view);
  if (!kind) return std::unexpected(kind.error());
  return *kind == KindDoc::Builtin ? VoiceKind::Builtin : VoiceKind::Cloned;
}

// Flat copy of the consent part as it stands in the file. read_source moves it into the profile's
// own consent type, so a new member needs a line here, in the shape, in read_source and in
// source_value.
struct ConsentDoc {
  std::string phrase;
  std::string phrase_hash;
  std::string nonce_hash;
  std::string transcript;
  float cer = 0.0F;
  std::int64_t verified_at_ms = 0;
  std::string asr_model;
  std::string audio_sha256;
  std::string streamer_name;
  std::uint32_t corpus_version = 0;
};

constexpr auto json_shape(std::type_identity<ConsentDoc>) {
  using json::field;
  using C = ConsentDoc;
  // corpus_version is the one field marked kDefault, and ConsentDoc starts it at 0.
  return json::record<C>("ConsentRecord", field("phrase", &C::phrase), field("phrase_hash", &C::phrase_hash),
                         field("nonce_hash", &C::nonce_hash), field("transcript", &C::transcript),
                         field("cer", &C::cer), field("verified_at_ms", &C::verified_at_ms),
                         field("asr_model", &C::asr_model), field("audio_sha256", &C::audio_sha256),
                         field("streamer_name", &C::streamer_name),
                         field("corpus_version", &C::corpus_version, json::kDefault));
}

// Every member a source may have; the tag says which must be there.
struct SourceDoc {
  std::string type;
  // These four are optional because neither tag uses all of them. An empty optional lets
  // read_source tell an absent member from an empty string.
  std::optional<std::string> pack_voice;
  std::optional<std::string> reference_wav;
  std::optional<std::map<std::string, std::string>> state_files;
  std::optional<ConsentDoc> consent;
};

constexpr auto json_shape(std::type_identity<SourceDoc>) {
  using json::field;
  using S = SourceDoc;
  return json::record<S>("VoiceSource", field("type", &S::type), field("pack_voice", &S::pack_voice),
                         field("reference_wav", &S::reference_wav), field("state_files", &S::state_files),
                         field("consent", &S::consent));
}

// Shared by read_source and read_capture for members that the record itself treats as optional but
// the tag requires. For `device` the text is "missing field `device`".
json::ReadError missing(std::string_view key) { return {"missing field `" + std::string(key) + "`"}; }

// Reads all members first and looks at the tag afterwards, so `type` may stand anywhere in the
// object. Members that belong to the other tag are read but not carried over: a builtin source
// keeps only pack_voice.
std::expected<voice_core::VoiceSource, json::ReadError> read_source(json::NodeView view) {
  auto doc = json::read_node<SourceDoc>(view);
  if (!doc) return std::unexpected(doc.error());
  if (doc->type == "builtin") {
    if (!doc->pack_voice) return std::unexpected(missing("pack_voice"));
    return voice_core::BuiltinSource{std::move(*doc->pack_voice)};
  }
  if (doc->type != "cloned") {
    return std::unexpected(json::ReadError{"unknown variant `" + doc->type + "`, expected `builtin` or `cloned`"});
  }
  // These checks must come before the dereferences below, since reading an empty optional is
  // undefined. When several members are absent, the first in this order is the one reported.
  if (!doc->reference_wav) return std::unexpected(missing("reference_wav"));
  if (!doc->state_files) return std::unexpected(missing("state_files"));
  if (!doc->consent) return std::unexpected(missing("consent"));
  voice_core::ClonedSource source;
  source.reference_wav = std::move(*doc->reference_wav);
  for (auto& [code, file] : *doc->state_files) {
    const auto lang = voice_core::lang_from_code(code);
    // The file stores language codes as text while the profile is keyed by Lang, so an unknown
    // code fails the whole source rather than losing one entry.
    if (!lang) return std::unexpected(json::ReadError{"unknown language `" + code + "`"});
    source.state_files[*lang] = std::move(file);
  }
  auto& c = *doc->consent;
  // The values are matched by position, and most are strings, so two swapped entries would still
  // compile. Keep this order equal to the member order of the consent type.
  source.consent = {std::move(c.phrase),        std::move(c.phrase_hash),   std::move(c.nonce_hash),
                    std::move(c.transcript),    c.cer,
                    static_cast<std::uint64_t>(c.verified_at_ms),          std::move(c.asr_model),
                    std::move(c.audio_sha256),  std::move(c.streamer_name), c.corpus_version};
  return source;
}

// Adds no members. It is a distinct type on which this file can hang its own JSON shape, and
// parse_voice_profile converts it back to the base.
struct ProfileDoc : VoiceProfile {};

constexpr auto json_shape(std::type_identity<ProfileDoc>) {
  using P = ProfileDoc;
  using V = VoiceProfile;
  // The Field types are written out because `&V::id` is a pointer to a member of the base: a
  // helper that deduces the class from it would get VoiceProfile, not ProfileDoc.
  return json::record<P>(
      "VoiceProfile", json::Field<P, std::string>{"id", &V::id, {}, {}},
      json::Field<P, std::string>{"name", &V::name, {}, {}}, json::Field<P, Lang>{"lang", &V::lang, {}, {}},
      json::Field<P, VoiceKind, decltype(&read_kind)>{"kind", &V::kind, {}, &read_kind},
      json::Field<P, std::optional<voice_core::Gender>>{"gender", &V::gender, {}, {}},
      json::Field<P, std::uint64_t>{"created_at_ms", &V::created_at_ms, {}, {}},
      json::Field<P, voice_core::VoiceSource, decltype(&read_source)>{"source", &V::source, {}, &read_source});
}

// Writes only the members that belong to the source's tag, which are the ones read_source demands
// for it.
json::OrderedValue source_value(const voice_core::VoiceSource& source) {
  json::OrderedValue out = json::OrderedValue::object();
  if (const auto* builtin = std::get_if<voice_core::BuiltinSource>(&source)) {
    out["type"] = "builtin";
    out["pack_voice"] = builtin->pack_voice;
    return out;
  }
  // std::get throws if the variant holds something else, so a third kind of source needs its own
  // branch above this line.
  const auto& cloned = std::get<voice_core::ClonedSource>(source);
  out["type"] = "cloned";
  out["reference_wav"] = cloned.reference_wav;
  // The reference points into out, so the entries are added before out receives another key.
  auto& states = out["state_files"] = json::OrderedValue::object();
  for (const auto& [lang, file] : cloned.state_files) states[std::string(voice_core::lang_code(lang))] = file;
  const auto& c = cloned.consent;
  json::OrderedValue consent = json::OrderedValue::object();
  consent["phrase"] = c.phrase;
  consent["phrase_hash"] = c.phrase_hash;
  consent["nonce_hash"] = c.nonce_hash;
  consent["transcript"] = c.transcript;
  // Widened to double, 0.1F becomes 0.10000000149, so the float goes through json::f32 and not
  // through a plain assignment.
  consent["cer"] = json::f32(c.cer);
  // Signed 64-bit, the same type that ConsentDoc reads.
  consent["verified_at_ms"] = static_cast<std::int64_t>(c.verified_at_ms);
  consent["asr_model"] = c.asr_model;
  consent["audio_sha256"] = c.audio_sha256;
  consent["streamer_name"] = c.streamer_name;
  consent["corpus_version"] = c.corpus_version;
  out["consent"] = std::move(consent);
  return out;
}

// device is optional here because only a microphone capture has one.
struct CaptureDoc {
  std::string kind;
  std::optional<std::string> device;
};

constexpr auto json_shape(std::type_identity<CaptureDoc>) {
  return json::record<CaptureDoc>("Capture", json::field("kind", &CaptureDoc::kind),
                                  json::field("device", &CaptureDoc::device));
}

std::expected<Capture, json::ReadError> read_capture(json::NodeView view) {
  auto doc = json::read_node<CaptureDoc>(view);
  if (!doc) return std::unexpected(doc.error());
  // A file capture carries no data, so a device given beside it is ignored.
  if (doc->kind == "file") return FileCapture{};
  if (doc->kind != "mic") return std::unexpected(json::ReadError{"unknown variant `" + doc->kind + "`, expected `mic` or `file`"});
  // Unlike a file capture, a microphone must name its device; an empty string still counts as
  // present.
  if (!doc->device) return std::unexpected(missing("device"));
  return MicCapture{std::move(*doc->device)};
}

}  // namespace

// Beside the record's readers: only this file reads the record.
constexpr auto json_shape(std::type_identity<Attestation>) {
  using A = Attestation;
  // mac is read as ordinary data; parsing neither computes nor compares it.
  return json::record<A>("Attestation", json::field("v", &A::v),
                         json::Field<A, Capture, decltype(&read_capture)>{"capture", &A::capture, {}, &read_capture},
                         json::field("files", &A::files), json::field("mac", &A::mac));
}


std::expected<VoiceProfile, json::ReadError> parse_voice_profile(std::string_view text) {
  auto doc = json::read_text<ProfileDoc>(text);
  if (!doc) return std::unexpected(doc.error());
  // Keeps just the VoiceProfile base and moves its strings and maps instead of copying them.
  return static_cast<VoiceProfile>(std::move(*doc));
}

std::string voice_profile_text(const VoiceProfile& profile) { return pretty_json(voice_profile_value(profile)); }

// Builds the value without turning it into text, so that a profile can also be placed inside a
// larger document; voice_profile_text is the same value printed.
json::OrderedValue voice_profile_value(const VoiceProfile& profile) {
  json::OrderedValue out = json::OrderedValue::object();
  out["id"] = profile.id;
  out["name"] = profile.name;
  out["lang"] = json::write(profile.lang);
  out["kind"] = profile.kind == VoiceKind::Builtin ? "builtin" : "cloned";
  // A profile without a gender gets an explicit null instead of losing the key.
  out["gender"] = profile.gender ? json::write(*profile.gender) : json::OrderedValue(nullptr);
  out["created_at_ms"] = static_cast<std::int64_t>(profile.created_at_ms);
  out["source"] = source_value(profile.source);
  return out;
}

// The device key appears only for a microphone, which matches what read_capture requires of each
// kind.
json::OrderedValue capture_value(const Capture& capture) {
  json::OrderedValue out = json::OrderedValue::object();
  if (const auto* mic = std::get_if<MicCapture>(&capture)) {
    out["kind"] = "mic";
    out["device"] = mic->device;
  } else {
    out["kind"] = "file";
  }
  return out;
}

std::expected<Attestation, json::ReadError> parse_attestation(std::string_view text) {
  return json::read_text<Attestation>(text);
}

std::string attestation_text(const Attestation& attestation) {
  json::OrderedValue out = json::OrderedValue::object();
  out["v"] = attestation.v;
  out["capture"] = capture_value(attestation.capture);
  // As in source_value, this reference into out is last used before the next key is added.
  auto& files = out["files"] = json::OrderedValue::object();
  for (const auto& [name, digest] : attestation.files) files[name] = digest;
  out["mac"] = attestation.mac;
  return pretty_json(out);
}

}  // namespace qv::voice_runtime

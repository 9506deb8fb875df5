// qv/ingest_core/document_json.cpp - a hand-rolled writer: one pass, one buffer, fixed key order.
#include "qv/ingest_core/document_json.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "qv/text/utf8.hpp"

namespace qv::ingest_core {
namespace {

// Builds a document's JSON text by appending tokens to the one string inside JsonText.
// document_json writes the outer object, write_live the nested live object, and write_array each
// list, with the element's type choosing the write_element overload. A text that is not valid
// UTF-8 does not stop the pass: the failure is remembered and only finish() turns it into the
// result.
constexpr char kHex[] = "0123456789abcdef";

// Nothing here checks nesting: callers pair the brackets themselves and write exactly one value
// after each key.
class JsonText {
 public:
  JsonText() { out_.reserve(kInitialJsonBytes); }

  void raw(std::string_view text) { out_.append(text); }
  void raw(char c) { out_.push_back(c); }

  // `"key":`, with a comma first unless it opens its object.
  void key(std::string_view name, bool first = false) {
    // The name is copied without escaping, so it must not contain a quotation mark, a reverse
    // solidus or a control character.
    if (!first) out_.push_back(',');
    out_.push_back('"');
    out_.append(name);
    out_.append("\":");
  }

  // Copies stretches that need no escape with one append and writes the escapes between them. For
  // the three bytes a"b the loop stops at index 1, appends a, sets plain_from to 2 and writes \";
  // the append after the loop adds b.
  void string(std::string_view value, std::string_view field) {
    if (!text::is_valid_utf8(value)) {
      // Only the first failure is kept, and it names the field, not the text. The key is then left
      // without a value, which never shows because finish() returns the error instead of the text.
      if (!failure_) failure_ = Error{Code::Json, "texto UTF-8 no válido en `" + std::string(field) + "`"};
      return;
    }
    out_.push_back('"');
    std::size_t plain_from = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
      // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and
      // would be taken for control characters. As it is, multi-byte characters pass through
      // unchanged.
      const auto byte = static_cast<unsigned char>(value[i]);
      if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
      out_.append(value.substr(plain_from, i - plain_from));
      plain_from = i + 1;
      escape(byte);
    }
    // When the last byte was escaped, plain_from equals the size and substr gives an empty view.
    out_.append(value.substr(plain_from));
    out_.push_back('"');
  }

  void optional_string(const std::optional<std::string>& value, std::string_view field) {
    if (!value) {
      out_.append("null");
      return;
    }
    string(*value, field);
  }

  // Written without the UTF-8 check or escaping, so it relies on to_string() giving only
  // characters that need neither.
  void uuid(const text::Uuid& value) {
    out_.push_back('"');
    out_.append(value.to_string());
    out_.push_back('"');
  }

  void optional_uuid(const std::optional<text::Uuid>& value) {
    if (!value) {
      out_.append("null");
      return;
    }
    uuid(*value);
  }

  void boolean(bool value) { out_.append(value ? "true" : "false"); }

  void number(std::uint64_t value) {
    char digits[24];
    // to_chars writes no terminating zero, so the digits end at the returned pointer.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    static_cast<void>(ec);  // 24 digits always suffice for 64 bits
    out_.append(digits, end);
  }

  template <class Int>
  void optional_number(const std::optional<Int>& value) {
    // An absent value is null, which stays distinct from a present 0. number() takes an unsigned
    // 64-bit value, so a negative one would wrap.
    if (!value) {
      out_.append("null");
      return;
    }
    number(*value);
  }

  // Callable only on an expiring object, because it moves the text or the error out; the writer is
  // spent afterwards.
  [[nodiscard]] std::expected<std::string, Error> finish() && {
    if (failure_) return std::unexpected(std::move(*failure_));
    return std::move(out_);
  }

 private:
  // Expects only the bytes that string() stops at: the quotation mark, the reverse solidus and
  // values below 0x20.
  void escape(unsigned char byte) {
    switch (byte) {
      case '"':
        out_.append("\\\"");
        return;
      case '\\':
        out_.append("\\\\");
        return;
      case '\b':
        out_.append("\\b");
        return;
      case '\t':
        out_.append("\\t");
        return;
      case '\n':
        out_.append("\\n");
        return;
      case '\f':
        out_.append("\\f");
        return;
      case '\r':
        out_.append("\\r");
        return;
      default:
        out_.append("\\u00");
        out_.push_back(kHex[byte >> 4]);
        out_.push_back(kHex[byte & 0x0F]);
    }
  }

  std::string out_;
  // Once set it is never cleared, so later valid texts cannot hide an earlier failure.
  std::optional<Error> failure_;
};

// seq, ts, viewer_id, game_id, game_session_id: the members every row kind begins with.
template <class Row>
void row_head(JsonText& json, const Row& row) {
  // This key opens the element's object, so row_head must run before any other key of a row; the
  // keys after it bring their own commas.
  json.key("seq", true);
  json.number(row.seq);
  json.key("ts");
  json.string(row.ts, "ts");
  json.key("viewer_id");
  json.string(row.viewer_id, "viewer_id");
  json.key("game_id");
  json.optional_uuid(row.game_id);
  json.key("game_session_id");
  json.optional_uuid(row.game_session_id);
}

// Writes its own braces, unlike the write_element overloads, whose braces come from write_array.
void write_live(JsonText& json, const LiveSection& live) {
  json.raw('{');
  json.key("live_id", true);
  json.uuid(live.live_id);
  json.key("room_id");
  json.string(live.room_id, "room_id");
  json.key("unique_id");
  json.string(live.unique_id, "unique_id");
  json.key("observer");
  json.boolean(live.observer);
  json.key("started_at");
  json.string(live.started_at, "started_at");
  json.key("ended_at");
  json.optional_string(live.ended_at, "ended_at");
  json.key("end_reason");
  json.optional_string(live.end_reason, "end_reason");
  json.raw('}');
}

// Each write_element overload has to pass true for its first key, directly or through row_head, or
// the object would begin with a comma.
void write_element(JsonText& json, const GameSessionEntry& session) {
  json.key("game_session_id", true);
  json.uuid(session.game_session_id);
  json.key("game_id");
  json.uuid(session.game_id);
  json.key("platform");
  json.string(session.platform, "platform");
  json.key("started_at");
  json.string(session.started_at, "started_at");
  json.key("ended_at");
  json.optional_string(session.ended_at, "ended_at");
}

void write_element(JsonText& json, const ViewerEntry& viewer) {
  json.key("viewer_id", true);
  json.string(viewer.viewer_id, "viewer_id");
  json.key("unique_id");
  json.string(viewer.unique_id, "unique_id");
  json.key("nickname");
  json.string(viewer.nickname, "nickname");
  json.key("avatar_url");
  json.optional_string(viewer.avatar_url, "avatar_url");
}

void write_element(JsonText& json, const GiftEntry& gift) {
  row_head(json, gift);
  json.key("gift_id");
  json.string(gift.gift_id, "gift_id");
  json.key("gift_name");
  json.string(gift.gift_name, "gift_name");
  json.key("gift_image_url");
  json.optional_string(gift.gift_image_url, "gift_image_url");
  json.key("count");
  json.number(gift.count);
  json.key("diamonds_unit");
  json.number(gift.diamonds_unit);
  json.key("diamonds_total");
  json.number(gift.diamonds_total);
  json.key("streak_id");
  json.optional_string(gift.streak_id, "streak_id");
}

void write_element(JsonText& json, const CommentEntry& comment) {
  row_head(json, comment);
  json.key("text");
  json.string(comment.text, "text");
}

void write_element(JsonText& json, const InteractionEntry& interaction) {
  row_head(json, interaction);
  json.key("type");
  json.string(interaction.type, "type");
  json.key("sub_months");
  json.optional_number(interaction.sub_months);
}

void write_element(JsonText& json, const MinuteEntry& minute) {
  json.key("minute_ts", true);
  json.string(minute.minute_ts, "minute_ts");
  json.key("viewers");
  json.optional_number(minute.viewers);
  json.key("likes");
  json.number(minute.likes);
  json.key("joins");
  json.number(minute.joins);
  json.key("comments");
  json.number(minute.comments);
  json.key("gifts");
  json.number(minute.gifts);
  json.key("diamonds");
  json.number(minute.diamonds);
}

template <class Element>
void write_array(JsonText& json, std::string_view name, const std::vector<Element>& elements) {
  json.key(name);
  json.raw('[');
  // The comma goes before each element except the first, so an empty list gives [] and no comma
  // trails.
  bool first = true;
  for (const Element& element : elements) {
    if (!first) json.raw(',');
    first = false;
    json.raw('{');
    write_element(json, element);
    json.raw('}');
  }
  json.raw(']');
}

}  // namespace

std::expected<std::string, Error> document_json(const BatchDocument& document) {
  JsonText json;
  json.raw('{');
  json.key("schema_version", true);
  json.string(document.schema_version, "schema_version");
  json.key("batch_id");
  json.uuid(document.batch_id);
  json.key("created_at");
  json.string(document.created_at, "created_at");
  json.key("agent_version");
  json.string(document.agent_version, "agent_version");
  json.key("final");
  json.boolean(document.final);
  json.key("live");
  write_live(json, document.live);
  write_array(json, "game_sessions", document.game_sessions);
  write_array(json, "viewers", document.viewers);
  write_array(json, "gifts", document.gifts);
  write_array(json, "comments", document.comments);
  write_array(json, "interactions", document.interactions);
  write_array(json, "minutes", document.minutes);
  json.raw('}');
  // The one place where a failure from any nested text surfaces.
  return std::move(json).finish();
}

}  // namespace qv::ingest_core

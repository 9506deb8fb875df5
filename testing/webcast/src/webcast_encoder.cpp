// qv/testing/webcast_encoder.cpp - wire-format writing of the webcast messages, and gzip.
#include "qv/testing/webcast_encoder.hpp"

#include <stdexcept>

#include <zlib.h>

namespace qv::testing::webcast {

ProtoWriter& ProtoWriter::raw_varint(std::uint64_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<char>(value));
  return *this;
}

ProtoWriter& ProtoWriter::key(std::uint32_t field, std::uint8_t wire_type) {
  return raw_varint((static_cast<std::uint64_t>(field) << 3) | wire_type);
}

ProtoWriter& ProtoWriter::varint(std::uint32_t field, std::uint64_t value) { return key(field, 0).raw_varint(value); }

ProtoWriter& ProtoWriter::bytes(std::uint32_t field, std::string_view value) {
  key(field, 2).raw_varint(value.size());
  out_.append(value);
  return *this;
}

ProtoWriter& ProtoWriter::fixed32(std::uint32_t field, std::uint32_t value) {
  key(field, 5);
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return *this;
}

ProtoWriter& ProtoWriter::fixed64(std::uint32_t field, std::uint64_t value) {
  key(field, 1);
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return *this;
}

ProtoWriter& ProtoWriter::raw(std::string_view value) {
  out_.append(value);
  return *this;
}

namespace {

void image(ProtoWriter& w, std::uint32_t field, const std::vector<std::string>& urls) {
  if (urls.empty()) return;
  ProtoWriter model;
  for (const std::string& url : urls) model.bytes(1, url);
  w.bytes(field, model.str());
}

void text_field(ProtoWriter& w, std::uint32_t field, std::string_view value) {
  if (!value.empty()) w.bytes(field, value);
}

void number(ProtoWriter& w, std::uint32_t field, std::int64_t value) {
  if (value != 0) w.int64(field, value);
}

void optional_user(ProtoWriter& w, std::uint32_t field, const std::optional<UserFields>& fields) {
  if (fields) w.bytes(field, user(*fields));
}

std::string user_action(const UserActionFields& fields, std::uint32_t value_field) {
  ProtoWriter w;
  w.bytes(1, common(fields.base));
  optional_user(w, 2, fields.user);
  number(w, value_field, fields.value);
  return w.str();
}

}  // namespace

std::string common(const CommonFields& fields) {
  ProtoWriter w;
  number(w, 2, fields.message_id);
  number(w, 3, fields.room_id);
  if (!fields.display_key.empty()) w.bytes(8, ProtoWriter().bytes(1, fields.display_key).str());
  return w.str();
}

std::string user(const UserFields& fields) {
  ProtoWriter w;
  number(w, 1, fields.id);
  text_field(w, 3, fields.nickname);
  image(w, 9, fields.thumb);
  image(w, 10, fields.medium);
  image(w, 11, fields.large);
  if (fields.follow_status) w.bytes(22, ProtoWriter().int64(3, *fields.follow_status).str());
  if (fields.fans_club_level) {
    w.bytes(24, ProtoWriter().bytes(1, ProtoWriter().int32(2, *fields.fans_club_level).str()).str());
  }
  if (fields.is_admin) w.bytes(32, ProtoWriter().varint(2, 1).str());
  text_field(w, 38, fields.username);
  if (fields.is_subscribed || fields.is_subscribed_to_anchor) {
    ProtoWriter info;
    if (fields.is_subscribed) info.varint(2, 1);
    if (fields.is_subscribed_to_anchor) info.varint(7, 1);
    w.bytes(63, info.str());
  }
  for (const BadgeFields& badge : fields.badges) {
    ProtoWriter b;
    b.int32(3, badge.scene);
    if (badge.level) b.bytes(12, ProtoWriter().bytes(5, *badge.level).str());
    w.bytes(64, b.str());
  }
  if (fields.fans_level) w.bytes(66, ProtoWriter().int64(2, *fields.fans_level).str());
  return w.str();
}

std::string gift_message(const GiftMessageFields& fields) {
  ProtoWriter w;
  w.bytes(1, common(fields.base));
  number(w, 2, fields.gift_id);
  number(w, 5, fields.repeat_count);
  optional_user(w, 7, fields.user);
  number(w, 9, fields.repeat_end);
  number(w, 11, fields.group_id);
  if (fields.gift) {
    ProtoWriter g;
    image(g, 1, fields.gift->image);
    number(g, 5, fields.gift->id);
    number(g, 11, fields.gift->type);
    number(g, 12, fields.gift->diamond_count);
    text_field(g, 16, fields.gift->name);
    image(g, 21, fields.gift->icon);
    w.bytes(15, g.str());
  }
  return w.str();
}

std::string chat_message(const ChatFields& fields) {
  ProtoWriter w;
  w.bytes(1, common(fields.base));
  optional_user(w, 2, fields.user);
  text_field(w, 3, fields.content);
  return w.str();
}

std::string like_message(const LikeFields& fields) {
  ProtoWriter w;
  w.bytes(1, common(fields.base));
  number(w, 2, fields.count);
  number(w, 3, fields.total);
  optional_user(w, 5, fields.user);
  return w.str();
}

std::string member_message(const UserActionFields& fields) { return user_action(fields, 10); }
std::string social_message(const UserActionFields& fields) { return user_action(fields, 4); }
std::string sub_notify_message(const UserActionFields& fields) { return user_action(fields, 4); }

std::string viewers_message(const ViewersFields& fields) {
  ProtoWriter w;
  w.bytes(1, common(fields.base));
  number(w, 3, fields.total);
  number(w, 7, fields.total_user);
  return w.str();
}

std::string control_message(const ControlFields& fields) {
  ProtoWriter w;
  w.bytes(1, common(fields.base));
  number(w, 2, fields.action);
  return w.str();
}

std::string batch(const std::vector<BatchMessage>& messages, bool is_first) {
  ProtoWriter w;
  for (const BatchMessage& message : messages) {
    ProtoWriter m;
    m.bytes(1, message.method).bytes(2, message.payload);
    if (message.is_history) m.varint(6, 1);
    w.bytes(1, m.str());
  }
  if (is_first) w.varint(11, 1);
  return w.str();
}

std::string push_frame(std::string_view payload, std::string_view payload_type, std::string_view payload_encoding) {
  ProtoWriter w;
  w.varint(1, 1).varint(2, 2).bytes(6, payload_encoding).bytes(7, payload_type).bytes(8, payload);
  return w.str();
}

std::string gzip(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  // zlib's input pointer is not const; deflate only reads it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string msg_frame(const std::vector<BatchMessage>& messages, bool compress) {
  const std::string payload = batch(messages);
  return compress ? push_frame(gzip(payload)) : push_frame(payload, "msg", "none");
}

}  // namespace qv::testing::webcast

// qv/tiktok_decoder/wire_reader.cpp - the wire format's primitives and the reader's error texts.
#include "qv/tiktok_decoder/wire_reader.hpp"

#include <string>

#include <fmt/format.h>

namespace qv::tiktok_decoder::wire {
namespace {

Error protobuf_error(std::string detail) { return Error{Code::InvalidProtobuf, std::move(detail)}; }

}  // namespace

Error wrong_wire_type(std::uint32_t number, WireType got, WireType wanted) {
  return protobuf_error(fmt::format("el campo {} llegó con el tipo de cable {} en lugar de {}", number,
                                    static_cast<int>(got), static_cast<int>(wanted)));
}

Error invalid_utf8(std::uint32_t number) { return protobuf_error(fmt::format("el campo {} no es UTF-8 válido", number)); }

Error nested_too_deep() { return protobuf_error("anidamiento demasiado profundo"); }

std::expected<void, Error> Cursor::advance(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(end_ - pos_)) return std::unexpected(protobuf_error("datos truncados"));
  pos_ += bytes;
  return {};
}

std::expected<std::uint64_t, Error> Cursor::read_varint() {
  std::uint64_t value = 0;
  for (int index = 0; index < 10; ++index) {
    if (pos_ == end_) return std::unexpected(protobuf_error("varint truncado"));
    const std::uint8_t byte = *pos_++;
    if (index == 9 && byte > 1) return std::unexpected(protobuf_error("varint demasiado largo"));
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
    if ((byte & 0x80) == 0) return value;
  }
  return std::unexpected(protobuf_error("varint demasiado largo"));
}

std::expected<Key, Error> Cursor::read_key() {
  auto raw = read_varint();
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (*raw > 0xFFFFFFFFULL) return std::unexpected(protobuf_error("clave de más de 32 bits"));
  const auto type = static_cast<std::uint8_t>(*raw & 0x7);
  const auto number = static_cast<std::uint32_t>(*raw >> 3);
  if (number == 0) return std::unexpected(protobuf_error("campo número 0"));
  if (type > 5) return std::unexpected(protobuf_error(fmt::format("tipo de cable {} no válido", static_cast<int>(type))));
  return Key{number, static_cast<WireType>(type)};
}

std::expected<ByteView, Error> Cursor::read_length_delimited() {
  auto length = read_varint();
  if (!length) return std::unexpected(std::move(length.error()));
  if (*length > static_cast<std::uint64_t>(end_ - pos_)) {
    return std::unexpected(protobuf_error("longitud más allá del final de los datos"));
  }
  const ByteView bytes(pos_, static_cast<std::size_t>(*length));
  pos_ += *length;
  return bytes;
}

std::expected<void, Error> Cursor::skip(Key key, int depth_budget) {
  switch (key.type) {
    case WireType::Varint: {
      auto value = varint();
      if (!value) return std::unexpected(std::move(value.error()));
      return {};
    }
    case WireType::Fixed64:
      return advance(8);
    case WireType::Fixed32:
      return advance(4);
    case WireType::Len: {
      auto bytes = length_delimited();
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      return {};
    }
    case WireType::StartGroup: {
      if (depth_budget <= 0) return std::unexpected(nested_too_deep());
      for (;;) {
        if (at_end()) return std::unexpected(protobuf_error(fmt::format("grupo {} sin cerrar", key.number)));
        auto inner = this->key();
        if (!inner) return std::unexpected(std::move(inner.error()));
        if (inner->type == WireType::EndGroup) {
          if (inner->number != key.number) {
            return std::unexpected(
                protobuf_error(fmt::format("fin del grupo {} dentro del grupo {}", inner->number, key.number)));
          }
          return {};
        }
        auto skipped = skip(*inner, depth_budget - 1);
        if (!skipped) return skipped;
      }
    }
    case WireType::EndGroup:
      return std::unexpected(protobuf_error(fmt::format("fin del grupo {} sin grupo abierto", key.number)));
  }
  return std::unexpected(protobuf_error("tipo de cable no válido"));
}

}  // namespace qv::tiktok_decoder::wire

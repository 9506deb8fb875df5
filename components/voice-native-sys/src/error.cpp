// qv/voice_native_sys/error.cpp - code names and display texts of the native layer's errors.
#include "qv/voice_native_sys/error.hpp"

namespace qv::voice_native_sys {

// Turns the native layer's error codes into three kinds of text: a fixed identifier, a Spanish
// sentence for display, and a one-line string that joins the identifier with the error's detail.
// The identifiers fall into two families by prefix, one for reading the model file and one for the
// engine. Both lookups return views of string literals, so the results stay valid for the whole
// program and need no freeing.
std::string_view code_name(Code code) {
  switch (code) {
    case Code::Io: return "QVT_GGUF_IO";
    case Code::Truncated: return "QVT_GGUF_TRUNCATED";
    case Code::BadMagic: return "QVT_GGUF_BAD_MAGIC";
    case Code::BadVersion: return "QVT_GGUF_BAD_VERSION";
    case Code::BadValueType: return "QVT_GGUF_BAD_VALUE_TYPE";
    case Code::NestedArray: return "QVT_GGUF_NESTED_ARRAY";
    case Code::DuplicateKey: return "QVT_GGUF_DUPLICATE_KEY";
    case Code::BadAlignment: return "QVT_GGUF_BAD_ALIGNMENT";
    case Code::BadDims: return "QVT_GGUF_BAD_DIMS";
    case Code::ShapeOverflow: return "QVT_GGUF_SHAPE_OVERFLOW";
    case Code::BadShape: return "QVT_GGUF_BAD_SHAPE";
    case Code::UnknownType: return "QVT_GGUF_UNKNOWN_TYPE";
    case Code::DuplicateTensor: return "QVT_GGUF_DUPLICATE_TENSOR";
    case Code::Misaligned: return "QVT_GGUF_MISALIGNED";
    case Code::TensorOutOfBounds: return "QVT_GGUF_TENSOR_OUT_OF_BOUNDS";
    case Code::MissingKey: return "QVT_GGUF_MISSING_KEY";
    case Code::TypeMismatch: return "QVT_GGUF_TYPE_MISMATCH";
    case Code::EngineInit: return "QVT_ENGINE_INIT";
    case Code::EngineInvalidArgument: return "QVT_ENGINE_INVALID_ARGUMENT";
    case Code::EngineCompute: return "QVT_ENGINE_COMPUTE";
    case Code::EngineNoMemory: return "QVT_ENGINE_NO_MEMORY";
    case Code::EngineCancelled: return "QVT_ENGINE_CANCELLED";
  }
  // Reached only by a value outside the cases above, such as an integer cast to Code. Keeping it
  // after the switch instead of in a default lets a compiler warn about a Code left without a
  // name.
  return "QVT_UNKNOWN";
}

// The sentence depends on the code alone; the error's detail and subject are not part of it. A new
// Code needs an entry here as well as in code_name(), or it shows the generic text at the end.
std::string_view display_text(Code code) {
  switch (code) {
    case Code::Io: return "No se pudo abrir o leer el archivo del modelo.";
    case Code::Truncated: return "El archivo del modelo está incompleto o dañado.";
    case Code::BadMagic: return "El archivo no es un modelo GGUF.";
    case Code::BadVersion: return "Esta versión del formato GGUF no es compatible.";
    case Code::BadValueType: return "El archivo del modelo contiene un valor de tipo desconocido.";
    case Code::NestedArray:
      return "El archivo del modelo contiene listas anidadas, que no se admiten.";
    case Code::DuplicateKey: return "El archivo del modelo repite una clave.";
    case Code::BadAlignment: return "El archivo del modelo declara una alineación no válida.";
    case Code::BadDims: return "Un tensor del modelo tiene un número de dimensiones no válido.";
    case Code::ShapeOverflow: return "Un tensor del modelo declara un tamaño imposible.";
    case Code::BadShape: return "La forma de un tensor del modelo no encaja con su tipo numérico.";
    case Code::UnknownType: return "Un tensor del modelo usa un tipo numérico no compatible.";
    case Code::DuplicateTensor: return "El archivo del modelo repite un tensor.";
    case Code::Misaligned: return "Un tensor del modelo no está alineado correctamente.";
    // The one text that also tells the user what to do: download the file again and check its
    // size.
    case Code::TensorOutOfBounds:
      return "El archivo del modelo está truncado: vuelva a descargarlo y compruebe su tamaño.";
    case Code::MissingKey: return "Al archivo del modelo le falta un dato necesario.";
    case Code::TypeMismatch: return "Un dato del archivo del modelo tiene un tipo inesperado.";
    case Code::EngineInit: return "No se pudo cargar el modelo de voz.";
    case Code::EngineInvalidArgument: return "El motor de voz recibió datos no válidos.";
    case Code::EngineCompute: return "El motor de voz no pudo completar el cálculo.";
    case Code::EngineNoMemory: return "No hay memoria suficiente para el motor de voz.";
    case Code::EngineCancelled: return "La síntesis de voz se canceló.";
  }
  return "Error desconocido.";
}

// Joins code and detail, so Io with detail "x.bin" gives "QVT_GGUF_IO: x.bin". The subject is left
// out, so a caller that wants it must read it from the Error.
std::string to_string(const Error& error) {
  std::string out(code_name(error.code));
  // An empty detail leaves the bare code name, without a dangling colon.
  if (!error.detail.empty()) {
    out += ": ";
    out += error.detail;
  }
  return out;
}

}  // namespace qv::voice_native_sys

#include "Sablekit/protocol/JsonCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace Sablekit::JsonCodec {

namespace {

// 2^53: every integer below it in magnitude is exactly a double, and no text
// naming another number rounds to one of them as an integer.
constexpr double exactFloatIntegerLimit = 9007199254740992.0;

std::string_view typeName(const Value& value) {
  if (value.is_number_integer()) {
    return "an integer";
  }
  if (value.is_number_float()) {
    return "a number";
  }
  switch (value.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return "a boolean";
    case Value::value_t::string:
      return "a string";
    case Value::value_t::array:
      return "an array";
    case Value::value_t::object:
      return "an object";
    default:
      return "a value";
  }
}

[[noreturn]] void wrongType(const std::string& path, std::string_view expected, const Value& found) {
  throw DecodingError(path + ": expected " + std::string(expected) + ", found " + std::string(typeName(found)));
}

std::int64_t asInt64(const Value& value, const std::string& path) {
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX)) {
      throw DecodingError(path + ": integer out of the 64-bit range");
    }
    return static_cast<std::int64_t>(unsignedValue);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    // 5.0 and 5e0 are the integer 5; 5.5 is not an integer.
    const double number = value.get<double>();
    if (number != std::trunc(number)) {
      throw DecodingError(path + ": expected an integer, found a number with a fractional part");
    }
    // From 2^53 on a number written with a fraction or an exponent may already
    // have been rounded to a neighbouring integer (-9223372036854775809 and
    // 9007199254740993.0 both parse to other values); refusing it is better
    // than echoing an id the parent never sent.
    if (!(std::fabs(number) < exactFloatIntegerLimit)) {
      throw DecodingError(path + ": integer out of range for a number written with a fraction or exponent");
    }
    return static_cast<std::int64_t>(number);
  }
  wrongType(path, "an integer", value);
}

// True when `text`, a number in JSON syntax, names an integer exactly:
// "5", "5.0", "5e3" and "0.0e-9" do, "5.5", "1e-400" and "5.0000000000000001"
// do not. Huge exponents saturate; they only have to keep their sign.
bool namesAnInteger(std::string_view text) {
  std::size_t position = text.starts_with('-') ? 1 : 0;
  const auto isDigit = [&] { return position < text.size() && text[position] >= '0' && text[position] <= '9'; };
  std::string digits;
  long long fractionDigits = 0;
  while (isDigit()) {
    digits.push_back(text[position++]);
  }
  if (position < text.size() && text[position] == '.') {
    ++position;
    for (; isDigit(); ++fractionDigits) {
      digits.push_back(text[position++]);
    }
  }
  long long exponent = 0;
  if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
    ++position;
    const bool negative = position < text.size() && text[position] == '-';
    if (position < text.size() && (text[position] == '-' || text[position] == '+')) {
      ++position;
    }
    for (; isDigit(); ++position) {
      exponent = std::min(exponent * 10 + (text[position] - '0'), 1'000'000'000'000LL);
    }
    exponent = negative ? -exponent : exponent;
  }
  const std::size_t lastNonZero = digits.find_last_not_of('0');
  if (lastNonZero == std::string::npos) {
    return true;  // zero, however written
  }
  const auto trailingZeros = static_cast<long long>(digits.size() - 1 - lastNonZero);
  return exponent - fractionDigits + trailingZeros >= 0;
}

// The library's document builder, except for a number whose text is not an
// integer but whose double has rounded onto one (1e-400 underflows to 0,
// 5.0000000000000001 rounds to 5): it is kept one step further from zero, so
// an integer reader refuses it as the parent wrote it, while a reader of
// doubles is still within two units in the last place.
class ExactIntegerDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Value> {
 public:
  using json_sax_dom_parser::json_sax_dom_parser;

  bool number_float(double value, const std::string& text) {
    if (value == std::trunc(value) && !namesAnInteger(text)) {
      const double awayFromZero = text.starts_with('-') ? -HUGE_VAL : HUGE_VAL;
      value = std::nextafter(value, awayFromZero);
    }
    return json_sax_dom_parser::number_float(value, text);
  }
};

}  // namespace

Value number(double value) {
  if (!std::isfinite(value)) {
    throw EncodingError("a number is not finite");
  }
  return Value(value);
}

Value number(float value) {
  if (!std::isfinite(value)) {
    throw EncodingError("a number is not finite");
  }
  // The float's shortest decimal form read back as a double is a double whose
  // own shortest form is the same digits, which is what the serializer writes.
  char digits[32];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  *end = '\0';
  return Value(std::strtod(digits, nullptr));
}

std::string serialize(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

Value parse(std::string_view text) {
  // The parser stops at a NUL byte as at the end of the text, which would let
  // '{...}' followed by NUL and anything at all through. JSON text never holds
  // a raw NUL, so it is refused wherever it is.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    throw DecodingError("a NUL byte at offset " + std::to_string(nul) + " is not allowed in JSON text");
  }
  try {
    Value document;
    ExactIntegerDocumentBuilder builder(document);
    Value::sax_parse(text, &builder);
    return document;
  } catch (const Value::exception& error) {
    throw DecodingError(error.what());
  }
}

ObjectReader::ObjectReader(const Value& value, std::string path) : object_(value), path_(std::move(path)) {
  if (!object_.is_object()) {
    wrongType(path_.empty() ? "the request" : path_, "an object", value);
  }
}

std::string ObjectReader::pathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const Value* ObjectReader::member(std::string_view key) const {
  const auto found = object_.find(key);
  if (found == object_.end() || found->is_null()) {
    return nullptr;
  }
  return &*found;
}

void ObjectReader::missing(std::string_view key) const {
  throw DecodingError(pathOf(key) + ": required member is missing");
}

std::int64_t ObjectReader::requiredInt64(std::string_view key) const {
  const Value* value = member(key);
  if (value == nullptr) {
    missing(key);
  }
  return asInt64(*value, pathOf(key));
}

std::string ObjectReader::requiredString(std::string_view key) const {
  const Value* value = member(key);
  if (value == nullptr) {
    missing(key);
  }
  if (!value->is_string()) {
    wrongType(pathOf(key), "a string", *value);
  }
  return value->get<std::string>();
}

bool ObjectReader::requiredBool(std::string_view key) const {
  const auto flag = optionalBool(key);
  if (!flag) {
    missing(key);
  }
  return *flag;
}

std::optional<std::int64_t> ObjectReader::optionalInt64(std::string_view key) const {
  const Value* value = member(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  return asInt64(*value, pathOf(key));
}

std::optional<bool> ObjectReader::optionalBool(std::string_view key) const {
  const Value* value = member(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (!value->is_boolean()) {
    wrongType(pathOf(key), "a boolean", *value);
  }
  return value->get<bool>();
}

std::optional<std::string> ObjectReader::optionalString(std::string_view key) const {
  const Value* value = member(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    wrongType(pathOf(key), "a string", *value);
  }
  return value->get<std::string>();
}

std::optional<std::vector<std::string>> ObjectReader::optionalStringArray(std::string_view key) const {
  const Value* value = member(key);
  if (value == nullptr) {
    return std::nullopt;
  }
  if (!value->is_array()) {
    wrongType(pathOf(key), "an array of strings", *value);
  }
  std::vector<std::string> strings;
  strings.reserve(value->size());
  for (std::size_t index = 0; index < value->size(); ++index) {
    const Value& element = (*value)[index];
    if (!element.is_string()) {
      wrongType(pathOf(key) + "[" + std::to_string(index) + "]", "a string", element);
    }
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

const Value* ObjectReader::optionalMember(std::string_view key) const {
  return member(key);
}

}  // namespace Sablekit::JsonCodec

/*
 * Tests for JsonCodec. Serialization must give exact canonical text: keys sorted by code point at
 * every level, only the escapes JSON requires, invalid UTF-8 replaced, and numbers in their
 * shortest form that reads back to the same value. number() refuses non-finite input. ObjectReader
 * reads one field at a time from a parsed object, checks its type strictly, treats null as absent
 * and puts the path of a bad field in its DecodingError. Most cases either compare serialize()
 * output with a literal or send a value through serialize() and parse() and compare the result.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Sablekit/protocol/JsonCodec.h"

namespace Sablekit {
namespace {

using JsonCodec::Value;

TEST(JsonCodec, SortsKeysByCodePointAtEveryLevel) {
  Value inner = Value::object();
  inner["b"] = 1;
  inner["B"] = 2;
  inner["a"] = 3;
  Value outer = Value::object();
  outer["z"] = inner;
  outer["Z"] = Value::array({inner});
  outer["m"] = true;
  // Sorting is by code point, so upper case comes before lower case ('B' is 0x42 and 'a' is 0x61).
  // At the top level this gives "Z", then "m", then "z". The object nested in the array is sorted
  // as well.
  EXPECT_EQ(JsonCodec::serialize(outer), R"({"Z":[{"B":2,"a":3,"b":1}],"m":true,"z":{"B":2,"a":3,"b":1}})");
}

TEST(JsonCodec, WritesSlashesPlainAndNonAsciiAsUtf8) {
  Value value = Value::object();
  value["url"] = "https://example.com/a/b";
  value["text"] = "caf\u00E9 \u2603 \"quoted\" \\ \n\t\x01";
  EXPECT_EQ(JsonCodec::serialize(value),
            "{\"text\":\"caf\u00E9 \u2603 \\\"quoted\\\" \\\\ \\n\\t\\u0001\",\"url\":\"https://example.com/a/b\"}");
}

TEST(JsonCodec, ReplacesInvalidUtf8RatherThanFailing) {
  // \xC3 starts a two-byte sequence, but a space follows it instead of a continuation byte. The
  // whole bad sequence becomes U+FFFD, which is EF BF BD in UTF-8, and serialization does not
  // throw.
  const Value value = std::string("bad \xC3 byte");
  EXPECT_EQ(JsonCodec::serialize(value), "\"bad \xEF\xBF\xBD byte\"");
}

TEST(JsonCodec, RefusesNonFiniteNumbers) {
  const double doubles[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
  for (const double value : doubles) {
    EXPECT_THROW(JsonCodec::number(value), JsonCodec::EncodingError);
    // The float overload is checked too: NaN and the infinities stay non-finite when cast to
    // float.
    EXPECT_THROW(JsonCodec::number(static_cast<float>(value)), JsonCodec::EncodingError);
  }
}

TEST(JsonCodec, WritesFloatsInTheirShortestRoundTripForm) {
  struct Case {
    float value;
    const char* expected;
  };
  // These are floats, so the shortest form is taken at float precision. 0.1f must come out as
  // "0.1" and not as the longer decimal of its double value. 16777216 is 2^24 and keeps a ".0".
  // 1e-45f rounds to the smallest float denormal, and "1e-45" is still enough to read it back.
  const Case cases[] = {{0.1f, "0.1"},
                        {0.3f, "0.3"},
                        {1.5f, "1.5"},
                        {-2.75f, "-2.75"},
                        {16777216.0f, "16777216.0"},
                        {3.4028235e38f, "3.4028235e+38"},
                        {1e-45f, "1e-45"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(JsonCodec::serialize(JsonCodec::number(c.value)), c.expected);
    // parse() yields a double, so the value is cast back to float before it is compared exactly
    // with the input.
    EXPECT_EQ(static_cast<float>(JsonCodec::parse(JsonCodec::serialize(JsonCodec::number(c.value))).get<double>()),
              c.value);
  }
}

TEST(JsonCodec, WritesDoublesThatReadBackExactly) {
  // The extremes 1e300 and 5e-324 (the smallest positive double denormal) must also round-trip bit
  // for bit.
  for (const double value : {0.1, 1.0 / 3.0, -1234.5, 1e300, 5e-324}) {
    EXPECT_EQ(JsonCodec::parse(JsonCodec::serialize(JsonCodec::number(value))).get<double>(), value);
  }
}

TEST(JsonCodecObjectReader, ReadsIntegersStrictly) {
  struct Case {
    const char* json;
    std::optional<std::int64_t> expected;  // absent: decoding fails
  };
  // Plain digits are accepted across the whole int64 range: 9223372036854775808 is INT64_MAX + 1
  // and is refused. A number written with a fraction or exponent is accepted only if its decimal
  // value is exactly an integer and its magnitude is below 2^53 = 9007199254740992. So -1e15
  // passes, while 1e18 and 9007199254740993.0 fail. Strings, booleans and arrays fail whatever
  // they contain.
  const Case cases[] = {
      {R"({"n":5})", 5},
      {R"({"n":-5})", -5},
      {R"({"n":5.0})", 5},
      {R"({"n":5e2})", 500},
      {R"({"n":9223372036854775807})", INT64_MAX},
      {R"({"n":-9223372036854775808})", INT64_MIN},
      {R"({"n":5.5})", std::nullopt},
      {R"({"n":9223372036854775808})", std::nullopt},
      {R"({"n":1e19})", std::nullopt},
      {R"({"n":-1e19})", std::nullopt},
      {R"({"n":9007199254740991.0})", 9007199254740991},
      {R"({"n":-1e15})", -1000000000000000},
      // Written with a fraction or exponent and at least 2^53: possibly rounded already.
      {R"({"n":9007199254740993.0})", std::nullopt},
      {R"({"n":1e18})", std::nullopt},
      {R"({"n":-9223372036854775809})", std::nullopt},
      // Not integers, although their doubles round onto one.
      {R"({"n":1e-400})", std::nullopt},
      {R"({"n":-1e-400})", std::nullopt},
      {R"({"n":5.0000000000000001})", std::nullopt},
      {R"({"n":12345678.9999999999})", std::nullopt},
      // Integers however written.
      {R"({"n":0.0e-9})", 0},
      {R"({"n":-0.0})", 0},
      {R"({"n":1.5e1})", 15},
      {R"({"n":1500e-2})", 15},
      {R"({"n":"5"})", std::nullopt},
      {R"({"n":true})", std::nullopt},
      {R"({"n":[5]})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const Value value = JsonCodec::parse(c.json);
    // The empty path means an error message would carry no prefix.
    const JsonCodec::ObjectReader reader(value, "");
    if (c.expected) {
      EXPECT_EQ(reader.requiredInt64("n"), *c.expected);
    } else {
      EXPECT_THROW(reader.requiredInt64("n"), JsonCodec::DecodingError);
    }
  }
}

TEST(JsonCodecObjectReader, TreatsNullAsAbsentAndNamesThePathOfAFault) {
  const Value value = JsonCodec::parse(R"({"a":null,"list":["x",2],"flag":"yes"})");
  const JsonCodec::ObjectReader reader(value, "params");
  EXPECT_FALSE(reader.optionalBool("a").has_value());
  EXPECT_FALSE(reader.optionalString("missing").has_value());
  // Null counts as absent, so a required read of "a" fails even though the key exists.
  EXPECT_THROW(reader.requiredString("a"), JsonCodec::DecodingError);
  try {
    (void)reader.optionalStringArray("list");
    FAIL() << "a number inside an array of strings must fail";
  } catch (const JsonCodec::DecodingError& error) {
    // The message is built from the reader's path "params", then the field name, then the index
    // [1] of the offending element.
    EXPECT_STREQ(error.what(), "params.list[1]: expected a string, found an integer");
  }
  try {
    (void)reader.optionalBool("flag");
    FAIL() << "a string where a boolean belongs must fail";
  } catch (const JsonCodec::DecodingError& error) {
    EXPECT_STREQ(error.what(), "params.flag: expected a boolean, found a string");
  }
}

TEST(JsonCodecObjectReader, RefusesNonObjects) {
  for (const char* text : {"[]", "1", "\"x\"", "null"}) {
    SCOPED_TRACE(text);
    const Value value = JsonCodec::parse(text);
    // The constructor itself throws for an array, a number, a string and null. Only an object can
    // be read.
    EXPECT_THROW(JsonCodec::ObjectReader(value, ""), JsonCodec::DecodingError);
  }
}

}  // namespace
}  // namespace Sablekit

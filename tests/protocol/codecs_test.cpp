/*
 * Unit tests for the protocol codecs: the three-byte station real (Float24) in both directions,
 * IEEE single patterns turned into text and values, bit and byte helpers, and number, hex and
 * display text formatting. Each test calls a codec function directly with fixed inputs and
 * compares the result with a literal, so the tables also fix how the codecs round, truncate and
 * saturate, and what they return on failure. Table-driven checks stream the input, or print a case
 * name through PrintTo, so a failing row can be identified.
 */
#include "protocol/codecs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace qz {
namespace {

// Narrows each int to char, so values 0x80..0xFF become the matching raw byte without escape
// sequences in a string literal.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Pairs a byte pattern with its double; the same struct serves the decode and the encode tables,
// so a row in the encode table must be exactly what encoding produces.
struct Float24Case {
  Float24 bytes;
  double value;
};

TEST(Float24, DecodesTheStationForms) {
  const std::vector<Float24Case> cases = {
      {{0x00, 0x00, 0x00}, 0.0},
      {{0x40, 0x00, 0x00}, 1.0},
      {{0xC0, 0x00, 0x00}, -1.0},
      {{0x41, 0x00, 0x00}, 2.0},
      {{0x3F, 0x00, 0x00}, 0.5},
      {{0x41, 0x80, 0x00}, 3.0},
      {{0x47, 0xFE, 0x00}, 255.0},
      {{0x80, 0x00, 0x00}, -std::ldexp(1.0, -64)},  // only all-zero is zero
      {{0x3F, 0xFF, 0xFF}, (1.0 + 65535.0 / 65536.0) / 2.0},
  };
  // Each row goes through both the three-byte overload and the byte-string overload built by
  // Float24Bytes, so the two entry points must agree exactly.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeFloat24(c.bytes[0], c.bytes[1], c.bytes[2]), c.value) << c.value;
    EXPECT_EQ(DecodeFloat24(Float24Bytes(c.bytes)), c.value);
  }
  // The last table row is written as an exact binary sum; this pins that sum to its decimal value,
  // just below 1.
  EXPECT_NEAR(DecodeFloat24(0x3F, 0xFF, 0xFF), 0.99999237, 1e-8);
}

// The byte-string overload reads only the first three bytes: a fourth byte (0x55) is ignored, a
// two-byte text is read as if a 0x00 followed, and an empty text is read as all zero, which is
// 0.0.
TEST(Float24, TextOfOtherLengthsIsCutOrPaddedWithZero) {
  EXPECT_EQ(DecodeFloat24(Bytes({0x41, 0x80, 0x00, 0x55})), 3.0);
  EXPECT_EQ(DecodeFloat24(Bytes({0x41, 0x80})), 3.0);
  EXPECT_EQ(DecodeFloat24(""), 0.0);
}

// Values with no exact form, such as 0.1 and 255.0's neighbours, must give exactly the listed
// bytes; the fraction is cut, not rounded.
TEST(Float24, EncodesWithTruncatedFraction) {
  const std::vector<Float24Case> cases = {
      {{0x00, 0x00, 0x00}, 0.0},    {{0x40, 0x00, 0x00}, 1.0},   {{0xC0, 0x00, 0x00}, -1.0},
      {{0x3C, 0x99, 0x99}, 0.1},    {{0xC1, 0x40, 0x00}, -2.5},  {{0x47, 0xFE, 0x00}, 255.0},
      {{0x3F, 0x00, 0x00}, 0.5},    {{0x41, 0x80, 0x00}, 3.0},   {{0xBF, 0x80, 0x00}, -0.75},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeFloat24(c.value), c.bytes) << c.value;
}

// The inputs span large and tiny magnitudes of both signs; after a round trip the result may not
// exceed the input's magnitude and must lie within |x|/65536 of it, so the error is at most one
// fraction step relative to the value.
TEST(Float24, RoundTripsWithinTheFractionStep) {
  for (double x : {123.456, -0.001234, 6.2271, 65000.0, -1.0e9, 3.0e-10}) {
    const Float24 f = EncodeFloat24(x);
    const double back = DecodeFloat24(f[0], f[1], f[2]);
    EXPECT_LE(std::fabs(back), std::fabs(x)) << x;  // truncation never grows
    EXPECT_NEAR(back, x, std::fabs(x) / 65536.0) << x;
  }
}

// Too-large magnitudes give the largest pattern of the same sign, infinity is treated like a huge
// positive value, and NaN gives the all-zero pattern, which decodes to 0.0.
TEST(Float24, OutOfRangeMagnitudesSaturateInsteadOfFlippingTheSign) {
  EXPECT_EQ(EncodeFloat24(1.0e30), (Float24{0x7F, 0xFF, 0xFF}));
  EXPECT_EQ(EncodeFloat24(-1.0e30), (Float24{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(EncodeFloat24(INFINITY), (Float24{0x7F, 0xFF, 0xFF}));
  EXPECT_EQ(EncodeFloat24(NAN), (Float24{0x00, 0x00, 0x00}));
  // Below 2^-63 the smallest exponent is used with an empty fraction.
  EXPECT_EQ(EncodeFloat24(1.0e-30), (Float24{0x01, 0x00, 0x00}));
}

TEST(IeeeSingle, TextsOfSpecialPatterns) {
  EXPECT_EQ(SingleToText(0x3FC00000u), " 1.50000000000000E+0000");
  EXPECT_EQ(SingleToText(0xBFC00000u), "-1.50000000000000E+0000");
  EXPECT_EQ(SingleToText(0x00000000u), " 0.00000000000000E+0000");
  EXPECT_EQ(SingleToText(0x80000000u), " 0.00000000000000E+0000");
  EXPECT_EQ(SingleToText(0x7F800000u), "+infinity");
  EXPECT_EQ(SingleToText(0xFF800000u), "-infinity");
  // Quiet-NaN patterns with an empty payload print as an infinity of their sign; only the pattern
  // with a payload bit set gets the NaN text.
  EXPECT_EQ(SingleToText(0xFFC00000u), "-infinity");
  EXPECT_EQ(SingleToText(0x7FC00000u), "+infinity");
  EXPECT_EQ(SingleToText(0x7FC00001u), "NaN/x87 err");
  EXPECT_EQ(SingleToText(0x7F000000u), "+infinity");  // 2^127 is above 1.0E38
  EXPECT_EQ(SingleToText(0x41480000u), " 1.25000000000000E+0001");
}

// Non-finite patterns give -1.0 from SingleToValue but Real6::Round(-1.0E37) from QqRealToValue;
// the check below shows that rounded value lies within 1e24 of -9.999999999997E36, not exactly
// -1.0E37.
TEST(IeeeSingle, ValuesWithBothFailureValues) {
  EXPECT_EQ(SingleToValue(0x3FC00000u), 1.5);
  EXPECT_EQ(SingleToValue(0xC2C80000u), -100.0);
  EXPECT_EQ(QqRealToValue(0x41480000u), 12.5);
  for (std::uint32_t bad : {0x7F800000u, 0xFFC00000u, 0x7FC00001u}) {
    EXPECT_EQ(SingleToValue(bad), -1.0);
    EXPECT_EQ(QqRealToValue(bad), Real6::Round(-1.0E37));
  }
  EXPECT_NEAR(QqRealToValue(0x7FC00001u), -9.999999999997E36, 1e24);
  // The single nearest one tenth carries its own representation error, hence a tolerance instead
  // of equality.
  EXPECT_NEAR(SingleToValue(0x3DCCCCCDu), 0.1, 1e-8);
}

// The text (15 digits) holds the value the pattern really has: at the
// edges between zero, the subnormals and the normal numbers, and for
// ordinary values as the history and the QQ variables carry them.
struct SingleCase {
  const char* name;
  std::uint32_t bits;
  const char* text;  // empty: only the value is compared
  // Lets gtest print the case by name in failure messages instead of dumping the struct's bytes.
  friend void PrintTo(const SingleCase& c, std::ostream* os) { *os << c.name; }
};

class SingleEdges : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleEdges, TextAndValueAreThoseOfThePattern) {
  const SingleCase& c = GetParam();
  // std::bit_cast gives the float the pattern really holds; widening it to double is exact, so
  // this is the reference value.
  const double real = static_cast<double>(std::bit_cast<float>(c.bits));
  // A non-empty text is compared exactly; an empty text skips the text check.
  if (*c.text) {
    EXPECT_EQ(SingleToText(c.bits), c.text);
  }
  // The tolerance is relative, 1e-14 of the reference; for the two zero patterns it is zero, so
  // those must match exactly.
  EXPECT_NEAR(SingleToValue(c.bits), real, std::fabs(real) * 1e-14) << SingleToText(c.bits);
  // On every finite pattern in the table the QQ conversion must equal the plain one; they differ
  // only on the failure patterns.
  EXPECT_EQ(QqRealToValue(c.bits), SingleToValue(c.bits));
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SingleEdges,
    ::testing::Values(SingleCase{"Zero", 0x00000000u, " 0.00000000000000E+0000"},
                      SingleCase{"NegativeZero", 0x80000000u, " 0.00000000000000E+0000"},
                      SingleCase{"SmallestSubnormal", 0x00000001u, " 1.40129846432482E-0045"},
                      SingleCase{"NegativeSmallestSubnormal", 0x80000001u, "-1.40129846432482E-0045"},
                      SingleCase{"SubnormalWithTheTopFractionBit", 0x00400000u, " 5.87747175411144E-0039"},
                      SingleCase{"LargestSubnormal", 0x007FFFFFu, " 1.17549421069244E-0038"},
                      SingleCase{"NegativeLargestSubnormal", 0x807FFFFFu, "-1.17549421069244E-0038"},
                      SingleCase{"SmallestNormal", 0x00800000u, " 1.17549435082229E-0038"},
                      SingleCase{"OneAndAHalf", 0x3FC00000u, " 1.50000000000000E+0000"},
                      SingleCase{"MinusOneHundred", 0xC2C80000u, "-1.00000000000000E+0002"},
                      SingleCase{"NearOneTenth", 0x3DCCCCCDu, ""},
                      SingleCase{"LargestBelowTheLimit", 0x7E967699u, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Bits, Helpers) {
  EXPECT_EQ(PowerOfTwoByte(7), 0x80);
  EXPECT_EQ(PowerOfTwoWord(15), 0x8000);
  EXPECT_EQ(PowerOfTwoReal(-3), 0.125);
  EXPECT_TRUE(BitOfByte(0x81, 7));
  EXPECT_FALSE(BitOfByte(0x81, 6));
  EXPECT_TRUE(BitOfWord(0x0100, 8));
  EXPECT_TRUE(BitOfLong(0x80000000u, 31));
  // Bit index 32 of a 32-bit value reports false instead of wrapping around to bit 0.
  EXPECT_FALSE(BitOfLong(0xFFFFFFFFu, 32));
  std::uint8_t b = 0x01;
  SetBit(b, 0);
  SetBit(b, 3);
  EXPECT_EQ(b, 0x09);
  std::uint16_t w = 0x80FF;
  ClearWordBit(w, 15);
  ClearWordBit(w, 14);
  EXPECT_EQ(w, 0x00FF);
  // ByteMask(n) sets the low n bits and stops at 8: 6 gives 0x3F, and 12 gives 0xFF like 8.
  EXPECT_EQ(ByteMask(0), 0x00);
  EXPECT_EQ(ByteMask(1), 0x01);
  EXPECT_EQ(ByteMask(6), 0x3F);
  EXPECT_EQ(ByteMask(8), 0xFF);
  EXPECT_EQ(ByteMask(12), 0xFF);
  EXPECT_EQ(LowByte(0x1234), 0x34);
  EXPECT_EQ(HighByte(0x1234), 0x12);
  // Each nibble is one decimal digit: 0x59 gives 5*10+9 = 59.
  EXPECT_EQ(BcdToInt(0x59), 59);
  EXPECT_EQ(BcdToInt(0x00), 0);
}

TEST(Texts, Hexadecimal) {
  EXPECT_EQ(HexDigit(0), "0");
  EXPECT_EQ(HexDigit(15), "F");
  // A value outside 0..15 yields "?" rather than a digit.
  EXPECT_EQ(HexDigit(16), "?");
  EXPECT_EQ(HexByte(0xA5), "A5");
  EXPECT_EQ(HexWord(0x03E8), "03E8");
  // Every byte, the last one too, is followed by a space; empty input gives empty text.
  EXPECT_EQ(HexText(Bytes({0x00, 0x05, 0x59})), "00 05 59 ");
  EXPECT_EQ(HexText(""), "");
}

TEST(Texts, Numbers) {
  struct Case {
    std::uint32_t number;
    int radix;
    const char* text;
  };
  // Radix 16 pads the hex digits to an even count and appends "h": 10 gives "0Ah", 255 gives
  // "FFh", 256 gives "0100h".
  for (const Case& c : std::vector<Case>{{10, 16, "0Ah"},
                                         {4660, 16, "1234h"},
                                         {255, 16, "FFh"},
                                         {256, 16, "0100h"},
                                         {255, 2, "FF"},
                                         {1234, 10, "1234"},
                                         {0, 10, "0"}})
    EXPECT_EQ(NumberText(c.number, c.radix), c.text) << c.number;
  EXPECT_EQ(Dec3(5), "005");
  EXPECT_EQ(Dec3(255), "255");
  // DecPadded pads with zeros to the width but never cuts: 12345 at width 3 stays "12345".
  EXPECT_EQ(DecPadded(42, 5), "00042");
  EXPECT_EQ(DecPadded(12345, 3), "12345");
}

TEST(Texts, RealsLikeStr) {
  struct Case {
    double value;
    int width;
    int decimals;
    const char* text;
  };
  // Only width and decimals both zero give the 15-digit scientific form with a sign or space and a
  // four-digit exponent; otherwise the value is fixed-point, right-aligned in the width. Halves
  // round away from zero: 2.5 gives "3", -2.5 gives "-3", and 0.125 (exact in binary) gives
  // "0.13".
  for (const Case& c : std::vector<Case>{{15.0, 0, 0, " 1.50000000000000E+0001"},
                                         {-15.0, 0, 0, "-1.50000000000000E+0001"},
                                         {0.0, 0, 0, " 0.00000000000000E+0000"},
                                         {1.0e-5, 0, 0, " 1.00000000000000E-0005"},
                                         {12.5, 1, 2, "12.50"},
                                         {3.0, 1, 0, "3"},
                                         {2.5, 1, 0, "3"},
                                         {-2.5, 1, 0, "-3"},
                                         {4096.0, 1, 0, "4096"},
                                         {6.2271, 6, 1, "   6.2"},
                                         {100.0, 10, 2, "    100.00"},
                                         {0.125, 0, 2, "0.13"}})
    EXPECT_EQ(RealText(c.value, c.width, c.decimals), c.text) << c.value << ":" << c.width << ":" << c.decimals;
}

TEST(Texts, DisplayCharacters) {
  // The listed bytes are replaced one for one, so the output keeps the input's length, and a plain
  // letter passes unchanged.
  EXPECT_EQ(DisplayText(Bytes({0xDF, 0xFD, 0x7F, 0x5C, 0x7E, 'A'})), Bytes({0xB0, 0xF7, '<', 0x87, '>', 'A'}));
}

}  // namespace
}  // namespace qz

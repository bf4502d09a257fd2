#include "tablestore/text_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace bib {
namespace {

TEST(TextCompare, PrefixEqualityExactEqualityAndOrdering) {
  struct Case {
    std::string a, b;
    bool prefix, exact, less, greater;
  } cases[] = {
      {"abc", "ab", true, false, false, false},   {"ab", "abc", false, false, true, false},
      {"x", "", true, false, false, false},       {"", "x", false, false, true, false},
      {"ABC", "ABC ", false, false, true, false}, {"ABC ", "ABC", true, false, false, false},
      {"ABC", "ABC", true, true, false, false},   {"Z", "a", false, false, true, false},
      {"\xe9", "z", false, false, false, true},  // unsigned bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(PrefixEq(c.a, c.b), c.prefix);
    EXPECT_EQ(ExactEq(c.a, c.b), c.exact);
    EXPECT_EQ(TextLess(c.a, c.b), c.less);
    EXPECT_EQ(TextGreater(c.a, c.b), c.greater);
  }
}

TEST(TextCompare, GreaterThanBlankMeansFirstByteAboveBlank) {
  EXPECT_TRUE(TextGreater(RTrim("Abc  "), " "));
  EXPECT_FALSE(TextGreater(RTrim(" Abc"), " "));
  EXPECT_FALSE(TextGreater(RTrim("\tAbc"), " "));
  EXPECT_FALSE(TextGreater(RTrim("    "), " "));
}

TEST(TextCompare, SubstringTest) {
  EXPECT_FALSE(Contains("", "abc"));
  EXPECT_FALSE(Contains("abc", "ab"));
  EXPECT_TRUE(Contains("b", "abc"));
}

TEST(TextOps, SearchPositionsAndSubstringRule) {
  EXPECT_EQ(At(",", "ALPHA, B"), 6);
  EXPECT_EQ(At(",", "ALPHA"), 0);
  EXPECT_EQ(SubStr("ALPHA", 1, At(",", "ALPHA") - 1), "");
  EXPECT_EQ(RAt(",", "a,b,c"), 4);
  EXPECT_EQ(At("", "abc"), 0);
  EXPECT_EQ(At("abcd", "abc"), 0);
  EXPECT_EQ(SubStr("ABCDEFG", -4), "DEFG");
  EXPECT_EQ(SubStr("ABCDEFG", -10), "ABCDEFG");
  EXPECT_EQ(SubStr("ABCDEFG", 8), "");
  EXPECT_EQ(SubStr("ABCDEFG", 0, 2), "AB");
  EXPECT_EQ(SubStr("ABCDEFG", 3, 100), "CDEFG");
  EXPECT_EQ(SubStr("ABCDEFG", 3, -1), "");
}

TEST(TextOps, TrimsCaseAndReplace) {
  EXPECT_EQ(RTrim("    "), "");
  EXPECT_EQ(LTrim("\t x"), "x");
  EXPECT_EQ(RTrim("x\t"), "x\t");
  EXPECT_EQ(Upper("ab\xe9z"), "AB\xe9Z");
  EXPECT_EQ(Lower("AB\xc9Z"), "ab\xc9z");
  EXPECT_EQ(ReplaceAll("ab|||cd|||", "|||", ""), "abcd");
  EXPECT_EQ(ReplaceAll("\r\r\r", "\r\r", "\r"), "\r\r");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(PadCut("abcdefghijkl", 10), "abcdefghij");
  EXPECT_EQ(PadCut("abc", 5), "abc  ");
}

TEST(TextOps, FindNonBlankAcrossWordBoundaries) {
  // Every position of one non-blank in runs longer and shorter than eight.
  for (size_t size : {0u, 1u, 7u, 8u, 9u, 17u, 40u}) {
    EXPECT_EQ(FindNonBlank(std::string(size, ' '), 0), std::string_view::npos) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string s(size, ' ');
      s[at] = '\t';
      for (size_t from : {size_t{0}, at, at + 1}) {
        EXPECT_EQ(FindNonBlank(s, from), from <= at ? at : std::string_view::npos)
            << size << at << from;
      }
    }
  }
}

TEST(NumberText, ExplicitWidthAndDecimals) {
  struct Case {
    double v;
    int w, d;
    std::string text;
  } cases[] = {
      {0.1234, 6, 3, " 0.123"},
      {0, 6, 3, " 0.000"},
      {1234567, 6, 0, "******"},
      {6, 6, 0, "     6"},
      {0.5, 10, 6, "  0.500000"},
      {0.1234565, 10, 6, "  0.123457"},
      {2.5, 3, 0, "  3"},
      {-2.5, 3, 0, " -3"},
      {-0.0004, 6, 3, " 0.000"},  // a negative value rounding to zero has no sign
      {-0.0005, 6, 3, "-0.001"},
      {999999, 6, 0, "999999"},
      {-99999, 6, 0, "-99999"},
      {-999999, 6, 0, "******"},
      {0.948683298, 6, 3, " 0.949"},
      {1.0, 6, 3, " 1.000"},
      {12345678901234567.0, 20, 0, "   12345678901234570"},  // 16 significant digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(FormatNumber(c.v, c.w, c.d), c.text);
  }
}

// The rule for decimals written out on the decimal digits: the value to 16
// significant digits ("%.15e"), then rounded half away from zero at the last
// decimal, right-aligned in the width, asterisks when it does not fit.
std::string ByTheDigits(double v, int width, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15e", std::fabs(v));
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 15);
  const int exp = std::atoi(std::strchr(buf, 'e') + 1);
  // The value times 10^decimals is digits x 10^shift.
  const int shift = exp - 15 + decimals;
  std::string k;
  if (shift >= 0) {
    k = digits + std::string(shift, '0');
  } else {
    const int keep = 16 + shift;
    const bool up = keep >= 0 && keep < 16 && digits[keep] >= '5';
    k = keep > 0 ? digits.substr(0, keep) : "0";
    if (up) {
      int i = static_cast<int>(k.size()) - 1;
      for (; i >= 0 && k[i] == '9'; --i) k[i] = '0';
      if (i < 0)
        k.insert(k.begin(), '1');
      else
        ++k[i];
    }
  }
  k.erase(0, std::min(k.find_first_not_of('0'), k.size()));
  const bool zero = k.empty();
  if (k.size() < static_cast<size_t>(decimals) + 1) k.insert(0, decimals + 1 - k.size(), '0');
  k.insert(k.size() - decimals, ".");
  if (v < 0 && !zero) k.insert(0, "-");
  if (k.size() > static_cast<size_t>(width)) return std::string(width, '*');
  return std::string(width - k.size(), ' ') + k;
}

// Numbers with decimals (the cosines above all) against the rule: random
// values of every size, values next to the half-way points where the 16
// digits decide, whole numbers, and values that do not fit.
TEST(NumberText, DecimalsFollowTheSixteenDigitRule) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                1.0,
                                0.1234565,
                                0.0000005,
                                0.9999995,
                                1e-300,
                                123456789.123456,
                                999999999.9999995,
                                1e15,
                                4.5e15};
  for (int i = 0; i < 20000; ++i) {
    values.push_back(unit(random));
    values.push_back((unit(random) - 0.5) * std::pow(10.0, static_cast<int>(random() % 24) - 8));
    // Next to a half-way point of the sixth decimal.
    double tie = (static_cast<double>(random() % 1000000) + 0.5) / 1e6;
    values.push_back(std::nextafter(tie, random() % 2 ? 1.0 : 0.0));
    values.push_back(tie);
    values.push_back(static_cast<double>(random() % 100000));
  }
  for (double v : values) {
    for (int decimals : {1, 3, 6, 9}) {
      for (int width : {6, 10, 20, 60}) {
        const std::string rule = ByTheDigits(v, width, decimals);
        ASSERT_EQ(FormatNumber(v, width, decimals), rule)
            << std::hexfloat << v << " width " << width << " decimals " << decimals;
        std::string into(width, '?');
        FormatNumberTo(into.data(), v, width, decimals);
        ASSERT_EQ(into, rule);
      }
    }
  }
}

// The cosine formatter of the pairs form and its digits in a word against
// the number rule, on many millions of values: cosines as the analysis
// makes them (a whole number over the root of a product of two), every
// half-way point of the sixth decimal with its neighbours a few units in
// the last place away, random values, the ends of the range and values
// outside it.
TEST(NumberText, CosineFormatterIsTheNumberRule) {
  auto check = [](double v) {
    char fast[kCosineWidth];
    FormatCosineTo(fast, v);
    const std::string rule = FormatNumber(v, kCosineWidth, kCosineDecimals);
    if (std::string_view(fast, kCosineWidth) != rule) {
      ADD_FAILURE() << std::hexfloat << v << ": " << std::string_view(fast, kCosineWidth)
                    << " against " << rule;
      return false;
    }
    uint64_t word;
    if (CosineDigits(v, &word)) {
      char digits[8];
      std::memcpy(digits, &word, 8);
      if (rule.compare(0, 2, "  ") != 0 || std::string_view(digits, 8) != rule.substr(2)) {
        ADD_FAILURE() << std::hexfloat << v << ": digits " << std::string_view(digits, 8)
                      << " against " << rule;
        return false;
      }
    }
    return true;
  };
  for (double v : {0.0, -0.0, 1.0, 0.5, 0.0000005, 0.9999995, 1e-300, 4.9e-324, 1.0000001, -0.3,
                   2.5, 1e300, std::nan(""), HUGE_VAL})
    ASSERT_TRUE(check(v));
  for (long k = 0; k < 1000000; ++k) {  // the half-way points and their neighbours
    double tie = (static_cast<double>(k) + 0.5) / 1e6;
    for (int step = 0; step < 3; ++step) {
      ASSERT_TRUE(check(tie));
      tie = std::nextafter(tie, 1.0);
    }
    tie = (static_cast<double>(k) + 0.5) / 1e6;
    for (int step = 0; step < 2; ++step) {
      tie = std::nextafter(tie, 0.0);
      ASSERT_TRUE(check(tie));
    }
  }
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 2000000; ++i) {
    ASSERT_TRUE(check(unit(random)));
    const double x = static_cast<double>(random() % 5000 + 1);
    const double qi = static_cast<double>(random() % 100000 + 1) + x;
    const double qj = static_cast<double>(random() % 100000 + 1) + x;
    ASSERT_TRUE(check(std::min(1.0, x / std::sqrt(qi * qj))));
  }
  // Small sums of squares, where the cosine hits few values often: every
  // co-occurrence of every pair of sums up to 1500, as the coupling works
  // its cosines out (a co-occurrence is at most the root of the product).
  for (int qi = 1; qi <= 1500; qi += 1 + qi / 100) {
    for (int qj = qi; qj <= 1500; qj += 1 + qj / 50) {
      const double root = std::sqrt(static_cast<double>(qi) * qj);
      for (int x = 1; x <= root; x += 1 + x / 16) ASSERT_TRUE(check(static_cast<double>(x) / root));
    }
  }
}

// Whole numbers written into a record: the number rule's text below 10^15
// (every width and decimals), and beyond it every digit of 128 bits, as
// long division gives them.
TEST(NumberText, WholeNumberWriterIsTheNumberRule) {
  std::mt19937_64 random(15);
  std::vector<uint64_t> values = {0, 1, 9, 10, 99, 100, 999999, 1000000, 999999999999999};
  for (int i = 0; i < 200000; ++i) values.push_back(random() >> (14 + i % 50));
  for (uint64_t v : values) {
    if (v >= 1000000000000000) continue;
    for (int width : {1, 3, 6, 10, 20}) {
      for (int decimals : {0, 2}) {
        const int w = width + (decimals > 0 ? decimals + 1 : 0);
        std::string into(w, '?');
        const bool fits = FormatWholeTo(into.data(), v, w, decimals);
        const std::string rule = FormatNumber(static_cast<double>(v), w, decimals);
        ASSERT_EQ(into, rule) << v << " in " << w << "," << decimals;
        ASSERT_EQ(fits, rule[0] != '*');
      }
    }
  }
  for (int i = 0; i < 2000; ++i) {
    unsigned __int128 v = static_cast<unsigned __int128>(random()) << (i % 65) | random();
    std::string digits;
    for (unsigned __int128 rest = v; digits.empty() || rest != 0; rest /= 10)
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    for (int width :
         {39, 40, static_cast<int>(digits.size()), static_cast<int>(digits.size()) - 1}) {
      std::string into(width + 3, '?');
      const bool fits = FormatWholeTo(into.data(), v, width + 3, 2);
      const std::string want = width >= static_cast<int>(digits.size())
                                   ? std::string(width - digits.size(), ' ') + digits + ".00"
                                   : std::string(width + 3, '*');
      ASSERT_EQ(into, want);
      ASSERT_EQ(fits, want[0] != '*');
    }
  }
}

TEST(NumberText, DisplayWidthFollowsHowTheNumberArose) {
  EXPECT_EQ(NumberText(Number::Int(1)), "         1");
  EXPECT_EQ(std::string(AllTrim(NumberText(Number::Int(224)))), "224");
  EXPECT_EQ(NumberText(Number::FromColumn(1, 10, 6)), "  1.000000");
  EXPECT_EQ(NumberText(Number::FromColumn(6, 6, 0)), "     6");
  // Under the decimals setting 2, then 6.
  EXPECT_EQ(NumberText(Quotient(Number::Int(10), Number::Int(4), 2)), "         2.50");
  EXPECT_EQ(NumberText(Quotient(Number::Int(10), Number::Int(4), 6)).size(), 17u);
  EXPECT_EQ(NumberText(Log(Number::Int(0), 6)), std::string(27, '*'));
  EXPECT_EQ(std::string(LTrim(NumberText(Log(Number::Int(2), 6)))), "0.693147");
}

TEST(NumberOps, DivisionByZeroRootAndMin) {
  Number z = Quotient(Number::Int(7), Number::Int(0), 2);
  EXPECT_EQ(z.value, 0);
  EXPECT_EQ(NumberText(z, 6, 3), " 0.000");
  EXPECT_EQ(Sqrt(Number::Int(-4), 2).value, 0);
  EXPECT_DOUBLE_EQ(Sqrt(Number::Int(9), 2).value, 3);
  Number a{1, 6, 0}, b{1, 10, 2};
  EXPECT_EQ(Min(a, b).width, 6);  // a tie keeps the first operand
  EXPECT_EQ(Min(a, Number{0.5, 10, 2}).decimals, 2);
  Number s = Number::FromColumn(3, 6, 0) + Number::FromColumn(4, 6, 0);
  EXPECT_EQ(s.width, 10);
  EXPECT_EQ((Number::Dec(1.5, 2) * Number::Dec(2, 3)).decimals, 5);
}

TEST(NumericReading, StopsAtFirstOtherByte) {
  struct Case {
    std::string text;
    double value;
    int decimals;
  } cases[] = {
      {"12   ", 12, 0},     {" 1998 ", 1998, 0}, {"2,5", 2, 0},     {"A12", 0, 0},
      {"", 0, 0},           {"07405", 7405, 0},  {"2.5", 2.5, 1},   {".5", 0.5, 1},
      {"-3.25x", -3.25, 2}, {"\t\r\n+4", 4, 0},  {"1.2.3", 1.2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Number n = ReadNumber(c.text);
    EXPECT_DOUBLE_EQ(n.value, c.value);
    EXPECT_EQ(n.decimals, c.decimals);
  }
}

}  // namespace
}  // namespace bib

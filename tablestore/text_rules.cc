#include "tablestore/text_rules.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bib {

namespace {

bool IsLeadingSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int CompareCommon(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  return n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
}

}  // namespace

bool ExactEq(std::string_view a, std::string_view b) { return a == b; }

bool TextLess(std::string_view a, std::string_view b) {
  int c = CompareCommon(a, b);
  if (c != 0) return c < 0;
  return b.size() > a.size();
}

bool TextGreater(std::string_view a, std::string_view b) { return CompareCommon(a, b) > 0; }

bool Contains(std::string_view needle, std::string_view haystack) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

std::string Blanks(long n) { return n <= 0 ? std::string() : std::string(n, ' '); }

// Column values are mostly padding: runs of blanks are skipped eight bytes
// at a time.
constexpr uint64_t kEightBlanks = 0x2020202020202020ull;

std::string_view RTrim(std::string_view t) {
  size_t n = t.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, t.data() + n - 8, 8);
    if (word != kEightBlanks) break;
    n -= 8;
  }
  while (n > 0 && t[n - 1] == ' ') --n;
  return t.substr(0, n);
}

size_t FindNonBlank(std::string_view t, size_t from) {
  size_t i = from;
  while (i + 8 <= t.size()) {
    uint64_t word;
    std::memcpy(&word, t.data() + i, 8);
    if (word != kEightBlanks) break;
    i += 8;
  }
  for (; i < t.size(); ++i)
    if (t[i] != ' ') return i;
  return std::string_view::npos;
}

std::string_view LTrim(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && IsLeadingSpace(t[i])) ++i;
  return t.substr(i);
}

std::string_view AllTrim(std::string_view t) { return RTrim(LTrim(t)); }

std::string Upper(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string Lower(std::string_view t) {
  std::string s(t);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int FirstByte(std::string_view t) { return t.empty() ? 0 : static_cast<unsigned char>(t[0]); }

long At(std::string_view needle, std::string_view text) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  size_t p = text.find(needle);
  return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}

long RAt(std::string_view needle, std::string_view text) {
  if (needle.empty() || needle.size() > text.size()) return 0;
  size_t p = text.rfind(needle);
  return p == std::string_view::npos ? 0 : static_cast<long>(p) + 1;
}

std::string_view SubStr(std::string_view t, long start) {
  return SubStr(t, start, static_cast<long>(t.size()) + 1);
}

std::string_view SubStr(std::string_view t, long start, long count) {
  long len = static_cast<long>(t.size());
  if (start == 0) start = 1;
  if (start < 0) start = std::max(1L, len + start + 1);
  if (start > len || count <= 0) return {};
  long n = std::min(count, len - start + 1);
  return t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n));
}

std::string_view Left(std::string_view t, long count) {
  if (count <= 0) return {};
  return t.substr(0, std::min<size_t>(static_cast<size_t>(count), t.size()));
}

std::string_view Right(std::string_view t, long count) {
  if (count <= 0) return {};
  size_t n = std::min<size_t>(static_cast<size_t>(count), t.size());
  return t.substr(t.size() - n);
}

std::string ReplaceAll(std::string_view t, std::string_view search, std::string_view replacement) {
  if (search.empty()) return std::string(t);
  std::string out;
  out.reserve(t.size());
  size_t pos = 0;
  for (;;) {
    size_t hit = t.find(search, pos);
    if (hit == std::string_view::npos) break;
    out.append(t.substr(pos, hit - pos));
    out.append(replacement);
    pos = hit + search.size();
  }
  out.append(t.substr(pos));
  return out;
}

std::string PadCut(std::string_view t, size_t width) {
  std::string s(t.substr(0, std::min(width, t.size())));
  s.resize(width, ' ');
  return s;
}

// ---- Numbers -------------------------------------------------------------

Number Number::Int(double v) {
  int w = (v > 999999999.0 || v < -999999999.0) ? 20 : 10;
  return Number{v, w, 0};
}

Number Number::Dec(double v, int decimals) {
  int w = (v > 9999999999.0 || v < -999999999.0) ? 20 : 10;
  return Number{v, w, decimals};
}

Number Number::FromColumn(double v, int w, int d) {
  if (d > 0) return Number{v, w - d - 1, d};
  return Number{v, w, 0};
}

Number operator+(const Number& a, const Number& b) {
  double v = a.value + b.value;
  if (a.decimals == 0 && b.decimals == 0) return Number::Int(v);
  return Number::Dec(v, std::max(a.decimals, b.decimals));
}

Number operator-(const Number& a, const Number& b) {
  double v = a.value - b.value;
  if (a.decimals == 0 && b.decimals == 0) return Number::Int(v);
  return Number::Dec(v, std::max(a.decimals, b.decimals));
}

Number operator*(const Number& a, const Number& b) {
  double v = a.value * b.value;
  if (a.decimals == 0 && b.decimals == 0) return Number::Int(v);
  return Number::Dec(v, a.decimals + b.decimals);
}

Number Quotient(const Number& a, const Number& b, int decimals) {
  if (b.value == 0) return Number::Int(0);
  return Number::Dec(a.value / b.value, decimals);
}

Number Sqrt(const Number& x, int decimals) {
  return Number::Dec(x.value > 0 ? std::sqrt(x.value) : 0.0, decimals);
}

Number Log(const Number& x, int decimals) {
  double v = x.value > 0 ? std::log(x.value) : -HUGE_VAL;
  return Number::Dec(v, decimals);
}

Number Min(const Number& a, const Number& b) { return b.value < a.value ? b : a; }

// ---- Number to text --------------------------------------------------------

namespace {

// "00" to "99", for writing numbers two digits at a time.
constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The text of a value with 1 to 9 decimals by whole-number arithmetic: the
// value times 10^decimals, rounded half away from zero. That is what taking
// the value to 16 significant digits and then rounding at the last decimal
// gives, except when the scaled value lies so close to a half-way point
// that the 16 digits (within 5e-16 of the value, relatively) or the
// scaling (within 1.2e-16) could stand on the other side of it; those, and
// values too large for the arithmetic, return false for the long way.
// Writing millions of cosines, this is several times faster.
bool FormatFixedFast(double value, int width, int decimals, char* out) {
  static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  constexpr int kWidest = 48;
  if (decimals < 1 || decimals > 9 || width <= 0 || width > kWidest) return false;
  const double scaled = std::fabs(value) * kScale[decimals];
  if (!(scaled < 1e15)) return false;
  const double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact below 2^52
  if (std::fabs(fraction - 0.5) <= scaled * 1e-14) return false;
  const uint64_t k = static_cast<uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);

  // Right to left, two digits at a time: the decimals, the point, the whole
  // part, the sign; blanks in front.
  char buf[kWidest];
  std::memset(buf, ' ', sizeof buf);
  char* const end = buf + sizeof buf;
  char* p = end;
  uint64_t rest = k;
  int left = decimals;
  for (; left >= 2; left -= 2, rest /= 100) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * (rest % 100), 2);
  }
  if (left == 1) {
    *--p = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }
  *--p = '.';
  for (; rest >= 100; rest /= 100) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * (rest % 100), 2);
  }
  if (rest >= 10) {
    p -= 2;
    std::memcpy(p, kTwoDigits + 2 * rest, 2);
  } else {
    *--p = static_cast<char>('0' + rest);
  }
  if (value < 0 && k != 0) *--p = '-';
  if (end - p > width)
    std::memset(out, '*', width);
  else
    std::memcpy(out, end - width, width);  // blanks in front
  return true;
}

}  // namespace

std::string FormatNumber(double value, int width, int decimals) {
  if (width <= 0) return std::string();
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(value)) return std::string(width, '*');

  // Whole numbers of up to 15 digits (counts, years, record numbers) have
  // their 16 significant digits exactly; they are written directly.
  if (decimals == 0 && value == std::trunc(value) && std::fabs(value) < 1e15) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
    size_t n = static_cast<size_t>(r.ptr - buf);
    if (n > static_cast<size_t>(width)) return std::string(width, '*');
    std::string text(width - n, ' ');
    text.append(buf, n);
    return text;
  }

  if (decimals > 0) {
    std::string text(width, ' ');
    if (FormatFixedFast(value, width, decimals, text.data())) return text;
  }

  // Take the value to 16 significant digits: value = d0.d1...d15 x 10^exp.
  bool negative = value < 0;
  int digits[17] = {0};
  int ndigits = 16;
  int exp = 0;
  if (value != 0) {
    char buf[40];
    auto r =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 15);
    *r.ptr = '\0';
    const char* p = buf;
    int k = 0;
    for (; *p && *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') digits[k++] = *p - '0';
    exp = std::atoi(p + 1);
  } else {
    ndigits = 1;
  }

  // Round half away from zero at the last decimal shown: digit i has the
  // place value 10^(exp - i), so the last kept digit is i = exp + decimals.
  int last = exp + decimals;
  if (last < -1) {
    ndigits = 1;
    digits[0] = 0;
    exp = 0;
  } else if (last == -1) {
    bool up = digits[0] >= 5;
    ndigits = 1;
    digits[0] = up ? 1 : 0;
    exp = up ? -decimals : 0;
  } else if (last < ndigits - 1) {
    bool up = digits[last + 1] >= 5;
    ndigits = last + 1;
    for (int i = ndigits - 1; up && i >= 0; --i) {
      if (++digits[i] == 10) {
        digits[i] = 0;
      } else {
        up = false;
      }
    }
    if (up) {  // carried out of the first digit
      std::memmove(digits + 1, digits, sizeof(int) * ndigits);
      digits[0] = 1;
      ++ndigits;
      ++exp;
    }
  }

  bool nonzero = false;
  for (int i = 0; i < ndigits; ++i) nonzero = nonzero || digits[i] != 0;
  auto digit_at = [&](int place) {  // digit at place value 10^place
    int i = exp - place;
    return (i >= 0 && i < ndigits) ? digits[i] : 0;
  };

  std::string text;
  if (negative && nonzero) text.push_back('-');
  int top = std::max(exp, 0);
  bool started = false;
  for (int place = top; place >= 0; --place) {
    int d = digit_at(place);
    if (d != 0 || started || place == 0) {
      text.push_back(static_cast<char>('0' + d));
      started = true;
    }
  }
  if (decimals > 0) {
    text.push_back('.');
    for (int place = -1; place >= -decimals; --place)
      text.push_back(static_cast<char>('0' + digit_at(place)));
  }
  if (static_cast<int>(text.size()) > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

void FormatNumberTo(char* out, double value, int width, int decimals) {
  if (width <= 0) return;
  if (FormatFixedFast(value, width, decimals, out)) return;
  const std::string text = FormatNumber(value, width, decimals);
  std::memcpy(out, text.data(), text.size());
}

bool FormatWholeTo(char* out, unsigned __int128 value, int width, int decimals) {
  if (width <= 0) return false;
  // Right to left: the decimals as zeros and the point, then the digits two
  // at a time.
  char* p = out + width;
  const int tail = decimals > 0 ? decimals + 1 : 0;
  if (tail >= width) {
    std::memset(out, '*', static_cast<size_t>(width));
    return false;
  }
  if (tail > 0) {
    p -= tail;
    *p = '.';
    std::memset(p + 1, '0', static_cast<size_t>(decimals));
  }
  auto digits = [&](auto v) {
    for (; v >= 100; v /= 100) {
      if (p - out < 2) return false;
      p -= 2;
      std::memcpy(p, kTwoDigits + 2 * static_cast<int>(v % 100), 2);
    }
    if (v >= 10) {
      if (p - out < 2) return false;
      p -= 2;
      std::memcpy(p, kTwoDigits + 2 * static_cast<int>(v), 2);
    } else {
      if (p == out) return false;
      *--p = static_cast<char>('0' + static_cast<int>(v));
    }
    return true;
  };
  bool fits = true;
  if ((value >> 64) != 0) {
    // The digits below 10^19 first, so that the rest fits 64 bits.
    constexpr uint64_t kTen19 = 10000000000000000000u;
    uint64_t low = static_cast<uint64_t>(value % kTen19);
    const unsigned __int128 high = value / kTen19;
    for (int k = 0; k < 19 && fits; ++k, low /= 10) {
      if (p == out)
        fits = false;
      else
        *--p = static_cast<char>('0' + low % 10);
    }
    fits = fits && ((high >> 64) == 0 ? digits(static_cast<uint64_t>(high)) : digits(high));
  } else {
    fits = digits(static_cast<uint64_t>(value));
  }
  if (!fits) {
    std::memset(out, '*', static_cast<size_t>(width));
    return false;
  }
  std::memset(out, ' ', static_cast<size_t>(p - out));
  return true;
}

bool CosineDigits(double value, uint64_t* text) {
  // As FormatFixedFast with 6 decimals: the value times 10^6 rounded half
  // away from zero, a value next to a half-way point the long way. From 0
  // to 1 that is 0 to 1 000 000: "0.dddddd" or "1.000000".
  if (!(value >= 0 && value <= 1)) return false;
  const double scaled = value * 1e6;
  const uint32_t whole = static_cast<uint32_t>(scaled);  // the floor: scaled >= 0
  const double fraction = scaled - whole;
  if (std::fabs(fraction - 0.5) <= scaled * 1e-14) return false;
  const uint32_t k = whole + (fraction > 0.5 ? 1 : 0);
  const uint32_t decimals = k % 1000000;
  // The eight characters in one word, the first in the lowest byte; made
  // in registers, so that a row and a line can store the same word.
  auto pair = [](uint32_t two) {
    const char* p = kTwoDigits + 2 * two;
    return static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
           static_cast<uint64_t>(static_cast<unsigned char>(p[1])) << 8;
  };
  uint64_t word = static_cast<uint64_t>('0' + k / 1000000) | uint64_t{'.'} << 8 |
                  pair(decimals / 10000) << 16 | pair(decimals / 100 % 100) << 32 |
                  pair(decimals % 100) << 48;
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  *text = word;
  return true;
}

void FormatCosineTo(char* out, double value) {
  uint64_t text;
  if (!CosineDigits(value, &text)) {
    FormatNumberTo(out, value, kCosineWidth, kCosineDecimals);
    return;
  }
  std::memcpy(out, "  ", 2);
  std::memcpy(out + 2, &text, 8);
}

std::string NumberText(const Number& n) {
  int w = n.decimals > 0 ? n.width + 1 + n.decimals : n.width;
  return FormatNumber(n.value, w, n.decimals);
}

std::string NumberText(const Number& n, int width, int decimals) {
  return FormatNumber(n.value, width, decimals);
}

// ---- Text to number --------------------------------------------------------

Number ReadNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && IsLeadingSpace(t[i])) ++i;
  std::string digits;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) digits.push_back(t[i++]);
  bool point = false;
  int decimals = 0;
  bool any = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
      any = true;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      digits.push_back(c);
      point = true;
    } else {
      break;
    }
  }
  double v = 0.0;
  if (any) {
    // Up to 15 digits the integer of the digits and the power of ten are
    // both exact doubles, so their quotient is the correctly rounded value,
    // as strtod gives it; longer texts go through strtod.
    uint64_t mantissa = 0;
    int n = 0;
    for (char c : digits) {
      if (c >= '0' && c <= '9') {
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++n;
      }
    }
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (n <= 15) {
      v = static_cast<double>(mantissa) / kPowers[decimals];
      if (digits[0] == '-') v = -v;
    } else {
      v = std::strtod(digits.c_str(), nullptr);
    }
  }
  if (v == 0) v = 0;  // no negative zero
  return point ? Number::Dec(v, decimals) : Number::Int(v);
}

}  // namespace bib

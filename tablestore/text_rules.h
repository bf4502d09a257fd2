// Text and number rules shared by every stage.
//
// Texts are byte strings: one byte per character, no code-page translation,
// comparisons byte-wise on unsigned values, case mapping for a-z / A-Z only.
// Numbers carry a display width and a count of decimals besides their value;
// those two decide the text a number turns into (column values, network
// files, category counts).
#ifndef BIBCOUPLE_TABLESTORE_TEXT_RULES_H_
#define BIBCOUPLE_TABLESTORE_TEXT_RULES_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace bib {

// ---- Text comparisons --------------------------------------------------

// a = b: true when b is empty or a begins with b.
inline bool PrefixEq(std::string_view a, std::string_view b) {
  if (b.size() > a.size()) return false;
  if (b.size() > 8) return a.compare(0, b.size(), b) == 0;
  for (size_t i = 0; i < b.size(); ++i) {  // field tags: three bytes, no call
    if (a[i] != b[i]) return false;
  }
  return true;
}
// a == b: same length, same bytes (trailing blanks count).
bool ExactEq(std::string_view a, std::string_view b);
// a < b and a > b over the first min(len a, len b) bytes; when those agree,
// a < b only when b is longer, and a > b never.
bool TextLess(std::string_view a, std::string_view b);
bool TextGreater(std::string_view a, std::string_view b);
// <0, 0 or >0 as a sorts before, with or after b when the shorter is padded
// with blanks to the longer's length: the order of the ordered indexes.
inline int ComparePadded(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  if (int c = n ? std::memcmp(a.data(), b.data(), n) : 0) return c;
  if (a.size() == b.size()) return 0;
  bool a_longer = a.size() > b.size();
  std::string_view rest = a_longer ? a.substr(n) : b.substr(n);
  for (char ch : rest) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (u != ' ') return (u < ' ') == a_longer ? -1 : 1;
  }
  return 0;
}
// a $ b: a is not empty and occurs in b.
bool Contains(std::string_view needle, std::string_view haystack);

// ---- Text operations ---------------------------------------------------

std::string Blanks(long n);
// Trailing blanks (0x20 only) removed.
std::string_view RTrim(std::string_view t);
// Leading blanks, tabs, CR and LF removed.
std::string_view LTrim(std::string_view t);
// The position of the first byte at or after `from` that is not a blank;
// npos when there is none. Skips runs of blanks eight bytes at a time.
size_t FindNonBlank(std::string_view t, size_t from);
std::string_view AllTrim(std::string_view t);
std::string Upper(std::string_view t);
std::string Lower(std::string_view t);
// 0..255 of the first byte; 0 for the empty text.
int FirstByte(std::string_view t);
// 1-based position of the first / last occurrence; 0 when absent, when the
// needle is empty or longer than the text.
long At(std::string_view needle, std::string_view text);
long RAt(std::string_view needle, std::string_view text);
// Substring with the start rules of the system: 0 counts as 1, a negative
// start counts back from the end (clamped to 1); a start beyond the end
// gives the empty text; a count <= 0 gives the empty text.
std::string_view SubStr(std::string_view t, long start);
std::string_view SubStr(std::string_view t, long start, long count);
// First `count` / last `count` characters (Left/Right of the logic).
std::string_view Left(std::string_view t, long count);
std::string_view Right(std::string_view t, long count);
// Every occurrence of `search`, left to right and non-overlapping, replaced;
// an empty search text leaves the text unchanged.
std::string ReplaceAll(std::string_view t, std::string_view search, std::string_view replacement);
// The text cut to `width` characters, or padded with blanks to it.
std::string PadCut(std::string_view t, size_t width);

// ---- Numbers -----------------------------------------------------------

// A value with the display width and decimals that decide its text form.
// For a number without decimals the text is `width` wide; with decimals it
// is width + 1 + decimals wide (the width counts the sign and the digits
// before the point).
struct Number {
  double value = 0;
  int width = 10;
  int decimals = 0;

  // An integer (constant, count, record number, length): width 10, or 20
  // beyond +-999,999,999.
  static Number Int(double v);
  // A computed decimal: width 10, or 20 above 9,999,999,999 or below
  // -999,999,999.
  static Number Dec(double v, int decimals);
  // A value read from a numeric column of width w with d decimals.
  static Number FromColumn(double v, int w, int d);
};

Number operator+(const Number& a, const Number& b);
Number operator-(const Number& a, const Number& b);
Number operator*(const Number& a, const Number& b);
// Quotients, roots and logarithms are decimal numbers with `decimals`
// decimals: the decimals setting of the run (TableStore::decimals()) at the
// moment they are computed.
// a / b; division by zero gives the integer 0 without a message.
Number Quotient(const Number& a, const Number& b, int decimals);
// The root; 0 for x <= 0.
Number Sqrt(const Number& x, int decimals);
// The natural logarithm; minus infinity for x <= 0 (all asterisks as text).
Number Log(const Number& x, int decimals);
// b when b < a, else a (a tie keeps a with its own width and decimals).
Number Min(const Number& a, const Number& b);

// ---- Number to text ----------------------------------------------------

// The number's own layout (see Number).
std::string NumberText(const Number& n);
// Exactly `width` characters with `decimals` decimals: 16 significant
// digits, half-away-from-zero at the last decimal shown, right-aligned,
// asterisks when the integer part and sign do not fit or the value is not
// finite.
std::string NumberText(const Number& n, int width, int decimals = 0);
// Same layout rules on a plain value.
std::string FormatNumber(double value, int width, int decimals);
// FormatNumber into `out`, which receives exactly `width` characters: for
// writing many numbers into records without a string each.
void FormatNumberTo(char* out, double value, int width, int decimals);
// A whole number's exact digits into `out`, exactly `width` characters:
// right-aligned, with `decimals` zeros after a point ("17.00"), blanks in
// front; the digits of counts held in 128 bits, where a double keeps 16.
// Below 10^15 the text FormatNumberTo gives. False, and asterisks, when it
// does not fit.
bool FormatWholeTo(char* out, unsigned __int128 value, int width, int decimals);
// FormatNumberTo(out, value, 10, 6) for the cosines the pairs form writes by
// the hundred million: the same ten bytes, by a path specialised for values
// from 0 to 1 (others take the general one).
inline constexpr int kCosineWidth = 10;
inline constexpr int kCosineDecimals = 6;
void FormatCosineTo(char* out, double value);
// The ten bytes of FormatCosineTo but the two leading blanks, "0.948683",
// as eight characters in a word (in memory order) for values from 0 to 1
// that need no look at the long way; false for the others. A row and a
// line can then take the same digits without reading back what was stored.
bool CosineDigits(double value, uint64_t* text);

// ---- Text to number ----------------------------------------------------

// Numeric reading: leading blanks, tabs, CR, LF skipped; optional sign;
// digits with at most one decimal point; stops at the first other byte.
// A text with a decimal point gives a decimal number with as many decimals
// as digits follow the point.
Number ReadNumber(std::string_view t);

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_TEXT_RULES_H_

// Exports saved as UTF-16, made from UTF-8 text in a test.
#ifndef BIBCOUPLE_TESTS_SUPPORT_UTF16_H_
#define BIBCOUPLE_TESTS_SUPPORT_UTF16_H_

#include <cstdint>
#include <string>

namespace bib::testing {

// Valid UTF-8 text as UTF-16 with its byte-order mark, little- or
// big-endian, as an editor saves it: a text that begins with the mark
// (EF BB BF) has that one mark, converted like every other character; any
// other text gets one in front.
inline std::string ToUtf16(const std::string& utf8, bool big_endian) {
  std::string out;
  if (!utf8.starts_with("\xEF\xBB\xBF")) out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_UTF16_H_

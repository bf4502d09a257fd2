#include "export/utf8_text.h"

namespace bib {

namespace {

// The length of the valid UTF-8 sequence at t[at], 0 when none starts there;
// *cut is set when the bytes up to the end of t are the valid beginning of a
// longer sequence (a letter cut in two).
size_t SequenceAt(std::string_view t, size_t at, bool* cut) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  unsigned char b = byte(at);
  if (b < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < n; ++k) {
    if (at + k == t.size()) {
      *cut = true;
      return 0;
    }
    unsigned char c = byte(at + k);
    if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return 0;
  }
  return n;
}

std::string FromLatin1(std::string_view t) {
  std::string out;
  out.reserve(t.size() + t.size() / 8);
  for (char ch : t) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::string ToUtf8(std::string_view bytes, bool filled_column) {
  bool letters = false;  // a multi-byte letter seen
  for (size_t at = 0; at < bytes.size();) {
    bool cut = false;
    size_t n = SequenceAt(bytes, at, &cut);
    if (cut) {
      bool lead_only = at + 1 == bytes.size();
      if (!lead_only || filled_column || letters) return std::string(bytes.substr(0, at));
      return FromLatin1(bytes);
    }
    if (n == 0) return FromLatin1(bytes);
    letters = letters || n > 1;
    at += n;
  }
  return std::string(bytes);
}

}  // namespace bib

// Text of the tables as valid UTF-8.
//
// The tables hold the export's bytes unchanged: UTF-8 in current exports,
// Latin-1 (or plain ASCII) in old ones, and a fixed-width column may cut a
// UTF-8 letter in two at its end. Readers of SQLite and CSV expect UTF-8.
#ifndef BIBCOUPLE_EXPORT_UTF8_TEXT_H_
#define BIBCOUPLE_EXPORT_UTF8_TEXT_H_

#include <string>
#include <string_view>

namespace bib {

// The text as valid UTF-8: bytes that are valid UTF-8 stay as they are; any
// invalid byte makes the whole text read as Latin-1 (one letter per byte)
// and converted. The exception is a letter cut in two at the very end, which
// is dropped. A single lead byte there is also a Latin-1 letter ("caf\xE9"),
// so it counts as a cut letter only when the text filled its column
// (`filled_column`: the column cut it) or holds other UTF-8 letters.
std::string ToUtf8(std::string_view bytes, bool filled_column = false);

}  // namespace bib

#endif  // BIBCOUPLE_EXPORT_UTF8_TEXT_H_

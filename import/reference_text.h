// The text rules of the cited-reference table: splitting off a reference's
// DOI part, guessing the cited source from the comma-separated elements,
// and reading the cited first author and year back from a stored reference.
//
// A reference is expected as "AUTHOR, YEAR, SOURCE, Vvolume, Ppage, DOI id",
// or year-first as "YEAR, SOURCE, ..." when it has no author; elements are
// separated by a comma and one blank.
#ifndef BIBCOUPLE_IMPORT_REFERENCE_TEXT_H_
#define BIBCOUPLE_IMPORT_REFERENCE_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "tablestore/text_rules.h"

namespace bib {

// True when the last ", DOI" of the reference ends it: the identifier stands
// on the next staging row.
bool DoiIdentifierOnNextRow(std::string_view reference);

struct DoiSplit {
  std::string text;  // the reference before its first ", DOI"
  std::string doi;   // from the word "DOI" on; a single blank when none
};
DoiSplit SplitDoi(std::string_view reference);

// The cited source as far as the text tells: the third element, or the
// second for a year-first reference; a trailing number (a year) is dropped,
// a source that is a number marks a patent ("PATENT"). Empty without comma.
std::string JournalGuess(std::string_view reference);

// The stored guess cut at its first run of three blanks (keeping one blank):
// what the guess held before the rest of a longer text.
std::string_view ShortenJournal(std::string_view journalcr);

struct CitedAuthorYear {
  std::string author;          // the text before the first comma
  std::optional<Number> year;  // set when the four characters after ", " read above 0
};
// Nothing when the stored reference has no comma.
std::optional<CitedAuthorYear> ReadCitedAuthorYear(std::string_view cr);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_REFERENCE_TEXT_H_

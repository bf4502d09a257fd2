#include "import/reference_text.h"

namespace bib {

namespace {

constexpr std::string_view kDoiMark = ", DOI";

// The text up to, not including, its first comma; all of it without one.
std::string_view BeforeComma(std::string_view t) {
  long comma = At(",", t);
  return comma > 0 ? Left(t, comma - 1) : t;
}

// The text from the second character after its first comma on (the comma
// and the blank after it dropped). REQUIRES: t contains a comma.
std::string_view AfterComma(std::string_view t) { return SubStr(t, At(",", t) + 2); }

}  // namespace

bool DoiIdentifierOnNextRow(std::string_view reference) {
  // The last ", DOI" starts at the fifth character from the end exactly when
  // the text ends with it.
  return reference.ends_with(kDoiMark);
}

DoiSplit SplitDoi(std::string_view reference) {
  long first = At(kDoiMark, reference);
  if (first == 0) return {std::string(reference), " "};
  return {std::string(Left(reference, first - 1)), std::string(SubStr(reference, first + 2))};
}

std::string JournalGuess(std::string_view reference) {
  if (!Contains(",", reference)) return std::string();
  std::string_view r1 = AfterComma(reference);
  std::string_view year_first;
  if (PrefixEq(reference, "19") || PrefixEq(reference, "20")) year_first = BeforeComma(r1);

  std::string_view guess = " ";
  if (Contains(",", r1)) guess = BeforeComma(AfterComma(r1));
  if (TextGreater(year_first, " ")) guess = year_first;

  guess = RTrim(guess);
  if (ReadNumber(Right(guess, 4)).value > 0) {
    if (ReadNumber(guess).value > 0) return "PATENT";
    guess = RTrim(Left(guess, static_cast<long>(guess.size()) - 4));
  }
  return std::string(guess);
}

std::string_view ShortenJournal(std::string_view journalcr) {
  long run = At("   ", journalcr);
  return run > 0 ? Left(journalcr, run) : journalcr;
}

std::optional<CitedAuthorYear> ReadCitedAuthorYear(std::string_view cr) {
  long comma = At(",", cr);
  if (comma == 0) return std::nullopt;
  CitedAuthorYear result{std::string(Left(cr, comma - 1)), std::nullopt};
  Number year = ReadNumber(SubStr(cr, comma + 2, 4));
  if (year.value > 0) result.year = year;
  return result;
}

}  // namespace bib

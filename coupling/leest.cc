#include "coupling/leest.h"

#include <algorithm>

#include "stage/schema.h"

namespace bib {

namespace {

// Bytes removed wherever they stand, in the order of the passes; the 0xA8
// pass stands between the question mark and the solidus.
constexpr char kRemovedBefore[] = {'-', ';', ':', '.', '\'', '"', ')', '(', '!', '?'};
constexpr char kRemovedAfter[] = {'/', '\\', '\t', '+'};
constexpr char kDiaeresis = '\xa8';

void RemoveAll(std::string& text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

}  // namespace

std::string CleanAuthorName(std::string_view name) {
  std::string text(name);
  for (char c : kRemovedBefore) RemoveAll(text, c);
  if (size_t last = text.rfind(kDiaeresis); last != std::string::npos) text.erase(0, last + 1);
  for (char c : kRemovedAfter) RemoveAll(text, c);
  // Blanks before the last non-blank go; the trailing ones are the column's
  // padding, which the write restores.
  RemoveAll(text, ' ');
  return text;
}

std::string_view SurnameOf(std::string_view cleaned_name) {
  size_t comma = cleaned_name.find(',');
  if (comma == std::string_view::npos) return {};
  return cleaned_name.substr(0, comma);
}

void LEEST(RunContext& ctx, TableRef authors) {
  ActiveRoutine here(ctx.trace(), "LEEST");
  Column au = authors.Col(kAuthorColumn);
  long rows = 0;
  authors.Eval([&ctx, &authors, &rows, au] {
    std::string_view stored = authors.Raw(au);
    std::string cleaned = CleanAuthorName(stored);
    if (cleaned != RTrim(stored)) authors.Put(au, cleaned);
    if (++rows % 8192 == 0) ctx.console.Progress("Author names", rows);
  });
}

}  // namespace bib

// LEEST: the cleaning of author names before they become surname columns.
#ifndef BIBCOUPLE_COUPLING_LEEST_H_
#define BIBCOUPLE_COUPLING_LEEST_H_

#include <string>
#include <string_view>

#include "stage/run_context.h"

namespace bib {

// The sixteen cleaning passes on one upper-cased author name, in order:
// hyphen, semicolon, colon, full stop, apostrophe, double quote, both
// parentheses, exclamation and question marks are removed; of a name holding
// the byte 0xA8 only what follows its last 0xA8 is kept; solidus, reverse
// solidus, tab and plus sign are removed; finally every blank before the
// last non-blank character. Commas and all other bytes stay.
// "VAN DER BERG-SMITH, J. P." becomes "VANDERBERGSMITH,JP". The result has no
// trailing blanks; the column pads it again.
std::string CleanAuthorName(std::string_view name);

// The cleaned surname: the text before the first comma; empty when the name
// has no comma or begins with one.
std::string_view SurnameOf(std::string_view cleaned_name);

// Rewrites the author column `au` of every row of `authors`, in the
// table's order, by CleanAuthorName.
void LEEST(RunContext& ctx, TableRef authors);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_LEEST_H_

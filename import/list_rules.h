// The split of a list value of a record (author keywords, keywords plus,
// subject categories) into its elements.
#ifndef BIBCOUPLE_IMPORT_LIST_RULES_H_
#define BIBCOUPLE_IMPORT_LIST_RULES_H_

#include <string_view>
#include <vector>

namespace bib {

// The elements of a stored list value, in order; element k gets the number
// k. Elements end at ";", and the ";" and the one character after it (the
// blank of "; ") are dropped, so "Aaa; Bbb ccc; Ddd" gives "Aaa", "Bbb ccc",
// "Ddd". Elements are not trimmed otherwise: extra blanks after a separator
// stay in front of the next element, and a last element that is blank or
// begins with a blank is dropped. A value that is blank or begins with a
// blank gives nothing. The views point into `value`.
std::vector<std::string_view> SplitList(std::string_view value);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_LIST_RULES_H_

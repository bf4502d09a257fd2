// The column key of an author row: author rows with the same key share one
// surname column, and the key is the text that stands for the column in
// words.txt, words.dbf and the files of the pairs form. Both forms of the
// analysis take it from here and from nowhere else.
#ifndef BIBCOUPLE_COUPLING_AUTHOR_KEY_H_
#define BIBCOUPLE_COUPLING_AUTHOR_KEY_H_

#include <string_view>

namespace bib {

// The key of an author row from its cleaned name (LEEST): the cleaned
// surname, the text before the first comma. Empty, so that the row takes no
// part, when the name has no comma or begins with one.
std::string_view AuthorKey(std::string_view cleaned_name);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_AUTHOR_KEY_H_

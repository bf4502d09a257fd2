// The surname columns of the author-reference matrix: their order and names.
//
// Column i of matrix.dbf, coocc.dbf and cosine.dbf belongs to row i of
// words.dbf. words.dbf lists the distinct cleaned surnames in the order of an
// index on the 80-character author column, so the columns follow the same
// order: ascending bytes of the surname padded with blanks to 80.
#ifndef BIBCOUPLE_COUPLING_SURNAME_COLUMNS_H_
#define BIBCOUPLE_COUPLING_SURNAME_COLUMNS_H_

#include <string>
#include <string_view>
#include <vector>

namespace bib {

// Width of the author column `au`, and so of the index key that orders the
// surnames in words.txt.
inline constexpr size_t kAuthorWidth = 80;
// Longest column name a table can hold.
inline constexpr size_t kColumnNameWidth = 10;

// True when surname `a` comes before `b` in the order of words.dbf.
bool SurnameBefore(std::string_view a, std::string_view b);

// The column names for the given surnames (distinct, in column order): each
// surname's first 10 characters, upper-cased. A surname whose name is already
// taken by an earlier column gets its first 10 characters with the tail
// replaced by a sequence number, 2 for the first clash, then 3 and so on (two
// digits replace two characters): MARTINEZLOPEZ, MARTINEZLORENTE and
// MARTINEZLOZANO give MARTINEZLO, MARTINEZL2 and MARTINEZL3.
//
// A column name holds no control byte (below 0x20): a table stores its
// column names ended by a NUL, so a NUL in a name would cut it short. The
// control bytes of a surname are left out before its first 10 characters
// are taken, and the numbering applies to the names so made: NU\0LL and
// NU\0LX give NULL and NULX. A surname of control bytes only, whose name
// would be empty, is numbered as a clash of the empty name: 2, then 3.
std::vector<std::string> SurnameColumnNames(const std::vector<std::string>& surnames);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_SURNAME_COLUMNS_H_

// The column key of an author row: author rows with the same key share one
// column of the analysis, and the key is the text that stands for the
// column in words.txt, words.dbf, the network labels and the files of the
// pairs form. Both forms take it from here and from nowhere else; a run
// chooses its rule once (RunSettings::author_key).
//
//   surname   the cleaned surname, the text before the first comma: every
//             author of a surname shares its column ("ZHANG")
//   initials  the cleaned surname, one blank, the cleaned rest of the name
//             ("ZHANG XL" from "Zhang, X.-L."); the surname alone when
//             nothing follows the comma
//
// The cleaned name has no blanks (LEEST removes them), so the blank of a key
// always stands between the surname and the rest, and two author rows have
// the same key exactly when their cleaned names are equal (initials) or
// begin alike up to the comma (surname). A row whose cleaned surname is
// empty has an empty key and takes no part.
#ifndef BIBCOUPLE_COUPLING_AUTHOR_KEY_H_
#define BIBCOUPLE_COUPLING_AUTHOR_KEY_H_

#include <span>
#include <string>
#include <string_view>

#include "stage/run_settings.h"

namespace bib {

class AuthorKey {
 public:
  // The rule of a kind, and every rule in the order of the usage text.
  static const AuthorKey& Of(AuthorKeyKind kind);
  static std::span<const AuthorKey> All();

  AuthorKeyKind kind() const { return kind_; }
  // As --author-key names it: "surname", "initials".
  const char* name() const { return name_; }

  // The key of an author row from its cleaned name (LEEST; the column's
  // trailing blanks may follow it). The key is a part of `cleaned_name` or
  // is held in `buffer`; empty when the row takes no part.
  std::string_view KeyOf(std::string_view cleaned_name, std::string& buffer) const {
    return key_(cleaned_name, buffer);
  }

  // The columns counted in the account line: "15 surname columns",
  // "1 author column by surname and initials".
  std::string Columns(long n) const;

  using KeyFunction = std::string_view (*)(std::string_view cleaned_name, std::string& buffer);
  constexpr AuthorKey(AuthorKeyKind kind, const char* name, const char* column, const char* columns,
                      KeyFunction key)
      : kind_(kind), name_(name), column_(column), columns_(columns), key_(key) {}

 private:
  AuthorKeyKind kind_;
  const char* name_;
  const char* column_;   // one
  const char* columns_;  // several
  KeyFunction key_;
};

// The name of a matrix column before it is cut to 10 characters and made
// distinct: the key without its blanks ("ZHANGXL").
std::string ColumnNameOfKey(std::string_view key);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_AUTHOR_KEY_H_

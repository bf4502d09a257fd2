// The fixed list of subject categories that SC09 counts, and the line of
// the batch file for one record.
#ifndef BIBCOUPLE_IMPORT_SC09_H_
#define BIBCOUPLE_IMPORT_SC09_H_

#include <array>
#include <string>
#include <string_view>

namespace bib {

inline constexpr int kCategoryCount = 224;

// The Web of Science subject categories, in capitals and in ascending byte
// order, so that the order of the index on the names and the row order of
// wc10 agree.
extern const std::array<std::string_view, kCategoryCount> kCategories;

// The columns of a record that make its line of batch.txt, as stored.
struct BatchFields {
  std::string_view so, j9, py, vl, bp;
  std::string_view first_author;  // the record's first au row; empty when none
  std::string_view nr;
};

// "source|year|volume|page|first author|key|": the source in lower case (the
// abbreviation j9 when the title holds "&"), the first author in lower case
// without commas, every field without trailing blanks.
std::string BatchLine(const BatchFields& record);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_SC09_H_

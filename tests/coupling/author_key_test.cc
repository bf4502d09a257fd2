#include "coupling/author_key.h"

#include <gtest/gtest.h>

#include "coupling/coupling_output.h"
#include "coupling/leest.h"
#include "tablestore/text_rules.h"

namespace bib {
namespace {

// From the name as au holds it, through the upper-casing and the cleaning,
// to the key of each rule, the column name before its cut and the label.
TEST(AuthorKey, SurnameOrSurnameAndInitialsOfTheCleanedName) {
  struct Case {
    std::string name, surname, initials, column, label;  // column and label: initials
  } cases[] = {
      {"Zhang, X.-L.", "ZHANG", "ZHANG XL", "ZHANGXL", "Zhang XL"},
      {"O'Neil, A", "ONEIL", "ONEIL A", "ONEILA", "Oneil A"},
      {"Doe, A" + std::string(74, ' '), "DOE", "DOE A", "DOEA", "Doe A"},
      {"van der Berg-Smith, J. P.", "VANDERBERGSMITH", "VANDERBERGSMITH JP", "VANDERBERGSMITHJP",
       "Vanderbergsmith JP"},
      // Further commas belong to the rest.
      {"Garcia, M. A., Jr", "GARCIA", "GARCIA MA,JR", "GARCIAMA,JR", "Garcia MA,JR"},
      // Nothing after the comma: the surname alone.
      {"Smith,", "SMITH", "SMITH", "SMITH", "Smith"},
      {"Smith, .-", "SMITH", "SMITH", "SMITH", "Smith"},
      // No surname: no key, the row takes no part.
      {"Nocomma", "", "", "", ""},
      {", A", "", "", "", ""},
      {"--, B", "", "", "", ""},
      {"Smith, J\xa8K", "", "", "", ""},
  };
  const AuthorKey& surname = AuthorKey::Of(AuthorKeyKind::kSurname);
  const AuthorKey& initials = AuthorKey::Of(AuthorKeyKind::kInitials);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cleaned = CleanAuthorName(Upper(c.name));
    std::string buffer;
    EXPECT_EQ(surname.KeyOf(cleaned, buffer), c.surname);
    const std::string key(initials.KeyOf(cleaned, buffer));
    EXPECT_EQ(key, c.initials);
    EXPECT_EQ(ColumnNameOfKey(key), c.column);
    EXPECT_EQ(VertexLabel(key), c.label);
    // A surname key is its own column name and keeps today's label.
    EXPECT_EQ(ColumnNameOfKey(c.surname), c.surname);
    EXPECT_EQ(VertexLabel(c.surname + "   "), Left(c.label, c.surname.size()));
  }
}

}  // namespace
}  // namespace bib

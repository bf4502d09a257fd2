#include "coupling/surname_columns.h"

#include <algorithm>
#include <map>
#include <set>

#include "tablestore/text_rules.h"

namespace bib {

bool SurnameBefore(std::string_view a, std::string_view b) {
  // Compare as the blank-padded keys would: the shorter text continues with
  // blanks, so a control byte after a common beginning sorts before its end.
  size_t n = std::max({a.size(), b.size(), kAuthorWidth});
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (x != y) return x < y;
  }
  return false;
}

std::vector<std::string> SurnameColumnNames(const std::vector<std::string>& surnames) {
  std::vector<std::string> names;
  names.reserve(surnames.size());
  // The empty name is no column name: a surname made only of control bytes
  // is numbered as if its name were taken.
  std::set<std::string> taken = {""};
  std::map<std::string, int> next_number;  // per 10-character beginning
  std::string kept;
  for (const std::string& surname : surnames) {
    kept.clear();
    for (char c : surname) {
      if (static_cast<unsigned char>(c) >= 0x20) kept.push_back(c);
    }
    std::string base = Upper(Left(kept, kColumnNameWidth));
    std::string name = base;
    if (taken.count(name)) {
      int& number = next_number.try_emplace(base, 2).first->second;
      do {
        std::string digits = std::to_string(number++);
        name = std::string(Left(base, kColumnNameWidth - digits.size())) + digits;
      } while (taken.count(name));
    }
    taken.insert(name);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace bib

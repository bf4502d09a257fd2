/*
 * Maps a cleaned author name to its column key through a constant table of rules, each pairing a
 * kind and its labels with the function that KeyOf calls.
 */
#include "coupling/author_key.h"

#include <algorithm>

#include "coupling/leest.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

std::string_view SurnameKey(std::string_view cleaned_name, std::string&) {
  return SurnameOf(cleaned_name);
}

std::string_view InitialsKey(std::string_view cleaned_name, std::string& buffer) {
  const std::string_view surname = SurnameOf(cleaned_name);
  if (surname.empty()) return {};
  // The + 1 steps over the comma, so "ZHANG,XL" leaves "XL"; substr would throw if nothing at all
  // followed the surname.
  const std::string_view rest = RTrim(cleaned_name.substr(surname.size() + 1));
  if (rest.empty()) return surname;
  buffer.assign(surname);
  buffer += ' ';
  buffer += rest;
  // This view points into the caller's buffer, so the next call with that buffer overwrites the
  // key.
  return buffer;
}

// The first rule is also what Of falls back to for a kind not listed.
constexpr AuthorKey kRules[] = {
    {AuthorKeyKind::kSurname, "surname", "surname column", "surname columns", SurnameKey},
    {AuthorKeyKind::kInitials, "initials", "author column by surname and initials",
     "author columns by surname and initials", InitialsKey},
};

}  // namespace

const AuthorKey& AuthorKey::Of(AuthorKeyKind kind) {
  for (const AuthorKey& rule : kRules) {
    if (rule.kind() == kind) return rule;
  }
  return kRules[0];
}

std::span<const AuthorKey> AuthorKey::All() { return kRules; }

std::string AuthorKey::Columns(long n) const {
  return std::to_string(n) + " " + (n == 1 ? column_ : columns_);
}

std::string ColumnNameOfKey(std::string_view key) {
  std::string name(key);
  // Different keys can end up equal here: "ZHANG XL" and "ZHANGXL" both give "ZHANGXL".
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
}

}  // namespace bib

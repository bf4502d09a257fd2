// Text rules of the address pass that depend on the address text alone:
// the reprint address cut after the reprint author, the doubled country,
// the country of an address, the city element used to spot a repeated
// reprint address, and the short name key of the author fallback.
#ifndef BIBCOUPLE_IMPORT_ADDRESS_RULES_H_
#define BIBCOUPLE_IMPORT_ADDRESS_RULES_H_

#include <string>
#include <string_view>

namespace bib {

// The reprint address without the reprint author's name and role: the text
// from the third character after the first ")" on ("Aaa, B (reprint
// author), Univ X, ..." gives "Univ X, ..."); the whole text when it has no
// ")". The doubled country is then dropped as DropDoubledCountry says.
std::string ReprintAddress(std::string_view joined);

// "..., Singapore, Singapore" -> "..., Singapore": when the last element
// (after the last comma, leading blanks removed) also stands right before
// that comma, the first of the two goes, unless the element names
// Luxembourg. A text without a comma becomes a blank and the text (which the
// pass then does not store); a text ending with a comma loses the comma.
std::string DropDoubledCountry(std::string_view t);

// The country of a stored address: its last element, leading blanks
// removed, cut to the width of the country column, without a final ".";
// "USA" when it contains USA or reads as a US state and ZIP code
// ("XX 12345"). The result is padded to the column width.
std::string CountryOf(std::string_view address);

// The text without its trailing blanks and, when it then ends with ".",
// without that one character.
std::string DropFinalPeriod(std::string_view t);

// The element before the country ("..., 1098 Amsterdam, Netherlands" gives
// " 1098 Amsterdam", with its leading blank); empty when the address has no
// comma at all.
std::string CityElement(std::string_view address);

// The key of an author in the short-name list when the full name of a
// bracket list is not found: the upper-cased name cut after the first
// initial ("Aaa, Bbb Ccc" gives "AAA, B"); the first three characters when
// the name has no ", ".
std::string ShortNameKey(std::string_view name);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_ADDRESS_RULES_H_

// The page of the map: one self-contained HTML file with the placeholder
// @BIBCOUPLE_MAP_DATA@ inside its data script element.
#ifndef BIBCOUPLE_MAP_MAP_PAGE_H_
#define BIBCOUPLE_MAP_MAP_PAGE_H_

#include <string_view>

namespace bib {

std::string_view MapPageTemplate();

}  // namespace bib

#endif  // BIBCOUPLE_MAP_MAP_PAGE_H_

// The map page, map.html: one self-contained HTML file that draws the map
// with sigma.js (WebGL) and works offline from a file, without any network
// request. Built from map/page/ (see its README) when the program is built.
//
// The template holds the text kMapDataPlaceholder exactly once, as the whole
// content of
//   <script type="application/json" id="bibcouple-map-data">...</script>
// The writer of map.html puts in its place one JSON object (UTF-8):
//   {"title": "...",                       shown as the page's title
//    "settings": [["Records", "500"], ...], label and value pairs, in order
//    "cluster_colors": ["#1f77b4", ...],   colour of cluster k at index k-1
//    "map": {...}}                         the object written to map.json
// with every "<", ">" and "&" written as \u003c, \u003e, \u0026 and U+2028,
// U+2029 as \u2028, \u2029, so that the data can never end the element.
#ifndef BIBCOUPLE_MAP_MAP_PAGE_H_
#define BIBCOUPLE_MAP_MAP_PAGE_H_

#include <string_view>

namespace bib {

inline constexpr std::string_view kMapDataPlaceholder = "@BIBCOUPLE_MAP_DATA@";

// The page's HTML with the placeholder in place of the data.
std::string_view MapPageTemplate();

}  // namespace bib

#endif  // BIBCOUPLE_MAP_MAP_PAGE_H_

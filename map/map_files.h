// The files of a map, each made for the program that opens it:
//   map.json               VOSviewer JSON (VOSviewer Online; VOSviewer -json)
//   vosviewer-map.txt      VOSviewer's map file (tab-separated, a header line)
//   vosviewer-network.txt  VOSviewer's network file (id, id, strength)
//   coupling.gexf          GEXF 1.3 for Gephi: positions, sizes, colours,
//                          the items' attributes, the links' cosine and
//                          co-occurrence
//   map.svg                a figure: links, items in their clusters' colours,
//                          the labels of the largest items that do not
//                          overlap, a legend
//   map.html               the page template with the map's data
// All text is UTF-8 (a key that is not UTF-8 is read as Latin-1).
#ifndef BIBCOUPLE_MAP_MAP_FILES_H_
#define BIBCOUPLE_MAP_MAP_FILES_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "map/map_model.h"

namespace bib {

inline constexpr std::array<const char*, 6> kMapFiles = {
    "map.json", "vosviewer-map.txt", "vosviewer-network.txt", "coupling.gexf", "map.svg",
    "map.html"};

// The colour of cluster k (1, 2, ...) as "#rrggbb"; the same in every file.
std::string ClusterColor(int k);

// The texts of the files.
std::string MapJson(const Map& map);
std::string VosviewerMapFile(const Map& map);
std::string VosviewerNetworkFile(const Map& map);
std::string Gexf(const Map& map, std::string_view creator);
std::string Svg(const Map& map);
// The page: `page_template` with its one placeholder replaced by the data
// object (title, settings, cluster colours, the map.json object `json`),
// written so that no text of the data can end the script element. Throws
// MapError when the template does not hold the placeholder exactly once.
std::string Page(std::string_view page_template, const Map& map, std::string_view json);

// The placeholder of the page template.
inline constexpr std::string_view kPagePlaceholder = "@BIBCOUPLE_MAP_DATA@";

}  // namespace bib

#endif  // BIBCOUPLE_MAP_MAP_FILES_H_

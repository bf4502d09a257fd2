// The map of the coupling: the authors a person looks at, their clusters
// and places, and the links between them, as every map file writes them.
//
// Terms (as VOSviewer names them): an item is an author of the map, a link a
// coupled pair of items, its strength the pair's cosine. The total link
// strength of an author is the sum of the cosines of its links.
#ifndef BIBCOUPLE_MAP_MAP_MODEL_H_
#define BIBCOUPLE_MAP_MAP_MODEL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bib {

// What `bibcouple map` is asked for.
struct MapOptions {
  long top = 1000;            // the authors with the largest total link strength; 0: all
  double min_strength = 0.0;  // links with a smaller cosine are left out
  double resolution = 1.0;    // of the modularity the clustering maximises
  uint64_t seed = 1;          // of the clustering and the layout
};

struct MapItem {
  std::string key;                     // the author key in full, as words.txt holds it
  long long citations;                 // the column sum of the author-reference matrix
  long records;                        // records naming the author under the key
  std::optional<double> average_year;  // of those records with a year
  long links = 0;                      // links of the map at this item
  double strength = 0.0;               // their total strength
  int cluster = 0;                     // 1, 2, ... by size
  double x = 0.0, y = 0.0;
};

struct MapLink {
  int a, b;         // item indexes, a < b
  long long coocc;  // the co-occurrence; -1 when the table held asterisks
  double cosine;    // the link's strength
};

struct Map {
  std::vector<MapItem> items;  // in the order of words.txt
  std::vector<MapLink> links;  // ordered by a, then b
  int clusters = 0;
  double modularity = 0.0;  // of the clusters at the resolution of the options
  // Shown with every map, in this order: the run's settings, the selection
  // and the map's own settings ("Resolution", "1").
  std::vector<std::pair<std::string, std::string>> settings;
  std::string title = "Bibliographic coupling of authors";
  std::string selection;  // "1000 of 3718 authors: the largest total link strength"
};

}  // namespace bib

#endif  // BIBCOUPLE_MAP_MAP_MODEL_H_

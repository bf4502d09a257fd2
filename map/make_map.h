// bibcouple map: the map of the coupling an analysis left in a folder.
//
// Reads the coupling (coupling_source.h), selects the authors (those with
// the largest total link strength; links below the least strength left
// out), clusters them (clustering.h), lays them out (layout.h) and writes
// the map's files (map_files.h) into the folder. Each file is written under
// a temporary name beside its own and all are renamed when all are
// complete: a map that fails leaves the folder's files as they were.
#ifndef BIBCOUPLE_MAP_MAKE_MAP_H_
#define BIBCOUPLE_MAP_MAKE_MAP_H_

#include <functional>
#include <string>
#include <string_view>

#include "map/map_model.h"

namespace bib {

struct MapRequest {
  MapOptions options;
  std::string creator;       // "bibcouple 1.0.0", in the files that name it
  std::string shown_folder;  // the folder as messages name it (the path)
  // Asked between the steps and while files are written; a signal number
  // stops the map (MapError with status 128 + that number), nothing written.
  std::function<int()> interrupted;
};

// Makes the map of the folder `folder` and returns the one-line account.
// Throws MapError (see coupling_source.h).
std::string MakeMap(const std::string& folder, const MapRequest& request,
                    std::string_view page_template);

// The map itself, without files (for tests and benchmarks).
Map BuildMap(const std::string& folder, const MapRequest& request);

}  // namespace bib

#endif  // BIBCOUPLE_MAP_MAKE_MAP_H_

// Clusters of the map: Leiden community detection (Traag, Waltman and van
// Eck, 2019) by the igraph C library, maximising the modularity of the
// links weighted by their cosine, with a resolution parameter.
#ifndef BIBCOUPLE_MAP_CLUSTERING_H_
#define BIBCOUPLE_MAP_CLUSTERING_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "map/map_model.h"

namespace bib {

struct Clustering {
  std::vector<int> cluster;  // per item: 1, 2, ... by size, largest first
  int clusters = 0;
  double modularity = 0.0;  // at the given resolution
};

// Leiden on `n` items and `links` (weights: the cosines), the modularity
// with resolution `resolution` (1: the classic modularity; larger values
// give more and smaller clusters). The same input and seed give the same
// clusters. Throws MapError (status 1) when igraph fails (out of memory),
// and with status 128 + n when `interrupted` (asked before each of
// Leiden's starts; one start is not broken off) returns a signal number n.
Clustering ClusterItems(int n, const std::vector<MapLink>& links, double resolution, uint64_t seed,
                        const std::function<int()>& interrupted = nullptr);

}  // namespace bib

#endif  // BIBCOUPLE_MAP_CLUSTERING_H_

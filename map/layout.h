// The places of the map's items: the VOS mapping technique (van Eck,
// Waltman, Dekker and van den Berg, 2010), which places items so that
//   V(x) = sum over pairs i < j of  s_ij * d_ij^2  -  d_ij
// is least, d_ij the distance of i and j and s_ij their similarity; this is
// the paper's problem (minimise the weighted sum of squared distances with
// the mean distance fixed) in its unconstrained form, whose solutions are
// the paper's scaled (Waltman, van Eck and Noyons, 2010). The similarity is
// the association strength of the links (van Eck and Waltman, 2009):
//   s_ij = 2 W a_ij / (k_i k_j)
// with a_ij the link's cosine, k_i the total link strength of i and W the
// total of all links, so an author linked to many is not pulled to the
// middle for that alone.
//
// The minimum is sought by force-directed descent with an adaptive step
// (Hu, 2005), the all-pairs repulsion summed by a Barnes-Hut quadtree on
// large maps, from a start in which each cluster's items sit around their
// cluster's place in a VOS map of the clusters (so clusters start as
// regions and the descent has little to do). Components of the links that
// are not the largest are laid out alone and set in rows below it.
// The result is normalised: centred, its principal axis horizontal, its
// root mean square distance from the centre 1.
#ifndef BIBCOUPLE_MAP_LAYOUT_H_
#define BIBCOUPLE_MAP_LAYOUT_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "map/map_model.h"

namespace bib {

struct Point {
  double x = 0.0, y = 0.0;
};

// The places of `n` items with the given links (weights: the cosines) and
// clusters (1..K, each within one component, as Leiden's are). The same
// input and seed give the same places, bit for bit. `stop` is called at
// every step of the descent (it may throw to end the layout).
std::vector<Point> LayOut(int n, const std::vector<MapLink>& links, const std::vector<int>& cluster,
                          uint64_t seed, const std::function<void()>& stop = nullptr);

// The paper's objective for the places (for tests and measurements): the
// sum of s_ij d_ij^2 over the links, the places scaled to a mean distance of
// 1. Lower is better; it does not depend on the places' scale.
double LayoutObjective(int n, const std::vector<MapLink>& links, const std::vector<Point>& at);

}  // namespace bib

#endif  // BIBCOUPLE_MAP_LAYOUT_H_

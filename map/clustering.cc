#include "map/clustering.h"

#include <igraph/igraph.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "map/coupling_source.h"

namespace bib {

namespace {

// Leiden is run from a few starts of the random stream and the clustering
// of the highest modularity kept: one start may end in a local optimum.
constexpr int kLeidenStarts = 3;
// The randomness of Leiden's refinement step, igraph's default.
constexpr double kLeidenBeta = 0.01;
// One iteration of Leiden per start: its local moves, refinement and
// aggregation, level after level until the aggregates stay put. Asking
// igraph 0.10.2 to iterate "until an iteration changes nothing" (-1) makes
// it iterate until one changes something instead: the same single
// iteration wherever an author gains by joining another, and no end where
// none does (a high resolution on a small network).
constexpr igraph_integer_t kLeidenIterations = 1;

void Check(igraph_error_t status, const char* what) {
  if (status != IGRAPH_SUCCESS)
    throw MapError(CommandFailure::kFileFailure, std::string("the clustering failed in ") + what +
                                                     ": " + igraph_strerror(status));
}

// igraph's objects, destroyed on every path.
struct IntVector {
  igraph_vector_int_t v;
  explicit IntVector(igraph_integer_t n) { Check(igraph_vector_int_init(&v, n), "a vector"); }
  ~IntVector() { igraph_vector_int_destroy(&v); }
};
struct RealVector {
  igraph_vector_t v;
  explicit RealVector(igraph_integer_t n) { Check(igraph_vector_init(&v, n), "a vector"); }
  ~RealVector() { igraph_vector_destroy(&v); }
};
struct Graph {
  igraph_t g;
  Graph(const igraph_vector_int_t& edges, igraph_integer_t n) {
    Check(igraph_create(&g, &edges, n, IGRAPH_UNDIRECTED), "the graph");
  }
  ~Graph() { igraph_destroy(&g); }
};

}  // namespace

Clustering ClusterItems(int n, const std::vector<MapLink>& links, double resolution, uint64_t seed,
                        const std::function<int()>& interrupted) {
  // igraph reports errors through its return values, never by aborting.
  // It is given no interruption handler: the igraph of Debian 12 (0.10.2)
  // does not unwind Leiden's own allocations when one answers "stop" (it
  // frees what is no longer there), so a stop is noticed between the starts.
  igraph_set_error_handler(igraph_error_handler_ignore);
  igraph_set_warning_handler(igraph_warning_handler_ignore);
  igraph_set_interruption_handler(nullptr);
  auto poll = [&interrupted] {
    if (!interrupted) return;
    if (int signal = interrupted())
      throw MapError(CommandFailure::kInterrupted, "interrupted; no map written", signal);
  };

  const auto m = static_cast<igraph_integer_t>(links.size());
  IntVector edges(2 * m);
  RealVector weights(m);
  for (igraph_integer_t e = 0; e < m; ++e) {
    VECTOR(edges.v)[2 * e] = links[e].a;
    VECTOR(edges.v)[2 * e + 1] = links[e].b;
    VECTOR(weights.v)[e] = links[e].cosine;
  }
  Graph graph(edges.v, n);

  // Modularity as Leiden's quality: node weights the strengths, the
  // resolution divided by twice the total weight.
  RealVector strength(n);
  std::vector<double> s(n, 0.0);
  double total = 0.0;
  for (const MapLink& l : links) {
    s[l.a] += l.cosine;
    s[l.b] += l.cosine;
    total += l.cosine;
  }
  for (int i = 0; i < n; ++i) VECTOR(strength.v)[i] = s[i];

  IntVector membership(n), best(n);
  // The first start's clustering, then any of a higher modularity (at a
  // high resolution every clustering's may be far below -1).
  double best_modularity = 0.0;
  for (int start = 0; start < kLeidenStarts; ++start) {
    poll();
    Check(igraph_rng_seed(igraph_rng_default(), seed * kLeidenStarts + start), "the seed");
    igraph_integer_t count = 0;
    igraph_real_t quality = 0;
    Check(igraph_community_leiden(&graph.g, &weights.v, &strength.v,
                                  total > 0 ? resolution / (2 * total) : resolution, kLeidenBeta,
                                  false, kLeidenIterations, &membership.v, &count, &quality),
          "Leiden");
    igraph_real_t q = 0;
    Check(igraph_modularity(&graph.g, &membership.v, &weights.v, resolution, false, &q),
          "the modularity");
    if (start == 0 || q > best_modularity) {
      best_modularity = q;
      Check(igraph_vector_int_update(&best.v, &membership.v), "a vector");
    }
  }

  // Clusters numbered by size, largest first; equal sizes in the order of
  // their first item.
  Clustering out;
  igraph_integer_t k = 0;
  for (int i = 0; i < n; ++i) k = std::max(k, VECTOR(best.v)[i] + 1);
  std::vector<long> size(k, 0), first(k, n);
  for (int i = 0; i < n; ++i) {
    igraph_integer_t c = VECTOR(best.v)[i];
    ++size[c];
    first[c] = std::min<long>(first[c], i);
  }
  std::vector<int> order(k);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return size[a] != size[b] ? size[a] > size[b] : first[a] < first[b];
  });
  std::vector<int> number(k, 0);
  int clusters = 0;
  for (int c : order)
    if (size[c] > 0) number[c] = ++clusters;
  out.cluster.resize(n);
  for (int i = 0; i < n; ++i) out.cluster[i] = number[VECTOR(best.v)[i]];
  out.clusters = clusters;
  out.modularity = best_modularity;
  return out;
}

}  // namespace bib

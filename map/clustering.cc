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

// The question igraph's interruption handler asks, and its answer.
const std::function<int()>* g_interrupted = nullptr;
int g_signal = 0;

igraph_error_t AskInterrupted(void*) {
  if (g_interrupted && *g_interrupted && (g_signal = (*g_interrupted)()) != 0)
    return IGRAPH_INTERRUPTED;
  return IGRAPH_SUCCESS;
}

void Check(igraph_error_t status, const char* what) {
  if (status == IGRAPH_INTERRUPTED && g_signal != 0)
    throw MapError(CommandFailure::kInterrupted, "interrupted; no map written", g_signal);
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
  // igraph reports errors through its return values, never by aborting,
  // and asks whether to stop.
  igraph_set_error_handler(igraph_error_handler_ignore);
  igraph_set_warning_handler(igraph_warning_handler_ignore);
  g_interrupted = &interrupted;
  g_signal = 0;
  igraph_set_interruption_handler(AskInterrupted);
  struct Reset {
    ~Reset() {
      igraph_set_interruption_handler(nullptr);
      g_interrupted = nullptr;
    }
  } reset;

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
  double best_modularity = -2.0;
  for (int start = 0; start < kLeidenStarts; ++start) {
    Check(igraph_rng_seed(igraph_rng_default(), seed * kLeidenStarts + start), "the seed");
    igraph_integer_t count = 0;
    igraph_real_t quality = 0;
    Check(igraph_community_leiden(&graph.g, &weights.v, &strength.v,
                                  total > 0 ? resolution / (2 * total) : resolution, kLeidenBeta,
                                  false, -1, &membership.v, &count, &quality),
          "Leiden");
    igraph_real_t q = 0;
    Check(igraph_modularity(&graph.g, &membership.v, &weights.v, resolution, false, &q),
          "the modularity");
    if (q > best_modularity) {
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

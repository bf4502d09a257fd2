// Preloaded (LD_PRELOAD) in front of igraph by the map's tests: as Leiden
// begins, the program sends itself the signal BIB_STOP_SIGNAL names, so a
// test stops a map at that event (Ctrl-C or SIGTERM while it clusters),
// never after a guessed time. Without BIB_STOP_SIGNAL it only passes on.
#include <dlfcn.h>
#include <igraph/igraph.h>

#include <csignal>
#include <cstdlib>

extern "C" igraph_error_t igraph_community_leiden(
    const igraph_t* graph, const igraph_vector_t* edge_weights, const igraph_vector_t* node_weights,
    igraph_real_t resolution, igraph_real_t beta, igraph_bool_t start,
    igraph_integer_t n_iterations, igraph_vector_int_t* membership, igraph_integer_t* nb_clusters,
    igraph_real_t* quality) {
  using Leiden = decltype(&igraph_community_leiden);
  static const auto leiden = reinterpret_cast<Leiden>(dlsym(RTLD_NEXT, "igraph_community_leiden"));
  if (const char* signal = std::getenv("BIB_STOP_SIGNAL")) std::raise(std::atoi(signal));
  return leiden(graph, edge_weights, node_weights, resolution, beta, start, n_iterations,
                membership, nb_clusters, quality);
}

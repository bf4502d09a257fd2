#include "map/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace bib {

namespace {

// Above this many items of a component the repulsion is summed by the
// quadtree; up to it, exactly over all pairs.
constexpr int kExactRepulsionLimit = 2000;
// The quadtree's opening angle: a cell seen under a smaller ratio of its
// width to its distance acts as one mass at its centre.
constexpr double kTheta = 0.7;
// Hu's adaptive step: the step shrinks by this factor after an iteration
// that did not lower the energy and grows by it after five that did.
constexpr double kStepFactor = 0.9;
constexpr int kProgressToGrow = 5;
constexpr int kItemIterations = 400;
constexpr int kClusterIterations = 1000;
// The descent ends when its step is this small a part of the layout's size.
constexpr double kMinStepRatio = 1e-3;
// Added to every squared distance: far below the precision of any distance
// but 0.
constexpr double kTiny = 1e-300;

// A seeded stream (splitmix64): the same seed gives the same numbers on
// every machine.
class Stream {
 public:
  explicit Stream(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  uint64_t state_;
};

// Similarities between the items of a system, each pair in both rows.
struct Sparse {
  std::vector<size_t> start;  // n + 1
  std::vector<int> other;
  std::vector<double> weight;
};

struct Edge {
  int a, b;
  double w;
};

Sparse MakeSparse(int n, const std::vector<Edge>& edges) {
  Sparse s;
  s.start.assign(n + 1, 0);
  for (const Edge& e : edges) {
    ++s.start[e.a + 1];
    ++s.start[e.b + 1];
  }
  for (int i = 0; i < n; ++i) s.start[i + 1] += s.start[i];
  s.other.resize(s.start[n]);
  s.weight.resize(s.start[n]);
  std::vector<size_t> at(s.start.begin(), s.start.end() - 1);
  for (const Edge& e : edges) {
    s.other[at[e.a]] = e.b;
    s.weight[at[e.a]++] = e.w;
    s.other[at[e.b]] = e.a;
    s.weight[at[e.b]++] = e.w;
  }
  return s;
}

// The association strengths of the links: 2 W a_ij / (k_i k_j).
std::vector<double> AssociationStrengths(int n, const std::vector<MapLink>& links) {
  std::vector<double> k(n, 0.0);
  double total = 0.0;
  for (const MapLink& l : links) {
    k[l.a] += l.cosine;
    k[l.b] += l.cosine;
    total += l.cosine;
  }
  std::vector<double> s(links.size(), 0.0);
  for (size_t e = 0; e < links.size(); ++e) {
    const MapLink& l = links[e];
    if (l.cosine > 0) s[e] = 2 * total * l.cosine / (k[l.a] * k[l.b]);
  }
  return s;
}

// A quadtree over weighted points for the Barnes-Hut sum of the repulsion.
class QuadTree {
 public:
  QuadTree(const std::vector<Point>& at, const std::vector<double>& mass) : at_(at), mass_(mass) {
    double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Point& p : at) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    }
    const double size = std::max({x1 - x0, y1 - y0, 1e-12}) * 1.0001;
    cells_.reserve(2 * at.size() + 1);
    cells_.push_back(Cell{x0, y0, size});
    for (int i = 0; i < static_cast<int>(at.size()); ++i) Insert(i);
    Summarise(0);
  }

  // The repulsion force on point i: m_i * sum_j m_j (x_i - x_j) / d_ij.
  Point Force(int i) const {
    const Point p = at_[i];
    double fx = 0, fy = 0;
    int stack[256];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Cell& c = cells_[stack[--top]];
      if (c.mass == 0) continue;
      const double dx = p.x - c.cx, dy = p.y - c.cy;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (c.child[0] < 0 && c.child[1] < 0 && c.child[2] < 0 && c.child[3] < 0) {
        // A leaf: its points (more than one only where they coincide).
        if (c.point == i || d == 0) continue;
        fx += c.mass * dx / d;
        fy += c.mass * dy / d;
      } else if (d > 0 && c.size < kTheta * d) {
        fx += c.mass * dx / d;
        fy += c.mass * dy / d;
      } else {
        for (int child : c.child)
          if (child >= 0 && top < 256) stack[top++] = child;
      }
    }
    return {mass_[i] * fx, mass_[i] * fy};
  }

 private:
  struct Cell {
    double x0, y0, size;
    int child[4] = {-1, -1, -1, -1};
    int point = -1;  // a leaf's first point; -1 for an inner or empty cell
    int depth = 0;
    double mass = 0, cx = 0, cy = 0;
  };
  static constexpr int kMaxDepth = 48;

  int Quadrant(const Cell& c, const Point& p) const {
    const double h = c.size / 2;
    return (p.x >= c.x0 + h ? 1 : 0) + (p.y >= c.y0 + h ? 2 : 0);
  }

  int Child(int cell, int q) {
    if (cells_[cell].child[q] < 0) {
      const Cell& c = cells_[cell];
      const double h = c.size / 2;
      Cell k{c.x0 + (q & 1 ? h : 0), c.y0 + (q & 2 ? h : 0), h};
      k.depth = c.depth + 1;
      cells_.push_back(k);
      cells_[cell].child[q] = static_cast<int>(cells_.size()) - 1;
    }
    return cells_[cell].child[q];
  }

  void Insert(int i) {
    int cell = 0;
    const Point p = at_[i];
    for (;;) {
      Cell& c = cells_[cell];
      const bool leaf = c.child[0] < 0 && c.child[1] < 0 && c.child[2] < 0 && c.child[3] < 0;
      if (leaf && c.point < 0 && c.mass == 0) {
        c.point = i;
        c.mass = mass_[i];
        c.cx = p.x * mass_[i];
        c.cy = p.y * mass_[i];
        return;
      }
      if (leaf && c.depth >= kMaxDepth) {
        // Points this close are one mass.
        c.mass += mass_[i];
        c.cx += p.x * mass_[i];
        c.cy += p.y * mass_[i];
        return;
      }
      if (leaf) {
        // Push the resident point one level down.
        const int resident = c.point;
        c.point = -1;
        c.mass = 0;
        c.cx = c.cy = 0;
        const int q = Quadrant(cells_[cell], at_[resident]);
        const int child = Child(cell, q);
        Cell& k = cells_[child];
        k.point = resident;
        k.mass = mass_[resident];
        k.cx = at_[resident].x * mass_[resident];
        k.cy = at_[resident].y * mass_[resident];
      }
      cell = Child(cell, Quadrant(cells_[cell], p));
    }
  }

  // Masses and centres of mass, bottom up (children come after parents).
  void Summarise(int) {
    for (int k = static_cast<int>(cells_.size()) - 1; k >= 0; --k) {
      Cell& c = cells_[k];
      bool leaf = true;
      double m = 0, x = 0, y = 0;
      for (int child : c.child) {
        if (child < 0) continue;
        leaf = false;
        m += cells_[child].mass;
        x += cells_[child].cx * cells_[child].mass;
        y += cells_[child].cy * cells_[child].mass;
      }
      if (leaf) {
        if (c.mass > 0) {
          c.cx /= c.mass;
          c.cy /= c.mass;
        }
      } else {
        c.mass = m;
        c.cx = m > 0 ? x / m : 0;
        c.cy = m > 0 ? y / m : 0;
      }
    }
  }

  const std::vector<Point>& at_;
  const std::vector<double>& mass_;
  std::vector<Cell> cells_;
};

// The forces -grad V on every item of a system: the attraction of its
// similar items and the repulsion of all, each item weighted by its mass.
void Forces(const Sparse& s, const std::vector<double>& mass, const std::vector<Point>& x,
            std::vector<Point>& f) {
  const int n = static_cast<int>(x.size());
  if (n <= kExactRepulsionLimit) {
    // Each pair once, over arrays of coordinates the compiler can run in
    // vector registers.
    std::vector<double> xs(n), ys(n), fx(n, 0.0), fy(n, 0.0);
    const bool unit = std::all_of(mass.begin(), mass.end(), [](double m) { return m == 1.0; });
    for (int i = 0; i < n; ++i) {
      xs[i] = x[i].x;
      ys[i] = x[i].y;
    }
    for (int i = 0; i < n; ++i) {
      const double xi = xs[i], yi = ys[i], mi = mass[i];
      double sx = 0, sy = 0;
      if (unit) {
        // Coinciding points (dx = dy = 0) add nothing: kTiny keeps the
        // division finite and is lost on any real distance. The sums
        // run in vector lanes, each lane's order fixed by the build.
#pragma omp simd reduction(+ : sx, sy)
        for (int j = i + 1; j < n; ++j) {
          const double dx = xi - xs[j], dy = yi - ys[j];
          const double inv = 1.0 / std::sqrt(dx * dx + dy * dy + kTiny);
          sx += inv * dx;
          sy += inv * dy;
          fx[j] -= inv * dx;
          fy[j] -= inv * dy;
        }
      } else {
        for (int j = i + 1; j < n; ++j) {
          const double dx = xi - xs[j], dy = yi - ys[j];
          const double inv = 1.0 / std::sqrt(dx * dx + dy * dy + kTiny);
          sx += mass[j] * inv * dx;
          sy += mass[j] * inv * dy;
          fx[j] -= mi * inv * dx;
          fy[j] -= mi * inv * dy;
        }
      }
      fx[i] += sx;
      fy[i] += sy;
    }
    for (int i = 0; i < n; ++i) f[i] = {mass[i] * fx[i], mass[i] * fy[i]};
  } else {
    QuadTree tree(x, mass);
    for (int i = 0; i < n; ++i) f[i] = tree.Force(i);
  }
  for (int i = 0; i < n; ++i) {
    double ax = 0, ay = 0;
    for (size_t e = s.start[i]; e < s.start[i + 1]; ++e) {
      const Point& o = x[s.other[e]];
      ax += s.weight[e] * (o.x - x[i].x);
      ay += s.weight[e] * (o.y - x[i].y);
    }
    f[i].x += 2 * ax;
    f[i].y += 2 * ay;
  }
}

double RootMeanSquareRadius(const std::vector<Point>& x) {
  if (x.empty()) return 0;
  double cx = 0, cy = 0;
  for (const Point& p : x) {
    cx += p.x;
    cy += p.y;
  }
  cx /= x.size();
  cy /= x.size();
  double r = 0;
  for (const Point& p : x) r += (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy);
  return std::sqrt(r / x.size());
}

// Force-directed descent with Hu's adaptive step: every item moves by the
// step along its force.
void Descend(const Sparse& s, const std::vector<double>& mass, std::vector<Point>& x,
             int max_iterations, const std::function<void()>& stop) {
  const int n = static_cast<int>(x.size());
  if (n < 2) return;
  const double size = std::max(RootMeanSquareRadius(x), 1e-9);
  const double max_step = 0.2 * size;
  double step = 0.05 * size;
  const double min_step = kMinStepRatio * size;
  double last_energy = std::numeric_limits<double>::max();
  int progress = 0;
  std::vector<Point> f(n);
  for (int it = 0; it < max_iterations && step > min_step; ++it) {
    if (stop) stop();
    Forces(s, mass, x, f);
    double energy = 0;
    for (int i = 0; i < n; ++i) {
      const double norm = std::sqrt(f[i].x * f[i].x + f[i].y * f[i].y);
      energy += norm * norm;
      if (norm > 0) {
        x[i].x += step * f[i].x / norm;
        x[i].y += step * f[i].y / norm;
      }
    }
    if (energy < last_energy) {
      if (++progress >= kProgressToGrow) {
        progress = 0;
        step = std::min(max_step, step / kStepFactor);
      }
    } else {
      progress = 0;
      step *= kStepFactor;
    }
    last_energy = energy;
  }
}

// A point in the unit disc.
Point InDisc(Stream& r) {
  const double a = 2 * M_PI * r.Uniform(), rho = std::sqrt(r.Uniform());
  return {rho * std::cos(a), rho * std::sin(a)};
}

// Lays out one connected component: the VOS map of its clusters (each a
// mass of its items' count, similar to another by the sum of the
// similarities between them), then its items around their clusters' places,
// then the descent over the items.
std::vector<Point> LayOutComponent(const std::vector<int>& items, const std::vector<Edge>& edges,
                                   const std::vector<int>& cluster_of, Stream& r,
                                   const std::function<void()>& stop) {
  const int n = static_cast<int>(items.size());
  std::vector<Point> x(n);
  if (n == 1) return x;
  // The component's clusters, numbered from 0 in the order met.
  std::vector<int> local(n);
  std::vector<int> seen;
  std::vector<double> size;
  for (int i = 0; i < n; ++i) {
    auto it = std::find(seen.begin(), seen.end(), cluster_of[i]);
    if (it == seen.end()) {
      seen.push_back(cluster_of[i]);
      size.push_back(0);
      it = seen.end() - 1;
    }
    local[i] = static_cast<int>(it - seen.begin());
    size[local[i]] += 1;
  }
  const int k = static_cast<int>(seen.size());
  std::vector<Point> centre(k);
  if (k > 1) {
    std::vector<Edge> between;
    std::vector<std::vector<double>> sum;
    if (k <= 4096) {
      sum.assign(k, std::vector<double>(k, 0.0));
      for (const Edge& e : edges) {
        int a = local[e.a], b = local[e.b];
        if (a != b) sum[std::min(a, b)][std::max(a, b)] += e.w;
      }
      for (int a = 0; a < k; ++a)
        for (int b = a + 1; b < k; ++b)
          if (sum[a][b] > 0) between.push_back({a, b, sum[a][b]});
    }
    const Sparse cs = MakeSparse(k, between);
    for (Point& c : centre) c = InDisc(r);
    Descend(cs, size, centre, kClusterIterations, stop);
  }
  const double spread = k > 1 ? RootMeanSquareRadius(centre) : 1.0;
  for (int i = 0; i < n; ++i) {
    const Point p = InDisc(r);
    const double radius = 0.5 * spread * std::sqrt(size[local[i]] / n);
    x[i] = {centre[local[i]].x + radius * p.x, centre[local[i]].y + radius * p.y};
  }
  const Sparse s = MakeSparse(n, edges);
  const std::vector<double> unit(n, 1.0);
  Descend(s, unit, x, kItemIterations, stop);
  return x;
}

struct Box {
  double x0, y0, x1, y1;
};

Box BoxOf(const std::vector<Point>& x) {
  Box b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
  for (const Point& p : x) {
    b.x0 = std::min(b.x0, p.x);
    b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x);
    b.y1 = std::max(b.y1, p.y);
  }
  return b;
}

}  // namespace

std::vector<Point> LayOut(int n, const std::vector<MapLink>& links, const std::vector<int>& cluster,
                          uint64_t seed, const std::function<void()>& stop) {
  std::vector<Point> at(n);
  if (n == 0) return at;
  const std::vector<double> s = AssociationStrengths(n, links);

  // Connected components (union-find), ordered by size, then by first item.
  std::vector<int> parent(n);
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&parent](int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (const MapLink& l : links) {
    int a = find(l.a), b = find(l.b);
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
  std::vector<std::vector<int>> components;
  std::vector<int> component_of(n, -1), index_in(n, 0);
  {
    std::vector<int> slot(n, -1);
    for (int i = 0; i < n; ++i) {
      int root = find(i);
      if (slot[root] < 0) {
        slot[root] = static_cast<int>(components.size());
        components.emplace_back();
      }
      component_of[i] = slot[root];
      index_in[i] = static_cast<int>(components[slot[root]].size());
      components[slot[root]].push_back(i);
    }
  }
  std::vector<std::vector<Edge>> edges(components.size());
  for (size_t e = 0; e < links.size(); ++e) {
    const MapLink& l = links[e];
    if (s[e] > 0) edges[component_of[l.a]].push_back({index_in[l.a], index_in[l.b], s[e]});
  }
  std::vector<int> order(components.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return components[a].size() > components[b].size(); });

  Stream r(seed);
  std::vector<std::vector<Point>> placed(components.size());
  for (int c : order) {
    std::vector<int> clusters;
    for (int i : components[c]) clusters.push_back(cluster[i]);
    placed[c] = LayOutComponent(components[c], edges[c], clusters, r, stop);
  }

  // The largest component normalised: centred, its principal axis
  // horizontal, its root mean square radius 1; the same rotation and scale
  // for the others.
  std::vector<Point>& main = placed[order[0]];
  double cx = 0, cy = 0;
  for (const Point& p : main) {
    cx += p.x;
    cy += p.y;
  }
  cx /= main.size();
  cy /= main.size();
  double sxx = 0, syy = 0, sxy = 0;
  for (const Point& p : main) {
    sxx += (p.x - cx) * (p.x - cx);
    syy += (p.y - cy) * (p.y - cy);
    sxy += (p.x - cx) * (p.y - cy);
  }
  const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
  const double cos_a = std::cos(angle), sin_a = std::sin(angle);
  const double radius = RootMeanSquareRadius(main);
  const double scale = radius > 0 ? 1.0 / radius : 1.0;
  for (std::vector<Point>& comp : placed) {
    double ox = 0, oy = 0;
    for (const Point& p : comp) {
      ox += p.x;
      oy += p.y;
    }
    ox /= comp.size();
    oy /= comp.size();
    if (&comp == &main) {
      ox = cx;
      oy = cy;
    }
    for (Point& p : comp) {
      const double dx = p.x - ox, dy = p.y - oy;
      p = {scale * (cos_a * dx + sin_a * dy), scale * (-sin_a * dx + cos_a * dy)};
    }
  }

  // The other components in rows below the largest, left to right by size.
  const Box box = BoxOf(main);
  const double gap = 0.15 * std::max(box.x1 - box.x0, 1.0);
  double cursor = box.x0, row_top = box.y0 - gap, row_height = 0;
  for (size_t k = 1; k < order.size(); ++k) {
    std::vector<Point>& comp = placed[order[k]];
    const Box b = BoxOf(comp);
    const double w = b.x1 - b.x0, h = b.y1 - b.y0;
    if (cursor > box.x0 && cursor + w > box.x1) {
      cursor = box.x0;
      row_top -= row_height + gap;
      row_height = 0;
    }
    for (Point& p : comp) p = {p.x - b.x0 + cursor, p.y - b.y1 + row_top};
    cursor += w + gap;
    row_height = std::max(row_height, h);
  }

  for (size_t c = 0; c < components.size(); ++c)
    for (size_t j = 0; j < components[c].size(); ++j) at[components[c][j]] = placed[c][j];
  return at;
}

double LayoutObjective(int n, const std::vector<MapLink>& links, const std::vector<Point>& at) {
  const std::vector<double> s = AssociationStrengths(n, links);
  double attraction = 0, distances = 0;
  for (size_t e = 0; e < links.size(); ++e) {
    const double dx = at[links[e].a].x - at[links[e].b].x, dy = at[links[e].a].y - at[links[e].b].y;
    attraction += s[e] * (dx * dx + dy * dy);
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) distances += std::hypot(at[i].x - at[j].x, at[i].y - at[j].y);
  const double mean = distances / (0.5 * n * (n - 1.0));
  return mean > 0 ? attraction / (mean * mean) : 0;
}

}  // namespace bib

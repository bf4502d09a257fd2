/*
 * Turns the coupling stored in a folder into a clustered, laid-out map and writes that map in
 * several formats. BuildMap reads the authors and links, selects authors, renumbers them as items,
 * and hands items and links first to the clustering and then to the layout, which needs the
 * clusters. MakeMap passes the finished Map to the writers, each filling a sink of StagedFiles. A
 * file is opened, written and closed in that order, and Publish follows the last Close. Poll runs
 * between the steps; the MapError it throws unwinds through StagedFiles, whose destructor removes
 * the temporary files.
 */
#include "map/make_map.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

#include "map/clustering.h"
#include "map/coupling_source.h"
#include "map/layout.h"
#include "map/map_files.h"
#include "tablestore/file_system.h"

namespace bib {

namespace {

void Poll(const MapRequest& request) {
  // With no function set the map cannot be interrupted. A result of zero lets the work go on;
  // another value travels in the MapError as the signal.
  if (!request.interrupted) return;
  if (int signal = request.interrupted())
    throw MapError(CommandFailure::kInterrupted, "interrupted; no map written", signal);
}

std::string Plain(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// A space goes before each digit that has a multiple of three digits from itself to the end: in
// 1234567 that is index 1 (6 left) and index 4 (3 left), giving "1 234 567". Expects a count of
// zero or more.
std::string Thousands(long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

// The files written under temporary names, renamed together at the end;
// those not renamed are removed.
class StagedFiles {
 public:
  explicit StagedFiles(std::string folder) : folder_(std::move(folder) + "/") {}
  // Runs after success too, when Publish has emptied the list and nothing is left to remove. A
  // descriptor of -1 was already given up by Close.
  ~StagedFiles() {
    for (const Staged& f : files_) {
      if (f.fd >= 0) ::close(f.fd);
      ::unlink(f.temp.c_str());
    }
  }

  // A new temporary file for `name`; its bytes go to the returned sink.
  ByteSink& Open(const std::string& name) {
    Staged f;
    // O_EXCL refuses a name that exists, so a leftover file is not overwritten: the number at the
    // end of the name goes up and the next name is tried. Errors other than EEXIST end the search
    // at once, and EEXIST itself does after attempt 100.
    for (int attempt = 0; f.fd < 0; ++attempt) {
      f.temp = folder_ + "." + name + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(attempt);
      f.fd = ::open(f.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (f.fd < 0 && (errno != EEXIST || attempt > 100))
        throw MapError(CommandFailure::kFileFailure,
                       "cannot write " + name + " in this folder: " + std::strerror(errno));
    }
    f.name = name;
    files_.push_back(std::move(f));
    // The sink borrows the descriptor and the Staged entry owns it, so the sink must not be
    // written to after Close. Being held by pointer, a sink stays where it is when the vector
    // grows, and references returned earlier remain valid.
    sinks_.push_back(std::make_unique<FileSink>(files_.back().fd, name));
    return *sinks_.back();
  }

  // Writes the file to disk and closes it.
  void Close(const std::string& name) {
    for (Staged& f : files_) {
      if (f.name != name || f.fd < 0) continue;
      const int fd = f.fd;
      // Given up before the calls that can fail: whichever of them throws, the destructor then
      // unlinks the file without closing the same descriptor a second time.
      f.fd = -1;
      // EINVAL and EROFS mean that the descriptor does not support syncing, not that data was
      // lost, so they pass. For other errors errno is saved first, since close may change it.
      if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        ::close(fd);
        throw MapError(CommandFailure::kFileFailure,
                       "cannot write " + name + ": " + std::strerror(err));
      }
      if (::close(fd) != 0)
        throw MapError(CommandFailure::kFileFailure,
                       "cannot write " + name + ": " + std::strerror(errno));
    }
  }

  // Gives every file its name (replacing a file, or a link, of that name).
  void Publish() {
    while (!files_.empty()) {
      const Staged& f = files_.front();
      if (::rename(f.temp.c_str(), (folder_ + f.name).c_str()) != 0)
        throw MapError(CommandFailure::kFileFailure,
                       "cannot write " + f.name + ": " + std::strerror(errno));
      // Once renamed, the entry must leave the list, or the destructor would still try to unlink
      // its temporary name. f refers to this entry and is not used after the erase.
      files_.erase(files_.begin());
    }
  }

 private:
  struct Staged {
    std::string temp, name;
    int fd = -1;
  };
  class FileSink : public ByteSink {
   public:
    FileSink(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    void Append(std::string_view bytes) override {
      // write may take only part of the bytes, so the rest is offered again. A result of 0 sets no
      // errno and is reported as EIO rather than retried without end.
      while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
          throw MapError(CommandFailure::kFileFailure,
                         "cannot write " + name_ + ": " + std::strerror(n < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<size_t>(n));
      }
    }

   private:
    int fd_;
    std::string name_;
  };

  std::string folder_;
  std::vector<Staged> files_;
  std::vector<std::unique_ptr<ByteSink>> sinks_;
};

// Sends each piece to two sinks: map.json and the page's data.
class TeeSink : public ByteSink {
 public:
  TeeSink(ByteSink& a, ByteSink& b) : a_(a), b_(b) {}
  void Append(std::string_view bytes) override {
    a_.Append(bytes);
    b_.Append(bytes);
  }

 private:
  ByteSink &a_, &b_;
};

}  // namespace

Map BuildMap(const std::string& folder, const MapRequest& request) {
  const MapOptions& o = request.options;
  PosixFileSystem fs(folder);
  CouplingSource source(fs, request.shown_folder.empty() ? folder : request.shown_folder);
  std::vector<SourceAuthor> authors = source.Authors();
  const int total = static_cast<int>(authors.size());
  Poll(request);

  // A cosine of 0 is no link even when the least strength is 0. Both readings of the links use
  // this one test, so they agree on which links count.
  auto kept = [&o](double cosine) { return cosine > 0 && cosine >= o.min_strength; };
  // The total link strength of every author; with --top 0 every coupled
  // author is selected, so the links are kept on this first reading.
  std::vector<double> strength(total, 0.0);
  std::vector<MapLink> all;
  const bool everyone = o.top <= 0;
  long polls = 0;
  source.ForEachLink([&](int a, int b, long long coocc, double cosine) {
    // True once in 65536 links, which keeps the cost of asking small. The count runs on through
    // the second reading.
    if ((++polls & 0xFFFF) == 0) Poll(request);
    if (!kept(cosine)) return;
    strength[a] += cosine;
    strength[b] += cosine;
    if (everyone) all.push_back({a, b, coocc, cosine});
  });
  std::vector<int> coupled;
  for (int i = 0; i < total; ++i)
    if (strength[i] > 0) coupled.push_back(i);
  if (coupled.size() < 3) {
    throw MapError(
        CommandFailure::kWrongRequest,
        "fewer than 3 coupled authors (" + std::to_string(coupled.size()) +
            (o.min_strength > 0 ? " with links of strength " + Plain(o.min_strength) + " or more"
                                : std::string()) +
            "): nothing to map");
  }
  std::vector<int> chosen = coupled;
  if (!everyone && static_cast<long>(coupled.size()) > o.top) {
    // chosen starts in index order and the sort is stable, so equal strengths keep the lower
    // index. With strengths 2, 5, 5, 1 and a top of 3 the order is 1, 2, 0, 3; the cut leaves 1,
    // 2, 0, and the second sort restores 0, 1, 2.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [&](int a, int b) { return strength[a] > strength[b]; });
    chosen.resize(static_cast<size_t>(o.top));
    std::sort(chosen.begin(), chosen.end());
  }
  // From author index to item index, -1 for authors not chosen. If authors 0, 2 and 5 are chosen,
  // they become items 0, 1 and 2.
  std::vector<int> item_of(total, -1);
  for (size_t k = 0; k < chosen.size(); ++k) item_of[chosen[k]] = static_cast<int>(k);

  Map map;
  for (int i : chosen) {
    MapItem it;
    it.key = authors[i].key;
    it.citations = authors[i].citations;
    it.records = authors[i].records;
    it.average_year = authors[i].average_year;
    map.items.push_back(std::move(it));
  }
  if (everyone) {
    map.links = std::move(all);
    // No -1 can turn up here: both ends of a kept link have a positive strength, so they are
    // coupled, and with everyone selected they are chosen.
    for (MapLink& l : map.links) {
      l.a = item_of[l.a];
      l.b = item_of[l.b];
    }
  } else {
    source.ForEachLink([&](int a, int b, long long coocc, double cosine) {
      if ((++polls & 0xFFFF) == 0) Poll(request);
      if (kept(cosine) && item_of[a] >= 0 && item_of[b] >= 0)
        map.links.push_back({item_of[a], item_of[b], coocc, cosine});
    });
  }
  // Counted afresh over the links on the map, unlike the strengths used for the selection. An
  // author with a link of 0.5 to a chosen author and one of 0.3 to another is ranked by 0.8 but
  // shown with 0.5.
  for (const MapLink& l : map.links) {
    for (int i : {l.a, l.b}) {
      ++map.items[i].links;
      map.items[i].strength += l.cosine;
    }
  }
  Poll(request);

  const int n = static_cast<int>(map.items.size());
  Clustering clusters = ClusterItems(n, map.links, o.resolution, o.seed, request.interrupted);
  map.clusters = clusters.clusters;
  map.modularity = clusters.modularity;
  for (int i = 0; i < n; ++i) map.items[i].cluster = clusters.cluster[i];
  Poll(request);
  std::vector<Point> at =
      LayOut(n, map.links, clusters.cluster, o.seed, [&request] { Poll(request); });
  for (int i = 0; i < n; ++i) {
    map.items[i].x = at[i].x;
    map.items[i].y = at[i].y;
  }

  const long long coupled_count = static_cast<long long>(coupled.size());
  const std::string strength_rule =
      o.min_strength > 0 ? " (links of strength " + Plain(o.min_strength) + " or more)" : "";
  // Also true when a top was asked for but is not below the number of coupled authors.
  if (static_cast<size_t>(n) == coupled.size()) {
    map.selection = "all " + Thousands(coupled_count) + " coupled authors of " + Thousands(total) +
                    strength_rule;
  } else {
    map.selection = Thousands(n) + " of " + Thousands(total) + " authors (" +
                    Thousands(coupled_count) +
                    " coupled): those with the largest total link strength" + strength_rule;
  }
  map.settings = source.info().settings;
  // WriteSvg looks for this very label to leave the line out of its legend, so the two must change
  // together.
  map.settings.push_back({"Selection", map.selection});
  map.settings.push_back({"Links", Thousands(static_cast<long long>(map.links.size()))});
  map.settings.push_back({"Minimum link strength", Plain(o.min_strength)});
  map.settings.push_back({"Clustering", "Leiden, modularity of the cosines"});
  map.settings.push_back({"Resolution", Plain(o.resolution)});
  map.settings.push_back({"Clusters", Thousands(map.clusters)});
  char q[32];
  std::snprintf(q, sizeof q, "%.4f", map.modularity);
  map.settings.push_back({"Modularity", q});
  map.settings.push_back({"Layout", "VOS mapping of the association strengths"});
  map.settings.push_back({"Seed", std::to_string(o.seed)});
  return map;
}

std::string MakeMap(const std::string& folder, const MapRequest& request,
                    std::string_view page_template) {
  Map map = BuildMap(folder, request);
  Poll(request);
  StagedFiles files(folder);
  {
    ByteSink& json = files.Open("map.json");
    // The constructor already writes the template's head to map.html, so the page must exist
    // before the JSON is sent. The same JSON goes unchanged to map.json and through page.data()
    // into the page; Finish must come before map.html is closed.
    PageWriter page(page_template, map, files.Open("map.html"));
    TeeSink both(json, page.data());
    WriteMapJson(map, both);
    page.Finish();
    files.Close("map.json");
    files.Close("map.html");
  }
  Poll(request);
  WriteVosviewerMapFile(map, files.Open("vosviewer-map.txt"));
  files.Close("vosviewer-map.txt");
  WriteVosviewerNetworkFile(map, files.Open("vosviewer-network.txt"));
  files.Close("vosviewer-network.txt");
  Poll(request);
  WriteGexf(map, request.creator, files.Open("coupling.gexf"));
  files.Close("coupling.gexf");
  Poll(request);
  WriteSvg(map, files.Open("map.svg"));
  files.Close("map.svg");
  // The last chance to stop: once the renaming starts, it is not interrupted by a poll.
  Poll(request);
  files.Publish();
  char q[32];
  std::snprintf(q, sizeof q, "%.4f", map.modularity);
  return "map: " + map.selection + "; " + Thousands(static_cast<long long>(map.links.size())) +
         " links; " + Thousands(map.clusters) + (map.clusters == 1 ? " cluster" : " clusters") +
         " (modularity " + q + "); map.html, map.json, vosviewer-map.txt, " +
         "vosviewer-network.txt, coupling.gexf, map.svg";
}

}  // namespace bib

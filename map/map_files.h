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
#include "map/map_page.h"

namespace bib {

inline constexpr std::array<const char*, 6> kMapFiles = {
    "map.json",      "vosviewer-map.txt", "vosviewer-network.txt",
    "coupling.gexf", "map.svg",           "map.html"};

// Where a file's bytes go, piece by piece.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Append(std::string_view bytes) = 0;
};

class StringSink : public ByteSink {
 public:
  void Append(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The colour of cluster k (1, 2, ...) as "#rrggbb"; the same in every file.
std::string ClusterColor(int k);

// The files, each written to a sink.
void WriteMapJson(const Map& map, ByteSink& sink);
void WriteVosviewerMapFile(const Map& map, ByteSink& sink);
void WriteVosviewerNetworkFile(const Map& map, ByteSink& sink);
void WriteGexf(const Map& map, std::string_view creator, ByteSink& sink);
void WriteSvg(const Map& map, ByteSink& sink);

// JSON data made safe inside a script element: <, >, & and the line
// separators U+2028 and U+2029 as JSON escapes.
class ScriptDataSink : public ByteSink {
 public:
  explicit ScriptDataSink(ByteSink& sink) : sink_(sink) {}
  void Append(std::string_view data) override;

 private:
  ByteSink& sink_;
  std::string pending_;  // the start of a separator cut at a piece's end
};

// The page: the template with its placeholder replaced by the data object
// {"title", "settings", "cluster_colors", "map": the map.json object}. The
// constructor writes the page up to the map object (a MapError when the
// template does not hold the placeholder exactly once), the map.json object
// goes to data(), Finish writes the rest.
class PageWriter {
 public:
  PageWriter(std::string_view page_template, const Map& map, ByteSink& page);
  ByteSink& data() { return escaper_; }
  void Finish();

 private:
  ByteSink& page_;
  ScriptDataSink escaper_;
  std::string_view tail_;
};

// map.json and the page as strings (small maps, tests).
std::string MapJson(const Map& map);
std::string Page(std::string_view page_template, const Map& map);

}  // namespace bib

#endif  // BIBCOUPLE_MAP_MAP_FILES_H_

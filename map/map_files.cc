/*
 * Writes a finished Map as JSON, VOSviewer text files, GEXF, SVG and a web page with the data
 * inside it. Each writer builds text in a string and appends it to a ByteSink, some in pieces
 * through Drain and the rest at the end. Links hold item indices from 0, while the files number
 * items from 1, so each writer that names items adds 1 to both. PageWriter frames the JSON: its
 * constructor writes the template's head and opens an object, the caller sends the map's JSON to
 * data(), and Finish closes the object and adds the template's tail.
 */
#include "map/map_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "export/utf8_text.h"
#include "map/coupling_source.h"

namespace bib {

namespace {

// Twenty colours told apart on white and in print; cluster 21 takes the
// first again.
constexpr const char* kPalette[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                    "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf",
                                    "#393b79", "#637939", "#8c6d31", "#843c39", "#7b4173",
                                    "#3182bd", "#e6550d", "#31a354", "#756bb1", "#636363"};
constexpr int kPaletteSize = sizeof kPalette / sizeof kPalette[0];

// VOSviewer Online takes clusters 1 to 1000; an item of a later cluster is
// written without one.
constexpr int kMaxVosviewerCluster = 1000;

// A number with at most `decimals` decimals, trailing zeros dropped, no
// "-0": the same bytes on every machine and locale.
std::string Num(double v, int decimals) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  std::string s(buf, r.ptr);
  // Zeros are dropped only behind a point, so 1060 with 0 decimals stays "1060". With 4 decimals
  // 1.5 goes from "1.5000" to "1.5", and -0.00001 from "-0.0000" through "-0." to "-0", which the
  // last test turns into "0".
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// Appends numbers and texts to a string without temporary strings: the
// files of a large map have millions of them.
class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  Out& operator<<(std::string_view t) {
    s_.append(t);
    return *this;
  }
  Out& operator<<(char c) {
    s_.push_back(c);
    return *this;
  }
  Out& operator<<(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, r.ptr);
    return *this;
  }
  // These overloads are needed: without them an int could become either a char or a long long, and
  // the call would be ambiguous.
  Out& operator<<(int v) { return *this << static_cast<long long>(v); }
  Out& operator<<(long v) { return *this << static_cast<long long>(v); }
  Out& operator<<(size_t v) { return *this << static_cast<long long>(v); }
  // `v` with at most `decimals` decimals, as Num writes it.
  Out& Fixed(double v, int decimals) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    char* end = r.ptr;
    // Asking for decimals guarantees a point, so the loop that drops zeros stops there at the
    // latest. It must give the same text as Num; the two change together.
    if (decimals > 0) {
      while (end[-1] == '0') --end;
      if (end[-1] == '.') --end;
    }
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
      s_.push_back('0');
    } else {
      s_.append(buf, end);
    }
    return *this;
  }

 private:
  std::string& s_;
};

std::string Coordinate(double v) { return Num(v, 4); }

void JsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // Read as unsigned, so the bytes of multi-byte UTF-8 characters are 0x80 or more and pass
  // through unchanged. As signed values they would fall below 0x20 and be escaped one by one.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Both kinds of quote are escaped as well, so the result fits an attribute value as well as
// element text.
std::string Xml(std::string_view utf8) {
  std::string out;
  for (unsigned char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // XML 1.0 allows no control characters but tab, LF and CR.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += ' ';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

std::string Label(const MapItem& item) { return ToUtf8(item.key); }

// Decides whether the VOSviewer map file has a year column at all, since a column needs a value in
// each row. The writers that can leave out a single year do not ask this.
bool EveryItemHasYear(const Map& map) {
  return std::all_of(map.items.begin(), map.items.end(),
                     [](const MapItem& i) { return i.average_year.has_value(); });
}

// The settings as one line: "Records: 500; Form: pairs; ...".
std::string SettingsLine(const Map& map) {
  std::string out;
  for (const auto& [label, value] : map.settings) {
    if (!out.empty()) out += "; ";
    out += label + ": " + value;
  }
  return out;
}

// Hands the text made so far to the sink once it is large: the files of a
// large map are written in pieces, never held whole.
void Drain(std::string& out, ByteSink& sink) {
  // The limit is 1 MiB and is tested after an item or link has been added, so the text may pass it
  // by that much. What is below the limit stays in the string: a caller must append the remainder
  // itself when it is done.
  if (out.size() < (1u << 20)) return;
  sink.Append(out);
  out.clear();
}

// Takes the digits 0 to 9 and lower-case a to f only, so the palette must be written in lower
// case: 'b' gives 98 - 97 + 10 = 11.
int Hex(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

}  // namespace

// Clusters count from 1. A number below 1 is raised to 1, as 0 would otherwise give the index -1;
// cluster 22 gives 21 % 20 = 1, the second colour.
std::string ClusterColor(int k) { return kPalette[(std::max(k, 1) - 1) % kPaletteSize]; }

void WriteMapJson(const Map& map, ByteSink& sink) {
  std::string out;
  out += "{\"network\":{\"items\":[";
  for (size_t i = 0; i < map.items.size(); ++i) {
    const MapItem& it = map.items[i];
    // The comma depends on the index and not on whether the string is empty, because Drain may
    // have emptied it in the middle of the list.
    if (i > 0) out += ',';
    out += "\n{\"id\":" + std::to_string(i + 1) + ",\"label\":";
    JsonString(out, Label(it));
    out += ",\"x\":" + Coordinate(it.x) + ",\"y\":" + Coordinate(it.y);
    if (it.cluster >= 1 && it.cluster <= kMaxVosviewerCluster)
      out += ",\"cluster\":" + std::to_string(it.cluster);
    out += ",\"weights\":{\"Citations\":" + std::to_string(it.citations) +
           ",\"Records\":" + std::to_string(it.records) + ",\"Links\":" + std::to_string(it.links) +
           ",\"Total link strength\":" + Num(it.strength, 4) + "}";
    // An item without a year has no "scores" at all, so a missing year is not mistaken for a
    // value.
    if (it.average_year) out += ",\"scores\":{\"Avg. pub. year\":" + Num(*it.average_year, 2) + "}";
    out += '}';
    Drain(out, sink);
  }
  out += "],\n\"links\":[";
  // Writes into the same string as the += lines around it, so the order of the text is kept, and
  // Drain empties it for both.
  Out o(out);
  for (size_t e = 0; e < map.links.size(); ++e) {
    const MapLink& l = map.links[e];
    if (e > 0) o << ',';
    o << "\n{\"source_id\":" << l.a + 1 << ",\"target_id\":" << l.b + 1 << ",\"strength\":";
    o.Fixed(l.cosine, 6) << '}';
    Drain(out, sink);
  }
  out += "],\n\"clusters\":[";
  // Stops at the same limit as the items' own cluster numbers, so no cluster is listed that an
  // item could not name.
  for (int k = 1; k <= std::min(map.clusters, kMaxVosviewerCluster); ++k) {
    if (k > 1) out += ',';
    out +=
        "\n{\"cluster\":" + std::to_string(k) + ",\"label\":\"Cluster " + std::to_string(k) + "\"}";
  }
  out +=
      "]},\n\"config\":{\"terminology\":{\"item\":\"author\",\"items\":\"authors\","
      "\"link\":\"coupling link\",\"links\":\"coupling links\",\"link_strength\":\"cosine\","
      "\"total_link_strength\":\"total cosine\"}},\n\"info\":{\"title\":";
  JsonString(out, map.title);
  out += ",\"description\":";
  std::string description;
  // Escaped twice, in this order: Xml makes labels and values harmless to the markup of the
  // description, and JsonString then makes the whole text, tags included, a JSON string. A value
  // "a<b" thus stands in the file as "a&lt;b".
  for (const auto& [label, value] : map.settings)
    description += "<b>" + Xml(label) + ":</b> " + Xml(value) + "<br>";
  JsonString(out, description);
  out += "}}\n";
  sink.Append(out);
}

void WriteVosviewerMapFile(const Map& map, ByteSink& sink) {
  const bool years = EveryItemHasYear(map);
  std::string out =
      "id\tlabel\tx\ty\tcluster\tweight<Citations>\tweight<Records>\tweight<Links>\t"
      "weight<Total link strength>";
  if (years) out += "\tscore<Avg. pub. year>";
  out += '\n';
  for (size_t i = 0; i < map.items.size(); ++i) {
    const MapItem& it = map.items[i];
    std::string label = Label(it);
    // A tab would shift the columns and a quote would be taken for the start of a quoted field.
    // The label is therefore put in quotes, its own quotes doubled and its tabs made spaces: a"b
    // becomes "a""b".
    if (label.find_first_of("\t\"") != std::string::npos) {
      std::string quoted = "\"";
      for (char c : label) {
        if (c == '"') quoted += '"';
        quoted += c == '\t' ? ' ' : c;
      }
      label = quoted + "\"";
    }
    // A cluster past the limit leaves its field empty, but the tab after it is still written, so
    // the later columns stay under their headings.
    out += std::to_string(i + 1) + '\t' + label + '\t' + Coordinate(it.x) + '\t' +
           Coordinate(it.y) + '\t' +
           (it.cluster <= kMaxVosviewerCluster ? std::to_string(it.cluster) : "") + '\t' +
           std::to_string(it.citations) + '\t' + std::to_string(it.records) + '\t' +
           std::to_string(it.links) + '\t' + Num(it.strength, 4);
    // Safe to dereference because years is true only if each item has one.
    if (years) out += '\t' + Num(*it.average_year, 2);
    out += '\n';
  }
  sink.Append(out);
}

void WriteVosviewerNetworkFile(const Map& map, ByteSink& sink) {
  std::string out;
  Out o(out);
  for (const MapLink& l : map.links) {
    // The numbers must match the id column of the VOSviewer map file, which also counts items from
    // 1 in the order of map.items.
    o << l.a + 1 << '\t' << l.b + 1 << '\t';
    o.Fixed(l.cosine, 6) << '\n';
    Drain(out, sink);
  }
  sink.Append(out);
}

void WriteGexf(const Map& map, std::string_view creator, ByteSink& sink) {
  // Gephi's units are screen pixels: the map's coordinates (about -2 to 2)
  // are spread over some 800 of them, and the items drawn 4 to 30 wide.
  constexpr double kSpread = 200.0;
  // Starts at 1 so that the division below is defined when no item has citations; such items then
  // get the smallest size.
  long long most = 1;
  for (const MapItem& it : map.items) most = std::max(most, it.citations);
  std::string out;
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<gexf xmlns=\"http://gexf.net/1.3\" xmlns:viz=\"http://gexf.net/1.3/viz\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:schemaLocation=\"http://gexf.net/1.3 http://gexf.net/1.3/gexf.xsd\" "
      "version=\"1.3\">\n"
      "  <meta>\n    <creator>" +
      Xml(creator) + "</creator>\n    <description>" + Xml(map.title + ". " + SettingsLine(map)) +
      "</description>\n  </meta>\n"
      "  <graph defaultedgetype=\"undirected\" mode=\"static\">\n"
      "    <attributes class=\"node\">\n"
      "      <attribute id=\"cluster\" title=\"cluster\" type=\"integer\"/>\n"
      "      <attribute id=\"citations\" title=\"citations\" type=\"long\"/>\n"
      "      <attribute id=\"records\" title=\"records\" type=\"integer\"/>\n"
      "      <attribute id=\"avg_year\" title=\"avg. pub. year\" type=\"double\"/>\n"
      "      <attribute id=\"links\" title=\"links\" type=\"integer\"/>\n"
      "      <attribute id=\"strength\" title=\"total link strength\" type=\"double\"/>\n"
      "    </attributes>\n"
      "    <attributes class=\"edge\">\n"
      "      <attribute id=\"coocc\" title=\"co-occurrence\" type=\"long\"/>\n"
      "    </attributes>\n"
      "    <nodes>\n";
  for (size_t i = 0; i < map.items.size(); ++i) {
    const MapItem& it = map.items[i];
    const std::string color = ClusterColor(it.cluster);
    // Turns the two hex digits at `at` and `at + 1` into a decimal channel. For "#1f77b4"
    // positions 1, 3 and 5 give 31, 119 and 180; position 0 is the hash sign.
    auto channel = [&color](int at) {
      return std::to_string(Hex(color[at]) * 16 + Hex(color[at + 1]));
    };
    // The root makes the area, not the width, follow the citations: with 25 of at most 100 the
    // size is 4 + 26 * 0.5 = 17. The position is scaled by kSpread, so an x of 1.5 is written as
    // 300.
    out += "      <node id=\"" + std::to_string(i + 1) + "\" label=\"" + Xml(Label(it)) +
           "\">\n        <attvalues>\n"
           "          <attvalue for=\"cluster\" value=\"" +
           std::to_string(it.cluster) + "\"/>\n          <attvalue for=\"citations\" value=\"" +
           std::to_string(it.citations) + "\"/>\n          <attvalue for=\"records\" value=\"" +
           std::to_string(it.records) + "\"/>\n";
    if (it.average_year)
      out += "          <attvalue for=\"avg_year\" value=\"" + Num(*it.average_year, 2) + "\"/>\n";
    out += "          <attvalue for=\"links\" value=\"" + std::to_string(it.links) +
           "\"/>\n          <attvalue for=\"strength\" value=\"" + Num(it.strength, 4) +
           "\"/>\n        </attvalues>\n        <viz:color r=\"" + channel(1) + "\" g=\"" +
           channel(3) + "\" b=\"" + channel(5) + "\"/>\n        <viz:position x=\"" +
           Num(kSpread * it.x, 2) + "\" y=\"" + Num(kSpread * it.y, 2) +
           "\" z=\"0\"/>\n        <viz:size value=\"" +
           Num(4 + 26 * std::sqrt(static_cast<double>(it.citations) / most), 2) +
           "\"/>\n      </node>\n";
    Drain(out, sink);
  }
  out += "    </nodes>\n    <edges>\n";
  Out o(out);
  for (size_t e = 0; e < map.links.size(); ++e) {
    const MapLink& l = map.links[e];
    // Edge ids count from 0, but source and target are node ids and count from 1.
    o << "<edge id=\"" << e << "\" source=\"" << l.a + 1 << "\" target=\"" << l.b + 1
      << "\" weight=\"";
    o.Fixed(l.cosine, 6) << '"';
    // A negative co-occurrence is not written: the edge is then closed without attributes.
    if (l.coocc >= 0) {
      o << "><attvalues><attvalue for=\"coocc\" value=\"" << l.coocc << "\"/></attvalues></edge>\n";
    } else {
      o << "/>\n";
    }
    Drain(out, sink);
  }
  out += "    </edges>\n  </graph>\n</gexf>\n";
  sink.Append(out);
}

void WriteSvg(const Map& map, ByteSink& sink) {
  // The page: the map in a square on the left, the legend on the right.
  constexpr double kMapSize = 1000, kMargin = 40, kLegend = 380;
  constexpr double kWidth = kMapSize + kLegend, kHeight = kMapSize + 60;
  constexpr int kMaxLinks = 1000;  // the strongest, as VOSviewer draws by default
  constexpr int kMaxLegend = 20;   // clusters named in the legend
  constexpr size_t kMaxLabels = 400;

  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  // The bounds start at an item and not at 0, so a map that does not contain the origin is not
  // shrunk to include it.
  if (!map.items.empty()) {
    x0 = x1 = map.items[0].x;
    y0 = y1 = map.items[0].y;
  }
  for (const MapItem& it : map.items) {
    x0 = std::min(x0, it.x);
    x1 = std::max(x1, it.x);
    y0 = std::min(y0, it.y);
    y1 = std::max(y1, it.y);
  }
  // The larger extent decides the scale, so both axes keep the same one and the shape is not
  // distorted. The floor of 1e-9 avoids a division by zero when all items share one place.
  const double span = std::max({x1 - x0, y1 - y0, 1e-9});
  const double scale = (kMapSize - 2 * kMargin) / span;
  // Centres the shorter side. With x from -2 to 2 and y from -1 to 1 the scale is 920 / 4 = 230,
  // ox is 40 and oy is 100 + (920 - 460) / 2 = 330. The extra 60 in oy leaves room for the two
  // lines of the title.
  const double ox = kMargin + (kMapSize - 2 * kMargin - scale * (x1 - x0)) / 2;
  const double oy = 60 + kMargin + (kMapSize - 2 * kMargin - scale * (y1 - y0)) / 2;
  // y grows upwards on the map, downwards on the page.
  auto px = [&](double x) { return ox + scale * (x - x0); };
  // Measured from the top, y1. In the example above y = 1 lands at 330 and y = -1 at 330 + 460 =
  // 790.
  auto py = [&](double y) { return oy + scale * (y1 - y); };
  long long most = 1;
  for (const MapItem& it : map.items) most = std::max(most, it.citations);
  // From 2 for an item without citations to 14 for the most cited; a quarter of the most gives 2 +
  // 12 * 0.5 = 8.
  auto radius = [&](const MapItem& it) {
    return 2.0 + 12.0 * std::sqrt(static_cast<double>(it.citations) / most);
  };

  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      Num(kWidth, 0) + "\" height=\"" + Num(kHeight, 0) + "\" viewBox=\"0 0 " + Num(kWidth, 0) +
      " " + Num(kHeight, 0) +
      "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      "<text x=\"20\" y=\"32\" font-size=\"20\" font-weight=\"bold\">" +
      Xml(map.title) + "</text>\n<text x=\"20\" y=\"54\" font-size=\"13\" fill=\"#444444\">" +
      Xml(map.selection) + "</text>\n";

  // The strongest links, faint, under the items.
  std::vector<size_t> strongest(map.links.size());
  std::iota(strongest.begin(), strongest.end(), 0);
  const size_t shown = std::min<size_t>(strongest.size(), kMaxLinks);
  // Only the first `shown` places are put in order, which is cheaper than sorting millions of
  // links. partial_sort is not stable, so equal cosines are told apart by index; without that the
  // choice at the cut could differ between libraries.
  std::partial_sort(strongest.begin(), strongest.begin() + shown, strongest.end(),
                    [&](size_t a, size_t b) {
                      return map.links[a].cosine != map.links[b].cosine
                                 ? map.links[a].cosine > map.links[b].cosine
                                 : a < b;
                    });
  out += "<g stroke=\"#9a9a9a\" stroke-opacity=\"0.35\" stroke-width=\"0.8\">\n";
  for (size_t k = 0; k < shown; ++k) {
    const MapLink& l = map.links[strongest[k]];
    const MapItem &a = map.items[l.a], &b = map.items[l.b];
    out += "<line x1=\"" + Num(px(a.x), 1) + "\" y1=\"" + Num(py(a.y), 1) + "\" x2=\"" +
           Num(px(b.x), 1) + "\" y2=\"" + Num(py(b.y), 1) + "\"/>\n";
  }
  out += "</g>\n";

  // The items, the largest drawn last.
  std::vector<size_t> by_size(map.items.size());
  std::iota(by_size.begin(), by_size.end(), 0);
  // Ascending, because SVG paints later elements over earlier ones. The labels below walk the same
  // list from its end, so the most cited items choose their places first.
  std::stable_sort(by_size.begin(), by_size.end(), [&](size_t a, size_t b) {
    return map.items[a].citations < map.items[b].citations;
  });
  out += "<g fill-opacity=\"0.85\" stroke=\"#ffffff\" stroke-width=\"0.6\">\n";
  for (size_t i : by_size) {
    const MapItem& it = map.items[i];
    out += "<circle cx=\"" + Num(px(it.x), 1) + "\" cy=\"" + Num(py(it.y), 1) + "\" r=\"" +
           Num(radius(it), 1) + "\" fill=\"" + ClusterColor(it.cluster) + "\"><title>" +
           Xml(Label(it)) + " (cluster " + std::to_string(it.cluster) + ", " +
           std::to_string(it.citations) + " citations)</title></circle>\n";
  }
  out += "</g>\n";

  // Labels of the largest items, each placed only where it overlaps no
  // label placed before it; their width estimated from the letters.
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> taken;
  out += "<g font-size=\"11\" fill=\"#222222\" text-anchor=\"middle\">\n";
  // Only placed labels count towards the limit. An item whose label does not fit is passed over,
  // and smaller items after it may still find room.
  for (auto it = by_size.rbegin(); it != by_size.rend() && taken.size() < kMaxLabels; ++it) {
    const MapItem& item = map.items[*it];
    const std::string label = Label(item);
    size_t letters = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
    // letter counts once.
    for (unsigned char c : label) letters += (c & 0xC0) != 0x80;
    const double font = 9 + 5 * std::sqrt(static_cast<double>(item.citations) / most);
    // For the most cited item the font is 9 + 5 = 14, so a label of 10 letters is taken to be 0.62
    // * 14 * 10 = 86.8 wide and 16.1 high.
    const double w = 0.62 * font * letters, h = font * 1.15;
    // The label is centred over its item, with its lower edge 2 above the circle.
    const double cx = px(item.x), cy = py(item.y) - radius(item) - 2;
    const Box b{cx - w / 2, cy - h, cx + w / 2, cy};
    // Keeps labels off the legend on the right and the title above. The bottom needs no test: a
    // label stands above its item, and item centres end at 1020 on a page 1060 high.
    if (b.x0 < 0 || b.x1 > kMapSize || b.y0 < 60) continue;
    bool free = true;
    for (const Box& t : taken) {
      // Two boxes overlap only if they do so on both axes. The comparisons are strict, so labels
      // may touch.
      if (b.x0 < t.x1 && t.x0 < b.x1 && b.y0 < t.y1 && t.y0 < b.y1) {
        free = false;
        break;
      }
    }
    if (!free) continue;
    taken.push_back(b);
    // The baseline is raised by a fifth of the font size within the box, which leaves space for
    // letters that reach below the line.
    out += "<text x=\"" + Num(cx, 1) + "\" y=\"" + Num(cy - 0.2 * font, 1) + "\" font-size=\"" +
           Num(font, 1) + "\">" + Xml(label) + "</text>\n";
  }
  out += "</g>\n";

  // The legend: the clusters with their sizes, then the settings.
  std::vector<long> size(map.clusters + 1, 0);
  for (const MapItem& it : map.items)
    if (it.cluster >= 1 && it.cluster <= map.clusters) ++size[it.cluster];
  // The running baseline of the legend: each row adds its height before it is written, and the
  // settings go on where the clusters end. With 3 clusters the last is at 166, the heading
  // "Settings" at 206 and the first setting at 225.
  double y = 100;
  const double lx = kMapSize + 10;
  out += "<g font-size=\"13\">\n<text x=\"" + Num(lx, 0) + "\" y=\"" + Num(y, 0) +
         "\" font-weight=\"bold\">Clusters</text>\n";
  for (int k = 1; k <= std::min(map.clusters, kMaxLegend); ++k) {
    y += 22;
    out += "<circle cx=\"" + Num(lx + 8, 0) + "\" cy=\"" + Num(y - 4, 0) + "\" r=\"7\" fill=\"" +
           ClusterColor(k) + "\"/><text x=\"" + Num(lx + 22, 0) + "\" y=\"" + Num(y, 0) +
           "\">Cluster " + std::to_string(k) + " (" + std::to_string(size[k]) +
           (size[k] == 1 ? " author)" : " authors)") + "</text>\n";
  }
  if (map.clusters > kMaxLegend) {
    y += 22;
    out += "<text x=\"" + Num(lx, 0) + "\" y=\"" + Num(y, 0) + "\">and " +
           std::to_string(map.clusters - kMaxLegend) + " smaller clusters</text>\n";
  }
  y += 40;
  out += "<text x=\"" + Num(lx, 0) + "\" y=\"" + Num(y, 0) +
         "\" font-weight=\"bold\">Settings</text>\n";
  for (const auto& [label, value] : map.settings) {
    if (label == "Selection") continue;  // the line under the title
    y += 19;
    out += "<text x=\"" + Num(lx, 0) + "\" y=\"" + Num(y, 0) + "\" font-size=\"12\">" + Xml(label) +
           ": " + Xml(value) + "</text>\n";
  }
  out += "</g>\n</svg>\n";
  sink.Append(out);
}

PageWriter::PageWriter(std::string_view page_template, const Map& map, ByteSink& page)
    : page_(page), escaper_(page) {
  // Checked before anything is appended, so a wrong template leaves the page empty. The second
  // search starts one character after the first match; a second match would leave it open where
  // the data belongs.
  const size_t at = page_template.find(kMapDataPlaceholder);
  if (at == std::string_view::npos ||
      page_template.find(kMapDataPlaceholder, at + 1) != std::string_view::npos)
    throw MapError(CommandFailure::kFileFailure,
                   "the page template does not hold its data placeholder once");
  tail_ = page_template.substr(at + kMapDataPlaceholder.size());
  // The template's own text goes straight to the page, since its markup must stay as it is; only
  // the data passes through the escaper.
  page_.Append(page_template.substr(0, at));
  std::string data = "{\"title\":";
  JsonString(data, map.title);
  data += ",\"settings\":[";
  for (size_t i = 0; i < map.settings.size(); ++i) {
    if (i > 0) data += ',';
    data += '[';
    JsonString(data, map.settings[i].first);
    data += ',';
    JsonString(data, map.settings[i].second);
    data += ']';
  }
  data += "],\"cluster_colors\":[";
  // The colour of cluster k stands at index k - 1. The list covers each cluster, without the limit
  // that the VOSviewer files have.
  for (int k = 1; k <= map.clusters; ++k) {
    if (k > 1) data += ',';
    data += '"' + ClusterColor(k) + '"';
  }
  // The object is left open here: the next thing sent must be one complete JSON value, the map,
  // and Finish adds the closing brace.
  data += "],\"map\":";
  escaper_.Append(data);
}

void PageWriter::Finish() {
  // Goes through the escaper after the map's JSON. That JSON ends in plain ASCII, so no cut
  // character is still pending at this point.
  escaper_.Append("}");
  page_.Append(tail_);
}

void ScriptDataSink::Append(std::string_view data) {
  // Inside a script element the data must not hold "</script" or "<!--":
  // every <, > and & is written as a JSON escape (they stand only inside
  // strings), and so are the two line separators that end a line in older
  // JavaScript. A separator cut between two pieces is completed first.
  std::string out;
  out.reserve(data.size() + data.size() / 16 + 8);
  std::string joined;
  // The bytes held back go in front of the new piece: if one piece ends in E2 80 and the next
  // begins with A8, the joined text holds the whole separator. data then views `joined`, which is
  // why that string is declared outside this block.
  if (!pending_.empty()) {
    joined = pending_ + std::string(data);
    data = joined;
    pending_.clear();
  }
  for (size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2') {
      // E2 begins many characters, and two more bytes are needed to tell which. If the piece ends
      // before them, the rest is kept for the next call and nothing of it is written yet.
      if (i + 2 >= data.size()) {
        pending_.assign(data.substr(i));
        break;
      }
      if (data[i + 1] == '\x80' && (data[i + 2] == '\xA8' || data[i + 2] == '\xA9')) {
        out += data[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
        i += 2;
      } else {
        // Another character beginning with E2, such as the en dash E2 80 93: this byte is copied,
        // and the following turns of the loop copy the other two.
        out += c;
      }
    } else {
      out += c;
    }
  }
  sink_.Append(out);
}

std::string MapJson(const Map& map) {
  StringSink s;
  WriteMapJson(map, s);
  // The text is a member of a local object, which a plain return would copy; the move avoids a
  // second copy of a large map.
  return std::move(s.text);
}

std::string Page(std::string_view page_template, const Map& map) {
  StringSink s;
  PageWriter page(page_template, map, s);
  // The same order as for the page on disk: constructor, map, Finish. Here the JSON goes to the
  // page alone.
  WriteMapJson(map, page.data());
  page.Finish();
  return std::move(s.text);
}

}  // namespace bib

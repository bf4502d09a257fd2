// An export of nine records whose coupling is worked out by hand, for the
// tests of the choice of authors and of explain: its authors, references
// and the figures of every option stand in the comment on Records().
#ifndef BIBCOUPLE_TESTS_COUPLING_AUTHOR_FIXTURE_H_
#define BIBCOUPLE_TESTS_COUPLING_AUTHOR_FIXTURE_H_

#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace bib {

struct FixtureRecord {
  std::vector<std::string> authors;
  std::vector<std::string> references;
};

// The export of the records, the n-th with the title "Paper number n of the
// fixture" unless `titles` gives it another.
inline std::string ExportOf(const std::vector<FixtureRecord>& records,
                            const std::map<int, std::string>& titles = {}) {
  std::string data = "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n";
  int n = 0;
  for (const FixtureRecord& r : records) {
    ++n;
    data += "PT J\r\n";
    for (size_t i = 0; i < r.authors.size(); ++i)
      data += (i == 0 ? "AU " : "   ") + r.authors[i] + "\r\n";
    data +=
        "TI " +
        (titles.count(n) ? titles.at(n) : "Paper number " + std::to_string(n) + " of the fixture") +
        "\r\n";
    for (size_t i = 0; i < r.references.size(); ++i)
      data += (i == 0 ? "CR " : "   ") + r.references[i] + "\r\n";
    data += "PY " + std::to_string(2000 + n) + "\r\nUT WOS:00000000000" + std::to_string(n) +
            "\r\nER\r\n\r\n";
  }
  return data + "EF\r\n";
}

inline const std::string kR1 = "Ref1 A, 2001, J ONE, V1, P1";
inline const std::string kR2 = "Ref2 B, 2002, J TWO, V2, P2";
inline const std::string kR3 = "Ref3 C, 2003, J THREE, V3, P3";
inline const std::string kR4 = "Ref4 D, 2004, J FOUR, V4, P4";
inline const std::string kR5 = "Ref5 E, 2005, J FIVE, V5, P5";

// Records n1 to n9. With a cited reference: AMES n1 n2 n5, BELL n1 n3 n9,
// COLE n4 n5, DUNN n5 n8, EDDY n5, FOX n6, GRAY n6; HALE (n7) cites
// nothing. n5 has four authors. Per reference, the counts of the columns
// (each citing record's authors):
//   Ref1  n1 AMES BELL, n4 COLE           AMES 1 BELL 1 COLE 1
//   Ref2  n1 AMES BELL, n5 AMES COLE DUNN EDDY, n9 BELL
//                                         AMES 2 BELL 2 COLE 1 DUNN 1 EDDY 1
//   Ref3  n2 AMES, n3 BELL                AMES 1 BELL 1
//   Ref4  n5 AMES COLE DUNN EDDY, n8 DUNN AMES 1 COLE 1 DUNN 2 EDDY 1
//   Ref5  n6 FOX GRAY                     FOX 1 GRAY 1
// Sums of squares: AMES 7, BELL 6, COLE 3, DUNN 5, EDDY 2, FOX 1, GRAY 1.
inline std::vector<FixtureRecord> Records() {
  return {
      {{"Ames, A", "Bell, B"}, {kR1, kR2}},
      {{"Ames, A"}, {kR3}},
      {{"Bell, B"}, {kR3}},
      {{"Cole, C"}, {kR1}},
      {{"Ames, A", "Cole, C", "Dunn, D", "Eddy, E"}, {kR2, kR4}},
      {{"Fox, F", "Gray, G"}, {kR5}},
      {{"Hale, H"}, {}},
      {{"Dunn, D"}, {kR4}},
      {{"Bell, B"}, {kR2}},
  };
}

inline std::vector<std::string> WordsOf(const testing::Folder& dir) {
  const std::string words = dir.Read("words.txt");
  std::vector<std::string> keys;
  for (size_t at = 0; at + 82 <= words.size(); at += 82) {
    std::string s = words.substr(at, 80);
    keys.push_back(s.erase(s.find_last_not_of(' ') + 1));
  }
  return keys;
}

}  // namespace bib

#endif  // BIBCOUPLE_TESTS_COUPLING_AUTHOR_FIXTURE_H_

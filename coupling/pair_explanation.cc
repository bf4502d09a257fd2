/*
 * Resolves a name to one author column, and works out from the tables why two such columns are
 * coupled. ExplainPair first turns both authors' record lists into weights per record, then scans
 * the reference table once to gather counts and citations. Couplings, their ranking and the cosine
 * follow from memory alone. The ranking must be final before the citing records are built, since
 * they refer to references by rank. Both table scans share the one slot, so the first table is
 * closed before the second is opened.
 */
#include "coupling/pair_explanation.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "coupling/author_key.h"
#include "coupling/leest.h"
#include "stage/schema.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

// The columns whose keys satisfy `fits`.
template <typename Fits>
std::vector<int> ColumnsWhere(const std::vector<std::string>& keys, Fits fits) {
  std::vector<int> found;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (fits(keys[i])) found.push_back(static_cast<int>(i));
  }
  return found;
}

}  // namespace

// An exact match wins at once, even when other keys differ from it only in case. After that the
// tests run from strict to loose, and the first that finds anything decides.
NameMatch MatchAuthorName(const std::vector<std::string>& keys, std::string_view name,
                          AuthorKeyKind rule) {
  NameMatch match;
  if (name.empty()) return match;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == name) {
      match.column = static_cast<int>(i);
      return match;
    }
  }
  const std::string upper = Upper(name);
  std::string buffer;
  const std::string as_key(AuthorKey::Of(rule).KeyOf(CleanAuthorName(upper), buffer));
  // With keys SMITH and SMITHSON, "smith" settles on SMITH in the first test, so the prefix test
  // never makes it ambiguous. The check on as_key keeps a name that yields no key from matching an
  // empty one.
  const std::vector<std::vector<int>> tries = {
      ColumnsWhere(keys, [&](const std::string& k) { return Upper(k) == upper; }),
      ColumnsWhere(keys, [&](const std::string& k) { return !as_key.empty() && k == as_key; }),
      ColumnsWhere(keys, [&](const std::string& k) { return Upper(k).starts_with(upper); }),
  };
  for (const std::vector<int>& found : tries) {
    if (found.size() == 1) {
      match.column = found[0];
      return match;
    }
    // Several hits end the search with column still -1; a looser test could not narrow them down.
    if (found.size() > 1) {
      for (int c : found) match.candidates.push_back(keys[static_cast<size_t>(c)]);
      return match;
    }
  }
  return match;
}

// Both a and b must be valid indexes into `chosen`; they are not checked here.
PairExplanation ExplainPair(TableRef db, const ChosenAuthors& chosen, int a, int b,
                            Coauthored coauthored) {
  PairExplanation result;
  result.a = chosen.keys[static_cast<size_t>(a)];
  result.b = chosen.keys[static_cast<size_t>(b)];
  const std::vector<AuthorRecord>& of_a = chosen.records[static_cast<size_t>(a)];
  const std::vector<AuthorRecord>& of_b = chosen.records[static_cast<size_t>(b)];
  // Each record's author rows under either key (0: not the author's).
  struct Weights {
    Count a = 0, b = 0;
  };
  std::unordered_map<std::string, Weights> weights;
  for (const AuthorRecord& r : of_a) weights[r.record].a = static_cast<Count>(r.authors);
  for (const AuthorRecord& r : of_b) weights[r.record].b = static_cast<Count>(r.authors);

  // Every reference the records of either author cite, with its counts,
  // and how often each record cites each.
  struct Reference {
    std::string text;
    Count a = 0, b = 0;
  };
  std::vector<Reference> references;
  std::unordered_map<std::string, size_t> reference_at;
  std::unordered_map<std::string, std::map<size_t, Count>> cites;  // by record
  db.Use(kReferenceTable);
  const Column nr = db.Col(kRecordKey);
  const Column cr = db.Col(kReferenceColumn);
  for (db.GoTop(); !db.Eof(); db.Skip()) {
    if (db.Deleted()) continue;
    auto w = weights.find(std::string(RTrim(db.Raw(nr))));
    if (w == weights.end()) continue;
    const std::string text(RTrim(db.Raw(cr)));
    // The index is the reference's place in first-seen order. Indexes, unlike pointers, stay good
    // while the vector grows.
    auto [at, added] = reference_at.try_emplace(text, references.size());
    if (added) references.push_back({text, 0, 0});
    references[at->second].a += w->second.a;
    references[at->second].b += w->second.b;
    ++cites[w->first][at->second];
  }
  db.Close();

  // The couplings, less the parts of the records of both with skip.
  std::vector<WideCount> coupling(references.size(), 0);
  // The squares take the full counts, before any part is taken off, so skip lowers the cosine's
  // numerator only.
  for (size_t i = 0; i < references.size(); ++i) {
    const Reference& r = references[i];
    result.squares_a += static_cast<WideCount>(r.a) * r.a;
    result.squares_b += static_cast<WideCount>(r.b) * r.b;
    coupling[i] = static_cast<WideCount>(r.a) * r.b;
  }
  // Say a record with weights 2 and 1 cites a reference twice, and another of b alone, weight 1,
  // cites it once. The counts are 4 and 3, the coupling 12; the shared record's part is 4 * 2 = 8,
  // which leaves 4.
  if (coauthored == Coauthored::kSkip) {
    for (const auto& [record, w] : weights) {
      if (w.a == 0 || w.b == 0) continue;
      for (const auto& [i, m] : cites[record])
        coupling[i] -= static_cast<WideCount>(m * w.a) * (m * w.b);
    }
  }
  // Maps a first-seen index to its rank in the result; SIZE_MAX marks a reference that does not
  // couple the pair.
  std::vector<size_t> place(references.size(), SIZE_MAX);
  std::vector<size_t> order;
  for (size_t i = 0; i < references.size(); ++i) {
    if (coupling[i] > 0) {
      order.push_back(i);
      result.coocc += coupling[i];
    } else if (references[i].a > 0 && references[i].b > 0) {
      ++result.coauthored_only;
    }
  }
  // Texts are distinct, so ties resolve fully and the order does not depend on that of the table's
  // rows.
  std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    if (coupling[x] != coupling[y]) return coupling[x] > coupling[y];
    return references[x].text < references[y].text;
  });
  for (size_t i : order) {
    place[i] = result.references.size();
    result.references.push_back(
        {std::move(references[i].text), references[i].a, references[i].b, coupling[i]});
  }
  result.cosine = CosineOf(result.coocc, static_cast<double>(result.squares_a),
                           static_cast<double>(result.squares_b));

  // The records citing coupling references, then their UT, year and title.
  std::unordered_map<std::string, std::vector<CitingRecord*>> wanted;
  auto citing = [&](const std::vector<AuthorRecord>& records, std::vector<CitingRecord>& out) {
    for (const AuthorRecord& r : records) {
      CitingRecord c;
      c.record = r.record;
      for (const auto& [i, m] : cites[r.record]) {
        if (place[i] != SIZE_MAX) c.references.push_back(place[i]);
      }
      // The citations came in first-seen order, which need not be rank order.
      std::sort(c.references.begin(), c.references.end());
      if (!c.references.empty()) out.push_back(std::move(c));
    }
  };
  citing(of_a, result.records_a);
  citing(of_b, result.records_b);
  // Pointers are taken only now that both lists are complete, as further growth could move their
  // elements. A record of both authors gets two.
  for (auto* list : {&result.records_a, &result.records_b}) {
    for (CitingRecord& c : *list) wanted[c.record].push_back(&c);
  }
  if (!wanted.empty()) {
    db.Use(kCoreTable);
    const Column core_nr = db.Col(kRecordKey);
    const Column ut = db.Col("ut");
    const Column py = db.Col("py");
    const Column ti = db.Col("ti");
    for (db.GoTop(); !db.Eof(); db.Skip()) {
      if (db.Deleted()) continue;
      auto it = wanted.find(std::string(RTrim(db.Raw(core_nr))));
      if (it == wanted.end()) continue;
      for (CitingRecord* c : it->second) {
        if (ut) c->ut = RTrim(db.Raw(ut));
        if (py) c->year = RTrim(db.Raw(py));
        if (ti) c->title = RTrim(db.Raw(ti));
      }
      // The first undeleted row for a record supplies its details; later ones no longer find it.
      wanted.erase(it);
    }
    db.Close();
  }
  return result;
}

}  // namespace bib

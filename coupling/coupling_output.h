// What both forms of the analysis write and show alike: the labels and
// sizes of the vertices of their network files, and the summary screen.
#ifndef BIBCOUPLE_COUPLING_COUPLING_OUTPUT_H_
#define BIBCOUPLE_COUPLING_COUPLING_OUTPUT_H_

#include <string>
#include <string_view>

#include "coupling/coupling_engine.h"
#include "stage/console.h"

namespace bib {

// The label of a column's key (author_key.h): without its trailing blanks,
// the surname with its first character upper case and the rest lower case,
// then what follows the surname's blank as it stands: "Smith" from "SMITH",
// "Zhang XL" from "ZHANG XL" (the initials stay capitals).
std::string VertexLabel(std::string_view key);

// The size of a vertex: the natural logarithm of its column's total count,
// computed under `decimals`, the decimals setting (six in COSINE), and
// written without leading blanks ("0.693147" for 2).
std::string VertexSize(double total, int decimals);

// The summary screen: the two means and the interval of Pearson's r = 0,
// each with three decimals.
void SummaryScreen(Console& console, const CouplingSummary& summary);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_COUPLING_OUTPUT_H_

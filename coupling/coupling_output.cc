/*
 * Turns results of the coupling into text: labels and sizes for network vertices, and a summary
 * screen drawn at fixed console positions. No state is kept between calls.
 */
#include "coupling/coupling_output.h"

#include <algorithm>

#include "tablestore/text_rules.h"

namespace bib {

namespace {

constexpr int kDecimals = 6;  // of the figures of the summary

// A figure of the summary: width 6 with 3 decimals, leading blanks removed.
std::string Figure(double v) {
  return std::string(LTrim(NumberText(Number::Dec(v, kDecimals), 6, 3)));
}

}  // namespace

std::string VertexLabel(std::string_view key) {
  key = RTrim(key);
  // Without a blank, find gives npos, which min cuts to the key's length, making the whole key the
  // surname. For "ZHANG XL" blank is 5, so " XL" is appended unchanged.
  const size_t blank = std::min(key.find(' '), key.size());
  std::string label = Lower(key.substr(0, blank));
  if (!label.empty()) label[0] = Upper(std::string_view(label).substr(0, 1))[0];
  label += key.substr(blank);
  return label;
}

std::string VertexSize(double total, int decimals) {
  return std::string(LTrim(NumberText(Log(Number::Int(total), decimals))));
}

void SummaryScreen(Console& con, const CouplingSummary& s) {
  // Cleared first, since the lines below write only at their own positions.
  con.ClearScreen();
  con.WriteAt(10, 5,
              "The mean of the cosine of the lower triangle is  :  " + Figure(s.mean_cosine));
  con.WriteAt(11, 5,
              "but when the zeros are not included (cosine > 0) :  " + Figure(s.mean_positive));
  con.WriteAt(
      13, 5,
      "Pearson's r = 0 for  " + Figure(s.bounds.lower) + " < cosine < " + Figure(s.bounds.upper));
  con.WriteAt(14, 5, "(Doumar & Harvenik, JASIST, 2009.) ");
  con.ClearLinePart(16, 5);
}

}  // namespace bib

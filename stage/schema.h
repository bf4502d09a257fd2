// The names of the tables, the shared columns, the indexes and the files a
// run makes in its folder, in one place. Stage code opens a table, resolves
// a shared column, builds an index and deletes a file by these names; the
// clean-ups and the tests take their lists of files from here. Each name is
// what the user finds in the folder: the table `core` is the file core.dbf
// (its memo core.dbt), the index `au` the file au.ntx.
//
// The columns of a table are defined where its stage creates it: GENERATE
// (import/generate.cc) for the import's tables, coupling/author_matrix.cc,
// coupling/cosine.cc and coupling/pairs.cc for the coupling's. A column
// named here is one that several stages read. The record of a run is
// stage/run_record.h's, the files of a map are map/map_files.h's.
#ifndef BIBCOUPLE_STAGE_SCHEMA_H_
#define BIBCOUPLE_STAGE_SCHEMA_H_

#include <string>
#include <string_view>
#include <vector>

namespace bib {

// ---- The tables of the import
inline constexpr std::string_view kStagingTable = "data";  // the export's lines
inline constexpr std::string_view kCoreTable = "core";     // one row per record
inline constexpr std::string_view kAuthorTable = "au";     // the authors as listed (AU)
inline constexpr std::string_view kFullNameTable = "af";   // their full names (AF)
inline constexpr std::string_view kEmailTable = "em";      // the e-mail addresses (EM)
inline constexpr std::string_view kAddressTable = "cs";    // the addresses with countries
inline constexpr std::string_view kAuthorAddressTable = "csau";  // author-address links (CSAU)
inline constexpr std::string_view kReferenceTable = "cr";        // one row per cited reference
inline constexpr std::string_view kKeywordTable = "de";          // the author keywords
inline constexpr std::string_view kKeywordPlusTable = "id";      // the keywords plus
inline constexpr std::string_view kCategoryTable = "wc";         // the subject categories
inline constexpr std::string_view kCategoryCountTable = "wc10";  // their counts (SC09)

// ---- The tables of the coupling
inline constexpr std::string_view kMatrixTable = "matrix";  // author-by-reference matrix
inline constexpr std::string_view kWordsTable = "words";    // the authors of its columns
inline constexpr std::string_view kCooccTable = "coocc";    // co-occurrence matrix
inline constexpr std::string_view kCosineTable = "cosine";  // cosine matrix
inline constexpr std::string_view kPairsTable = "pairs";    // the pairs form's couplings
inline constexpr std::string_view kWordSumsTable = "wordsums";  // the pairs form's column sums

// ---- Work tables, which the final clean-up deletes
// The structure table every stage makes its tables from.
inline constexpr std::string_view kStructureTable = "temp";
// The work copy of the authors in the matrix step.
inline constexpr std::string_view kAuthorCopyTable = "au1";
// The work copy of the matrix that earlier versions of the program made.
inline constexpr std::string_view kMatrixCopyTable = "matrix2";

// ---- Columns that several stages read
// The key of the record a row belongs to ("n1", "n2", ...), in core and
// every table made from it.
inline constexpr std::string_view kRecordKey = "nr";
// The staging table's field tag (the line's first three characters) and text.
inline constexpr std::string_view kTagColumn = "fieldn";
inline constexpr std::string_view kLineColumn = "data";
// The element of a list table (au, af, em, au1; de and id, made like au)
// and its number within its record.
inline constexpr std::string_view kAuthorColumn = "au";
inline constexpr std::string_view kAuthorNumberColumn = "aunr";
// The text of a cited reference in cr.
inline constexpr std::string_view kReferenceColumn = "cr";
// The author of a column of the analysis in words (and wordsums).
inline constexpr std::string_view kWordColumn = "word";

// ---- Indexes
inline constexpr std::string_view kAuthorIndex = "au";     // a list table by au
inline constexpr std::string_view kFullNameIndex = "au8";  // af by au (the address pass)
inline constexpr std::string_view kUpperAuthorIndex = "au9";  // au by upper(au) (the address pass)
inline constexpr std::string_view kRecordIndex = "nr";        // a table by its record key
inline constexpr std::string_view kCategoryIndex = "sc";      // wc10 by category
inline constexpr std::string_view kReferenceIndex = "cr";     // cr by reference text
inline constexpr std::string_view kReferenceRecordIndex = "crnr";  // cr by record key

// ---- Other files
inline constexpr std::string_view kInputFile = "data.txt";      // the export as saved
inline constexpr std::string_view kPreparedFile = "data2.txt";  // its lines as the import reads them
inline constexpr std::string_view kCaptureFile = "temp.txt";    // the abstracts as printed
inline constexpr std::string_view kAbstractsFile = "abstract.txt";
inline constexpr std::string_view kBatchFile = "batch.txt";            // the citation batch file
inline constexpr std::string_view kCategoryVectorFile = "wc10.vec";    // the category counts
inline constexpr std::string_view kWordListFile = "words.txt";         // the authors, one a line
inline constexpr std::string_view kCooccNetworkFile = "coocc.dat";     // Pajek, co-occurrences
inline constexpr std::string_view kCosineNetworkFile = "cosine.dat";   // Pajek, cosines
inline constexpr std::string_view kCouplingNetworkFile = "coupling.net";  // Pajek, the pairs form

// The file of table `table` and of index `index`.
inline std::string TableFile(std::string_view table) { return std::string(table) + ".dbf"; }
inline std::string IndexFile(std::string_view index) { return std::string(index) + ".ntx"; }

// Every table the import makes.
inline std::vector<std::string_view> ImportTables() {
  return {kStagingTable,   kCoreTable,          kAuthorTable,   kFullNameTable,
          kEmailTable,     kAddressTable,       kReferenceTable, kAuthorAddressTable,
          kKeywordTable,   kKeywordPlusTable,   kCategoryTable, kCategoryCountTable};
}

// The files of the two forms of the coupling analysis. Everything in a
// folder comes from one run: a run that stops before its analysis removes
// those an earlier run left.
inline std::vector<std::string> MatrixFormFiles() {
  return {TableFile(kMatrixTable),     std::string(kWordListFile),     TableFile(kWordsTable),
          TableFile(kCooccTable),      TableFile(kCosineTable),        std::string(kCooccNetworkFile),
          std::string(kCosineNetworkFile)};
}
inline std::vector<std::string> PairsFormFiles() {
  return {TableFile(kPairsTable), std::string(kCouplingNetworkFile), TableFile(kWordSumsTable)};
}

// Every index file a stage builds and every work table. The clean-ups delete
// these (whether this run or an earlier one that stopped made them) and
// nothing else, so a file of the user's in the folder, such as results.ntx,
// temp1.dbf or TEMP.DBF, is never touched.
inline std::vector<std::string> IndexFiles() {
  std::vector<std::string> files;
  for (std::string_view index : {kAuthorIndex, kFullNameIndex, kUpperAuthorIndex, kRecordIndex,
                                 kCategoryIndex, kReferenceIndex, kReferenceRecordIndex}) {
    files.push_back(IndexFile(index));
  }
  return files;
}
inline std::vector<std::string> WorkTableFiles() {
  return {TableFile(kStructureTable), TableFile(kAuthorCopyTable), TableFile(kMatrixCopyTable)};
}

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_SCHEMA_H_

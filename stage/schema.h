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
inline constexpr char kStagingTable[] = "data";        // the export's lines
inline constexpr char kCoreTable[] = "core";           // one row per record
inline constexpr char kAuthorTable[] = "au";           // the authors as listed (AU)
inline constexpr char kFullNameTable[] = "af";         // their full names (AF)
inline constexpr char kEmailTable[] = "em";            // the e-mail addresses (EM)
inline constexpr char kAddressTable[] = "cs";          // the addresses with countries
inline constexpr char kAuthorAddressTable[] = "csau";  // author-address links (CSAU)
inline constexpr char kReferenceTable[] = "cr";        // one row per cited reference
inline constexpr char kKeywordTable[] = "de";          // the author keywords
inline constexpr char kKeywordPlusTable[] = "id";      // the keywords plus
inline constexpr char kCategoryTable[] = "wc";         // the subject categories
inline constexpr char kCategoryCountTable[] = "wc10";  // their counts (SC09)

// ---- The tables of the coupling
inline constexpr char kMatrixTable[] = "matrix";      // author-by-reference matrix
inline constexpr char kWordsTable[] = "words";        // the authors of its columns
inline constexpr char kCooccTable[] = "coocc";        // co-occurrence matrix
inline constexpr char kCosineTable[] = "cosine";      // cosine matrix
inline constexpr char kPairsTable[] = "pairs";        // the pairs form's couplings
inline constexpr char kWordSumsTable[] = "wordsums";  // the pairs form's column sums

// ---- Work tables, which the final clean-up deletes
// The structure table every stage makes its tables through (one row per
// column of the table to create); it stays until a later step writes it
// anew or the clean-up deletes it.
inline constexpr char kStructureTable[] = "temp";
// The work copy of the authors in the matrix step.
inline constexpr char kAuthorCopyTable[] = "au1";
// The work copy of the matrix that earlier versions of the program made.
inline constexpr char kMatrixCopyTable[] = "matrix2";

// ---- Columns that several stages read
// The key of the record a row belongs to ("n1", "n2", ...), in core and
// every table made from it.
inline constexpr char kRecordKey[] = "nr";
// The staging table's field tag (the line's first three characters) and text.
inline constexpr char kTagColumn[] = "fieldn";
inline constexpr char kLineColumn[] = "data";
// The element of a list table (au, af, em, au1; de and id, made like au)
// and its number within its record.
inline constexpr char kAuthorColumn[] = "au";
inline constexpr char kAuthorNumberColumn[] = "aunr";
// The text of a cited reference in cr.
inline constexpr char kReferenceColumn[] = "cr";
// The author of a column of the analysis in words (and wordsums).
inline constexpr char kWordColumn[] = "word";

// ---- Indexes
inline constexpr char kAuthorIndex[] = "au";             // a list table by au
inline constexpr char kFullNameIndex[] = "au8";          // af by au (the address pass)
inline constexpr char kUpperAuthorIndex[] = "au9";       // au by upper(au) (the address pass)
inline constexpr char kRecordIndex[] = "nr";             // a table by its record key
inline constexpr char kCategoryIndex[] = "sc";           // wc10 by category
inline constexpr char kReferenceIndex[] = "cr";          // cr by reference text
inline constexpr char kReferenceRecordIndex[] = "crnr";  // cr by record key

// ---- Other files
inline constexpr char kInputFile[] = "data.txt";      // the export as saved
inline constexpr char kPreparedFile[] = "data2.txt";  // its lines as the import reads them
inline constexpr char kCaptureFile[] = "temp.txt";    // the abstracts as printed
inline constexpr char kAbstractsFile[] = "abstract.txt";
inline constexpr char kBatchFile[] = "batch.txt";               // the citation batch file
inline constexpr char kCategoryVectorFile[] = "wc10.vec";       // the category counts
inline constexpr char kWordListFile[] = "words.txt";            // the authors, one a line
inline constexpr char kCooccNetworkFile[] = "coocc.dat";        // Pajek, co-occurrences
inline constexpr char kCosineNetworkFile[] = "cosine.dat";      // Pajek, cosines
inline constexpr char kCouplingNetworkFile[] = "coupling.net";  // Pajek, the pairs form

// The file of table `table` and of index `index`.
inline std::string TableFile(std::string_view table) { return std::string(table) + ".dbf"; }
inline std::string IndexFile(std::string_view index) { return std::string(index) + ".ntx"; }

// The tables of the import that hold the records' details, in the order a
// reader meets them (core first); the staging table is the import's own.
inline constexpr const char* kRecordTables[] = {
    kCoreTable,        kAuthorTable,        kFullNameTable,     kEmailTable,
    kAddressTable,     kAuthorAddressTable, kReferenceTable,    kKeywordTable,
    kKeywordPlusTable, kCategoryTable,      kCategoryCountTable};

// The files of the two forms of the coupling analysis. Everything in a
// folder comes from one run: a run that stops before its analysis removes
// those an earlier run left.
inline std::vector<std::string> MatrixFormFiles() {
  return {TableFile(kMatrixTable), kWordListFile,           TableFile(kWordsTable),
          TableFile(kCooccTable),  TableFile(kCosineTable), kCooccNetworkFile,
          kCosineNetworkFile};
}
inline std::vector<std::string> PairsFormFiles() {
  return {TableFile(kPairsTable), kCouplingNetworkFile, TableFile(kWordSumsTable)};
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

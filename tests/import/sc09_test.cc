/*
 * Checks the category counts and the batch file of SC09, from the parts that need no table up to
 * the bytes left on disk. The first tests hold the category list to its order and to a written
 * copy, and BatchLine to sample records. The fixture tests fill wc, or core and au, then call SC09
 * once and read back wc10, wc10.vec and batch.txt. The order of the category list ties these
 * together: it is the row order of wc10 and the line order of wc10.vec, so counts are compared by
 * position.
 */
#include "import/sc09.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "import/passes.h"
#include "tests/import/list_fixture.h"

namespace bib {
namespace {

using testing_support::ImportTablesTest;
using testing_support::Row;

// Strict order also rules out a name listed twice. Where one name begins another the shorter comes
// first, as BUSINESS before BUSINESS, FINANCE. A blank sorts before a comma, so PUBLIC
// ADMINISTRATION precedes PUBLIC, ENVIRONMENTAL & OCCUPATIONAL HEALTH.
TEST(Categories, InStrictlyAscendingByteOrder) {
  // Row order and index order of wc10 agree only so.
  EXPECT_TRUE(std::adjacent_find(kCategories.begin(), kCategories.end(),
                                 [](std::string_view a, std::string_view b) {
                                   // The test is turned round: adjacent_find stops at the first
                                   // neighbouring pair that is not ascending, so reaching the end
                                   // means that each pair is in order. Equal neighbours stop it
                                   // too, as neither is less than the other.
                                   return !TextLess(a, b);
                                 }) == kCategories.end());
  // Fixed positions catch a list that is still sorted but has gained or lost a name. Index 21 is
  // the 22nd name, and with WOMEN'S STUDIES at 222 and ZOOLOGY right after it the last index is
  // 223, which makes 224 names.
  EXPECT_EQ(kCategories.front(), "ACOUSTICS");
  EXPECT_EQ(kCategories[21], "BUSINESS");
  EXPECT_EQ(kCategories[222], "WOMEN'S STUDIES");
  EXPECT_EQ(kCategories.back(), "ZOOLOGY");
}

// The names as they are written down, one per row of wc10: a name changed or
// moved in the program's list shows here.
TEST(Categories, AreTheNamesWrittenDownInRowOrder) {
  // The copy is typed out in full because a list compared with itself would pass whatever changed.
  // A wanted change to kCategories needs the same edit here at the same place, and a change in the
  // number of names also touches the count written in VectorFile.
  const std::vector<std::string_view> written = {"ACOUSTICS",
                                                 "AGRICULTURAL ECONOMICS & POLICY",
                                                 "AGRICULTURAL ENGINEERING",
                                                 "AGRICULTURE, DAIRY & ANIMAL SCIENCE",
                                                 "AGRICULTURE, MULTIDISCIPLINARY",
                                                 "AGRONOMY",
                                                 "ALLERGY",
                                                 "ANATOMY & MORPHOLOGY",
                                                 "ANDROLOGY",
                                                 "ANESTHESIOLOGY",
                                                 "ANTHROPOLOGY",
                                                 "AREA STUDIES",
                                                 "ASTRONOMY & ASTROPHYSICS",
                                                 "AUTOMATION & CONTROL SYSTEMS",
                                                 "BEHAVIORAL SCIENCES",
                                                 "BIOCHEMICAL RESEARCH METHODS",
                                                 "BIOCHEMISTRY & MOLECULAR BIOLOGY",
                                                 "BIODIVERSITY CONSERVATION",
                                                 "BIOLOGY",
                                                 "BIOPHYSICS",
                                                 "BIOTECHNOLOGY & APPLIED MICROBIOLOGY",
                                                 "BUSINESS",
                                                 "BUSINESS, FINANCE",
                                                 "CARDIAC & CARDIOVASCULAR SYSTEMS",
                                                 "CELL & TISSUE ENGINEERING",
                                                 "CELL BIOLOGY",
                                                 "CHEMISTRY, ANALYTICAL",
                                                 "CHEMISTRY, APPLIED",
                                                 "CHEMISTRY, INORGANIC & NUCLEAR",
                                                 "CHEMISTRY, MEDICINAL",
                                                 "CHEMISTRY, MULTIDISCIPLINARY",
                                                 "CHEMISTRY, ORGANIC",
                                                 "CHEMISTRY, PHYSICAL",
                                                 "CLINICAL NEUROLOGY",
                                                 "COMMUNICATION",
                                                 "COMPUTER SCIENCE, ARTIFICIAL INTELLIGENCE",
                                                 "COMPUTER SCIENCE, CYBERNETICS",
                                                 "COMPUTER SCIENCE, HARDWARE & ARCHITECTURE",
                                                 "COMPUTER SCIENCE, INFORMATION SYSTEMS",
                                                 "COMPUTER SCIENCE, INTERDISCIPLINARY APPLICATIONS",
                                                 "COMPUTER SCIENCE, SOFTWARE ENGINEERING",
                                                 "COMPUTER SCIENCE, THEORY & METHODS",
                                                 "CONSTRUCTION & BUILDING TECHNOLOGY",
                                                 "CRIMINOLOGY & PENOLOGY",
                                                 "CRITICAL CARE MEDICINE",
                                                 "CRYSTALLOGRAPHY",
                                                 "CULTURAL STUDIES",
                                                 "DEMOGRAPHY",
                                                 "DENTISTRY, ORAL SURGERY & MEDICINE",
                                                 "DERMATOLOGY",
                                                 "DEVELOPMENTAL BIOLOGY",
                                                 "ECOLOGY",
                                                 "ECONOMICS",
                                                 "EDUCATION & EDUCATIONAL RESEARCH",
                                                 "EDUCATION, SCIENTIFIC DISCIPLINES",
                                                 "EDUCATION, SPECIAL",
                                                 "ELECTROCHEMISTRY",
                                                 "EMERGENCY MEDICINE",
                                                 "ENDOCRINOLOGY & METABOLISM",
                                                 "ENERGY & FUELS",
                                                 "ENGINEERING, AEROSPACE",
                                                 "ENGINEERING, BIOMEDICAL",
                                                 "ENGINEERING, CHEMICAL",
                                                 "ENGINEERING, CIVIL",
                                                 "ENGINEERING, ELECTRICAL & ELECTRONIC",
                                                 "ENGINEERING, ENVIRONMENTAL",
                                                 "ENGINEERING, GEOLOGICAL",
                                                 "ENGINEERING, INDUSTRIAL",
                                                 "ENGINEERING, MANUFACTURING",
                                                 "ENGINEERING, MARINE",
                                                 "ENGINEERING, MECHANICAL",
                                                 "ENGINEERING, MULTIDISCIPLINARY",
                                                 "ENGINEERING, OCEAN",
                                                 "ENGINEERING, PETROLEUM",
                                                 "ENTOMOLOGY",
                                                 "ENVIRONMENTAL SCIENCES",
                                                 "ENVIRONMENTAL STUDIES",
                                                 "ERGONOMICS",
                                                 "ETHICS",
                                                 "ETHNIC STUDIES",
                                                 "EVOLUTIONARY BIOLOGY",
                                                 "FAMILY STUDIES",
                                                 "FISHERIES",
                                                 "FOOD SCIENCE & TECHNOLOGY",
                                                 "FORESTRY",
                                                 "GASTROENTEROLOGY & HEPATOLOGY",
                                                 "GENETICS & HEREDITY",
                                                 "GEOCHEMISTRY & GEOPHYSICS",
                                                 "GEOGRAPHY",
                                                 "GEOGRAPHY, PHYSICAL",
                                                 "GEOLOGY",
                                                 "GEOSCIENCES, MULTIDISCIPLINARY",
                                                 "GERIATRICS & GERONTOLOGY",
                                                 "GERONTOLOGY",
                                                 "HEALTH CARE SCIENCES & SERVICES",
                                                 "HEALTH POLICY & SERVICES",
                                                 "HEMATOLOGY",
                                                 "HISTORY",
                                                 "HISTORY & PHILOSOPHY OF SCIENCE",
                                                 "HISTORY OF SOCIAL SCIENCES",
                                                 "HORTICULTURE",
                                                 "HOSPITALITY, LEISURE, SPORT & TOURISM",
                                                 "IMAGING SCIENCE & PHOTOGRAPHIC TECHNOLOGY",
                                                 "IMMUNOLOGY",
                                                 "INDUSTRIAL RELATIONS & LABOR",
                                                 "INFECTIOUS DISEASES",
                                                 "INFORMATION SCIENCE & LIBRARY SCIENCE",
                                                 "INSTRUMENTS & INSTRUMENTATION",
                                                 "INTEGRATIVE & COMPLEMENTARY MEDICINE",
                                                 "INTERNATIONAL RELATIONS",
                                                 "LAW",
                                                 "LIMNOLOGY",
                                                 "LINGUISTICS",
                                                 "MANAGEMENT",
                                                 "MARINE & FRESHWATER BIOLOGY",
                                                 "MATERIALS SCIENCE, BIOMATERIALS",
                                                 "MATERIALS SCIENCE, CERAMICS",
                                                 "MATERIALS SCIENCE, CHARACTERIZATION & TESTING",
                                                 "MATERIALS SCIENCE, COATINGS & FILMS",
                                                 "MATERIALS SCIENCE, COMPOSITES",
                                                 "MATERIALS SCIENCE, MULTIDISCIPLINARY",
                                                 "MATERIALS SCIENCE, PAPER & WOOD",
                                                 "MATERIALS SCIENCE, TEXTILES",
                                                 "MATHEMATICAL & COMPUTATIONAL BIOLOGY",
                                                 "MATHEMATICS",
                                                 "MATHEMATICS, APPLIED",
                                                 "MATHEMATICS, INTERDISCIPLINARY APPLICATIONS",
                                                 "MECHANICS",
                                                 "MEDICAL ETHICS",
                                                 "MEDICAL INFORMATICS",
                                                 "MEDICAL LABORATORY TECHNOLOGY",
                                                 "MEDICINE, GENERAL & INTERNAL",
                                                 "MEDICINE, LEGAL",
                                                 "MEDICINE, RESEARCH & EXPERIMENTAL",
                                                 "METALLURGY & METALLURGICAL ENGINEERING",
                                                 "METEOROLOGY & ATMOSPHERIC SCIENCES",
                                                 "MICROBIOLOGY",
                                                 "MICROSCOPY",
                                                 "MINERALOGY",
                                                 "MINING & MINERAL PROCESSING",
                                                 "MULTIDISCIPLINARY SCIENCES",
                                                 "MYCOLOGY",
                                                 "NANOSCIENCE & NANOTECHNOLOGY",
                                                 "NEUROIMAGING",
                                                 "NEUROSCIENCES",
                                                 "NUCLEAR SCIENCE & TECHNOLOGY",
                                                 "NURSING",
                                                 "NUTRITION & DIETETICS",
                                                 "OBSTETRICS & GYNECOLOGY",
                                                 "OCEANOGRAPHY",
                                                 "ONCOLOGY",
                                                 "OPERATIONS RESEARCH & MANAGEMENT SCIENCE",
                                                 "OPHTHALMOLOGY",
                                                 "OPTICS",
                                                 "ORNITHOLOGY",
                                                 "ORTHOPEDICS",
                                                 "OTORHINOLARYNGOLOGY",
                                                 "PALEONTOLOGY",
                                                 "PARASITOLOGY",
                                                 "PATHOLOGY",
                                                 "PEDIATRICS",
                                                 "PERIPHERAL VASCULAR DISEASE",
                                                 "PHARMACOLOGY & PHARMACY",
                                                 "PHYSICS, APPLIED",
                                                 "PHYSICS, ATOMIC, MOLECULAR & CHEMICAL",
                                                 "PHYSICS, CONDENSED MATTER",
                                                 "PHYSICS, FLUIDS & PLASMAS",
                                                 "PHYSICS, MATHEMATICAL",
                                                 "PHYSICS, MULTIDISCIPLINARY",
                                                 "PHYSICS, NUCLEAR",
                                                 "PHYSICS, PARTICLES & FIELDS",
                                                 "PHYSIOLOGY",
                                                 "PLANNING & DEVELOPMENT",
                                                 "PLANT SCIENCES",
                                                 "POLITICAL SCIENCE",
                                                 "POLYMER SCIENCE",
                                                 "PRIMARY HEALTH CARE",
                                                 "PSYCHIATRY",
                                                 "PSYCHOLOGY",
                                                 "PSYCHOLOGY, APPLIED",
                                                 "PSYCHOLOGY, BIOLOGICAL",
                                                 "PSYCHOLOGY, CLINICAL",
                                                 "PSYCHOLOGY, DEVELOPMENTAL",
                                                 "PSYCHOLOGY, EDUCATIONAL",
                                                 "PSYCHOLOGY, EXPERIMENTAL",
                                                 "PSYCHOLOGY, MATHEMATICAL",
                                                 "PSYCHOLOGY, MULTIDISCIPLINARY",
                                                 "PSYCHOLOGY, PSYCHOANALYSIS",
                                                 "PSYCHOLOGY, SOCIAL",
                                                 "PUBLIC ADMINISTRATION",
                                                 "PUBLIC, ENVIRONMENTAL & OCCUPATIONAL HEALTH",
                                                 "RADIOLOGY, NUCLEAR MEDICINE & MEDICAL IMAGING",
                                                 "REHABILITATION",
                                                 "REMOTE SENSING",
                                                 "REPRODUCTIVE BIOLOGY",
                                                 "RESPIRATORY SYSTEM",
                                                 "RHEUMATOLOGY",
                                                 "ROBOTICS",
                                                 "SOCIAL ISSUES",
                                                 "SOCIAL SCIENCES, BIOMEDICAL",
                                                 "SOCIAL SCIENCES, INTERDISCIPLINARY",
                                                 "SOCIAL SCIENCES, MATHEMATICAL METHODS",
                                                 "SOCIAL WORK",
                                                 "SOCIOLOGY",
                                                 "SOIL SCIENCE",
                                                 "SPECTROSCOPY",
                                                 "SPORT SCIENCES",
                                                 "STATISTICS & PROBABILITY",
                                                 "SUBSTANCE ABUSE",
                                                 "SURGERY",
                                                 "TELECOMMUNICATIONS",
                                                 "THERMODYNAMICS",
                                                 "TOXICOLOGY",
                                                 "TRANSPLANTATION",
                                                 "TRANSPORTATION",
                                                 "TRANSPORTATION SCIENCE & TECHNOLOGY",
                                                 "TROPICAL MEDICINE",
                                                 "URBAN STUDIES",
                                                 "UROLOGY & NEPHROLOGY",
                                                 "VETERINARY SCIENCES",
                                                 "VIROLOGY",
                                                 "WATER RESOURCES",
                                                 "WOMEN'S STUDIES",
                                                 "ZOOLOGY"};
  // The lengths must agree before the loop, which uses one index for both lists and would read
  // past the end of a shorter kCategories. ASSERT leaves the test here, where EXPECT would go on
  // into the loop.
  ASSERT_EQ(kCategories.size(), written.size());
  // The message counts from 1, as rows do: a difference at i = 21 is reported as row 22.
  for (size_t i = 0; i < written.size(); ++i)
    EXPECT_EQ(kCategories[i], written[i]) << "row " << i + 1;
}

// A line holds the journal, py, vl, bp, the author and nr, each without trailing blanks and closed
// by a bar, the last one too. An empty field keeps its bar so that the later fields stay in place:
// the third case has no py and no author and shows two bars together at both places.
TEST(BatchLine, FieldsOfOneRecord) {
  // The first two cases carry both journal names but use different ones. The plain title goes in
  // as journal of aaa although J AAA is there, while Science & Society, with its ampersand, gives
  // way to sci soc. In the author the commas go and the blanks after them stay, so Bbb, Ccc, D
  // becomes bbb ccc d.
  struct Case {
    // The braces fill this by position: title, short title, py, vl, bp, author, key. All are given
    // as text, so two values swapped by mistake would still compile and show only as a wrong line.
    BatchFields fields;
    std::string line;
  } cases[] = {
      {{"Journal of Aaa   ", "J AAA", "2009 ", "60  ", "348 ", "Aaa, BC   ", "n1      "},
       "journal of aaa|2009|60|348|aaa bc|n1|"},
      {{"Science & Society", "SCI SOC  ", "2001", "6", "1", "Bbb, Ccc, D", "n2"},
       "sci soc|2001|6|1|bbb ccc d|n2|"},
      {{"Journal of Aaa", "", "", "60", "348", "", "n7"}, "journal of aaa||60|348||n7|"},
  };
  for (const Case& c : cases) {
    // The expected line labels the case, so a failure tells which record it belongs to.
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BatchLine(c.fields), c.line);
  }
}

// GoogleTest makes a new object and runs SetUp for each test, so a test fills only the tables it
// is about. SC09 has to cope with the ones left empty: the count tests put nothing in core, and
// the batch test puts nothing in wc.
class SC09Test : public ImportTablesTest {
 protected:
  void SetUp() override {
    MakeImportTables();
    // The shared tables, among them core and au, come from the call above; wc is added because the
    // counts are taken from it. Its 60 characters hold the longest listed name, COMPUTER SCIENCE,
    // INTERDISCIPLINARY APPLICATIONS with 48, so no category text is cut before it is compared.
    MakeTable("wc", {{"nr", "c", 8}, {"wc", "c", 60}, {"wcnr", "n", 4}});
  }

  // The bytes of wc10.vec for these counts, in category order.
  static std::string VectorFile(const std::vector<std::string>& counts) {
    // Line breaks go before a line, not after it, so the file opens with an empty line. The 224 is
    // written out and does not follow the size of counts, so it has to be kept in step with
    // kCategories by hand.
    std::string vec = "\r\n*Vertices 224";
    for (const std::string& c : counts) vec += "\r\n" + c;
    // One more line break and the DOS end-of-file byte 0x1A close the file. In batch.txt that byte
    // follows the last line directly, with no break between.
    return vec + "\r\n\x1a";
  }
};

TEST_F(SC09Test, EmptyCategoryListGivesZeroCounts) {
  // SC09 works through ctx and gives back nothing that the tests use, so the checks go by the
  // tables and files it leaves.
  SC09(ctx);

  const std::vector<Row> rows = Read("wc10", {"sc", "number"});
  ASSERT_EQ(rows.size(), kCategories.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // The parentheses around Row keep the comma inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(rows[i], (Row{std::string(kCategories[i]), "0"}));
  }
  // The whole file is compared byte by byte, so a stray blank, a missing line break or a lost end
  // byte fails just as a wrong count does.
  EXPECT_EQ(FileBytes("wc10.vec"), VectorFile(std::vector<std::string>(kCategories.size(), "0")));
  // Only the presence of sc.ntx is checked, not what it holds.
  EXPECT_TRUE(FileThere("sc.ntx"));
}

// A wc text counts for the first category name that begins with it, whatever its case, and for one
// name at most. Six of the eight rows count; the unlisted name and the empty text are passed over.
// The empty text needs this care because it begins every name, and by the plain rule it would add
// 1 to ACOUSTICS.
TEST_F(SC09Test, CountsByTheBeginningOfACategoryName) {
  Fill("wc", {"nr", "wc"},
       {{"n1", "Information Science & Library Science"},
        {"n1", "ZOOLOGY"},
        {"n1", "Zoology"},  // the same category twice in one record
        {"n2", "Zoology"},
        {"n2", "CHEMISTRY"},  // only the beginning of listed names
        {"n2", "Business"},
        {"n3", "Underwater Basket Weaving"},
        {"n3", ""}});

  SC09(ctx);

  // Only four counts are raised from 0, so the comparison also shows that the other 220 categories
  // got nothing, among them BUSINESS, FINANCE and six of the CHEMISTRY names.
  std::vector<std::string> want(kCategories.size(), "0");
  auto at = [](std::string_view name) {
    // The distance from the front is the index into want. The name has to be given in full and in
    // capitals as listed, because one that is not found gives 224, one past the last element.
    return std::find(kCategories.begin(), kCategories.end(), name) - kCategories.begin();
  };
  // The row has this name in mixed case and the list has it in capitals, and they still match.
  want[at("INFORMATION SCIENCE & LIBRARY SCIENCE")] = "1";
  // Rows are counted, not records: n1 has the category twice and n2 once, which gives 3 where a
  // count of records would give 2.
  want[at("ZOOLOGY")] = "3";
  // CHEMISTRY alone is not a listed name. Seven names begin with it, and the first of them in list
  // order takes the count.
  want[at("CHEMISTRY, ANALYTICAL")] = "1";
  // Business is a full name and also the beginning of BUSINESS, FINANCE. The shorter name stands
  // first in the list and is the one that counts, so the order of the list bears on the counts
  // too.
  want[at("BUSINESS")] = "1";
  // The same counts are checked in the vector file and then in the number column of wc10, since
  // these are two outputs and one could be wrong alone.
  EXPECT_EQ(FileBytes("wc10.vec"), VectorFile(want));
  std::vector<std::string> stored;
  for (const Row& row : Read("wc10", {"number"})) stored.push_back(row[0]);
  EXPECT_EQ(stored, want);
}

// The lines follow the rows of core, one for each record even when it has no author. Authors are
// matched by nr, so it does not matter that the au rows of n1 and n2 are mixed; only the order
// within one record decides.
TEST_F(SC09Test, BatchFileOneLinePerRecordWithItsFirstAuthor) {
  Fill("core", {"nr", "so", "j9", "py", "vl", "bp"},
       {{"n1", "Journal of Aaa", "J AAA", "2009", "60", "348"},
        {"n2", "Science & Society", "SCI SOC", "2001", "6", "1"},
        {"n7", "Journal of Aaa", "", "", "60", "348"}});
  // Rows of one record keep their append order under the record key.
  Fill("au", {"nr", "au", "aunr"},
       {{"n2", "Ddd, E", "1"},
        {"n1", "Aaa, BC", "1"},
        {"n2", "Fff, G", "2"},
        {"n1", "Ccc, D", "2"}});

  SC09(ctx);

  // The first au row of each record wins: n1 gets aaa bc and not ccc d, n2 gets ddd e and not fff
  // g. n7 has no au row and must show an empty field, not the author of the record before it. The
  // journal of n2 is the short name because its title has an ampersand.
  EXPECT_EQ(FileBytes("batch.txt"),
            "\r\njournal of aaa|2009|60|348|aaa bc|n1|"
            "\r\nsci soc|2001|6|1|ddd e|n2|"
            "\r\njournal of aaa||60|348||n7|\x1a");
}

}  // namespace
}  // namespace bib

// SC09: the category counts (wc10.dbf and the vector file wc10.vec) and the
// batch file batch.txt, one citation line per record.
#include "import/sc09.h"

#include <string>
#include <string_view>

#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

// Counts how many category rows fall under each name in a fixed list, writes the counts as a
// vector file, then writes one text line per record for the batch file. SC09 drives both steps in
// turn; they share no data, only table slots 1 and 2 and the one alternate output file of the run.
// kCategories feeds the first step: its order becomes the row order of the count table and so the
// order of the vector, ACOUSTICS giving the first value and ZOOLOGY the last. BatchLine formats a
// record without touching any table, and WriteBatch gathers the fields for it.
const std::array<std::string_view, kCategoryCount> kCategories = {
    "ACOUSTICS",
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
    "ZOOLOGY",
};

namespace {

// Both steps number their slots from 1, so the count tables and the batch tables cannot be open
// side by side; SC09 resets the stage between them.
constexpr int kCountSlot = 1;
constexpr int kCategorySlot = 2;
// The batch file reads core in slot 1 and au in slot 2.
constexpr int kBatchCoreSlot = 1;
constexpr int kBatchAuthorSlot = 2;
constexpr long kCategoryProgressEvery = 5000;

// wc10: one row per listed category, with the number of wc rows that fall
// under it; then the counts as a vector of 224 values.
void CountCategories(RunContext& ctx) {
  TableRef counts = ctx.db.Slot(kCountSlot);
  // The widths bound what a row can hold: the longest listed name has 48 characters and fits the
  // 60 of sc, and number has six digits and no decimals, so it counts up to 999999.
  counts.CreateTable(
      kCategoryCountTable, kStructureTable,
      {{"sc", ColumnType::kCharacter, 60, 0}, {"number", ColumnType::kNumeric, 6, 0}},
      StructureSpelling::kLowerCaseBrief);
  // All rows exist before any name is stored, so the loop below can walk them in step with the
  // list, one Put and one Skip per name.
  for (int i = 0; i < kCategoryCount; ++i) counts.AppendBlank();
  const Column name = counts.Col("sc");
  const Column number = counts.Col("number");
  counts.GoTop();
  for (std::string_view category : kCategories) {
    counts.Put(name, category);
    counts.Skip();
  }
  // Indexed only after the names are in place: the filling loop needs Skip to follow the row
  // order, and sc must not change once it is the key. The counting below changes number alone,
  // which leaves the index valid.
  counts.IndexOn(kCategoryIndex, "sc");
  counts.GoTop();

  // The seek finds the first name that begins with the category, so a
  // category that only begins listed names counts for the first of them.
  TableRef wc_table = ctx.db.Slot(kCategorySlot);
  wc_table.Use(kCategoryTable);
  const Column wc = wc_table.Col("wc");
  long rows = 0;
  for (; !wc_table.Eof(); wc_table.Skip()) {
    if (++rows % kCategoryProgressEvery == 0) ctx.console.Progress("Categories", rows);
    // The listed names are in capitals, so the stored text is raised to match them. Trimming also
    // turns an all-blank field into the empty text that the next test looks for.
    const std::string category = Upper(RTrim(wc_table.Raw(wc)));
    // An empty category begins every name; it is no category at all.
    if (category.empty()) continue;
    // A full name finds its own row even when longer names begin with it, because the shorter one
    // sorts first: GEOGRAPHY comes before GEOGRAPHY, PHYSICAL. A bare ENGINEERING is not listed
    // and counts for ENGINEERING, AEROSPACE, the first name it begins.
    counts.Seek(category);
    // A category that begins no listed name is passed over; no row is added for it, so the table
    // keeps its fixed number of rows.
    if (counts.Found()) counts.Put(number, counts.Num(number) + Number::Int(1));
  }

  // Back to the plain row order, so that value i of the vector belongs to name i of kCategories,
  // whatever order the index gives.
  counts.ClearOrder();
  counts.GoTop();
  OutputChannels& out = ctx.out();
  out.SetAlternateFile(kCategoryVectorFile, false);
  out.SetAlternate(true);
  // The number is written out here and must equal kCategoryCount, since one value follows for each
  // row of the table, including the rows that nothing was counted for.
  out.LineOut("*Vertices 224");
  for (; !counts.Eof(); counts.Skip()) out.LineOut(AllTrim(NumberText(counts.Num(number))));
  out.LineOut("");
  out.SetAlternate(false);
  out.SetAlternateFile("");
}

// batch.txt: one line per core row, in the order of core. The first author
// is the first au row of the record in record-key order.
void WriteBatch(RunContext& ctx) {
  TableRef au = ctx.db.Slot(kBatchAuthorSlot);
  au.Use(kAuthorTable);
  // The index lets each record of core find its authors by a seek instead of a walk through the
  // whole author table.
  au.IndexOn(kRecordIndex, kRecordKey);
  const Column au_nr = au.Col(kRecordKey);
  const Column au_name = au.Col(kAuthorColumn);

  OutputChannels& out = ctx.out();
  out.SetAlternateFile(kBatchFile, false);
  out.SetAlternate(true);

  TableRef core = ctx.db.Slot(kBatchCoreSlot);
  core.Use(kCoreTable);
  const Column nr = core.Col(kRecordKey);
  const Column so = core.Col("so");
  const Column j9 = core.Col("j9");
  const Column py = core.Col("py");
  const Column vl = core.Col("vl");
  const Column bp = core.Col("bp");
  long records = 0;
  for (; !core.Eof(); core.Skip()) {
    if (++records % kCategoryProgressEvery == 0) ctx.console.Progress("Batch file", records);
    const std::string key = core.Str(nr);
    au.Seek(key);
    // The seek also accepts a row whose key merely begins with the one sought, as 123 would for
    // 12, so the whole key is compared before the name is taken. A record without an author row
    // keeps an empty name and still gets its line.
    const std::string author =
        au.Found() && ExactEq(au.Raw(au_nr), key) ? au.Str(au_name) : std::string();
    // BatchFields holds views only: author and key are kept as strings of their own, and core
    // stays on this row until the line is built.
    out.LineOut(BatchLine({.so = core.Raw(so),
                           .j9 = core.Raw(j9),
                           .py = core.Raw(py),
                           .vl = core.Raw(vl),
                           .bp = core.Raw(bp),
                           .first_author = author,
                           .nr = key}));
  }
  out.SetAlternate(false);
  out.SetAlternateFile("");
}

}  // namespace

// For so "Research & Development", j9 "RES DEV", py 2001, vl 12, bp 34, first author "Smith, J"
// and nr 7 the line is "res dev|2001|12|34|smith j|7|". An empty field keeps its bar, so there are
// six bars from the layout and each field stays at its position.
std::string BatchLine(const BatchFields& record) {
  std::string_view source = RTrim(record.so);
  // The abbreviation replaces the whole title, not just the sign; when j9 is blank the line starts
  // with a bar.
  if (Contains("&", source)) source = RTrim(record.j9);
  // Only the commas go; the blank after one stays and parts surname from initials. The result is
  // held in a local string because the loop below takes a view of it.
  const std::string author = Lower(ReplaceAll(record.first_author, ",", ""));
  std::string line = Lower(source);
  for (std::string_view field :
       {RTrim(record.py), RTrim(record.vl), RTrim(record.bp), RTrim(author), RTrim(record.nr)}) {
    line += '|';
    line += field;
  }
  line += '|';
  return line;
}

void SC09(RunContext& ctx) {
  // Named so that it lives until SC09 returns; an unnamed object would be destroyed at the end of
  // this statement.
  ActiveRoutine here(ctx.trace(), "SC09");
  CountCategories(ctx);
  // Drops the count tables and their index before WriteBatch opens other tables in the same slots.
  ctx.db.ResetStage();
  WriteBatch(ctx);
  ctx.db.ResetStage();
  // Both steps report progress and neither ends it, so it is ended once here, after the last of
  // them.
  ctx.console.EndProgress();
}

}  // namespace bib

// Record movement, deletion, copies, structure tables and text export/import.
#include "tablestore/table_ref.h"
#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

using TableStoreTest = StoreTest;

TEST_F(TableStoreTest, EmptyTableStartsAtEndOfTable) {
  Create("t", {{"a", "c", 5, 0}, {"n", "n", 6, 0}});
  db_.Close();
  db_.Use("t");
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.RecNo(), 1);
  EXPECT_EQ(db_.RecCount(), 0);
  db_.GoTop();
  EXPECT_TRUE(db_.Eof());
}

TEST_F(TableStoreTest, MovingPastTheEndsAndReadingThere) {
  Create("t", {{"a", "c", 5, 0}, {"n", "n", 6, 0}});
  Fill("a", {"x", "y", "z"});
  db_.GoTo(3);
  db_.Skip(1);
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(db_.RecNo(), 4);
  EXPECT_EQ(db_.Str("a"), "     ");
  EXPECT_EQ(db_.Num("n").value, 0);
  EXPECT_EQ(db_.Num("n").width, 6);
  db_.Put("a", "w");  // nothing happens at the end of table
  db_.Delete();
  db_.Skip(1);
  EXPECT_EQ(db_.RecNo(), 4);
  db_.Skip(-1);
  EXPECT_EQ(db_.RecNo(), 3);
  db_.GoTo(1);
  db_.Skip(-1);
  EXPECT_EQ(db_.RecNo(), 1);
  EXPECT_TRUE(db_.Bof());
  for (long n : {0L, 8L, -1L}) {
    db_.GoTo(n);
    EXPECT_TRUE(db_.Eof());
    EXPECT_EQ(db_.RecNo(), 4);
  }
  EXPECT_EQ(db_.RecCount(), 3);
}

TEST_F(TableStoreTest, MarkedRecordsStayVisibleUntilPack) {
  Create("t", {{"a", "c", 3, 0}});
  Fill("a", {"a", "b", "c", "d"});
  db_.GoTo(2);
  db_.Delete();
  db_.GoTo(4);
  db_.Delete();
  int visited = 0, marked = 0;
  db_.Eval([&] {
    ++visited;
    marked += db_.Deleted();
  });
  EXPECT_EQ(visited, 4);
  EXPECT_EQ(marked, 2);
  EXPECT_TRUE(db_.Eof());
  db_.Pack();
  EXPECT_EQ(db_.RecCount(), 2);
  EXPECT_EQ(db_.RecNo(), 1);
  EXPECT_EQ(db_.Str("a"), "a  ");
  db_.Skip();
  EXPECT_EQ(db_.Str("a"), "c  ");
  db_.Eval([&] { db_.Delete(); });
  db_.Pack();
  EXPECT_EQ(db_.RecCount(), 0);
  EXPECT_EQ(db_.ColumnCount(), 1);
  db_.Close();
  EXPECT_EQ(ReadFile("t.dbf").size(), 34u + 32 + 1);
}

TEST_F(TableStoreTest, PackOfALargeTableKeepsOrderOfSurvivors) {
  Create("t", {{"n", "n", 8, 0}});
  for (int i = 1; i <= 20000; ++i) {
    db_.AppendBlank();
    db_.PutInt("n", i);
    if (i % 3 == 0) db_.Delete();
  }
  db_.Pack();
  EXPECT_EQ(db_.RecCount(), 20000 - 20000 / 3);
  long expected = 1, bad = 0;
  for (db_.GoTop(); !db_.Eof(); db_.Skip()) {
    if (expected % 3 == 0) ++expected;
    bad += db_.Num("n").value != expected++;
  }
  EXPECT_EQ(bad, 0);
}

// An index walk whose keys are numbers as text ("0", "1", "10", "11", ...,
// "19", "2", "20", ...) jumps about the table and then follows the rows of
// one key, 400 of them (100 KB), one by one. The changes it makes on its way (values,
// deletion marks) are read by the walk itself, by a walk in record order
// and from the file reopened.
TEST_F(TableStoreTest, ChangesMadeInAnIndexWalkReachEveryLaterRead) {
  constexpr int kRows = 20000;
  Create("t", {{"k", "c", 6, 0}, {"v", "n", 8, 0}, {"wide", "c", 250, 0}});
  for (int i = 1; i <= kRows; ++i) {
    db_.AppendBlank();
    db_.Put("k", std::to_string(i / 400));
    db_.PutInt("v", i);
  }
  db_.IndexOn("t", "k");
  long visited = 0;
  for (; !db_.Eof(); db_.Skip()) {
    ++visited;
    const long i = db_.RecNo();
    if (i % 3 == 0) db_.PutInt("v", -i);
    if (i % 7 == 0) db_.Delete();
  }
  EXPECT_EQ(visited, kRows);

  // Each walk reads every row: its value and mark as changed, or not.
  auto bad_rows = [&] {
    long bad = 0, rows = 0;
    for (; !db_.Eof(); db_.Skip()) {
      const long i = db_.RecNo();
      ++rows;
      bad += db_.Num("v").value != (i % 3 == 0 ? -i : i) || db_.Deleted() != (i % 7 == 0);
    }
    return rows == kRows ? bad : -1;
  };
  db_.GoTop();
  EXPECT_EQ(bad_rows(), 0) << "in index order";
  db_.ClearOrder();
  db_.GoTop();
  EXPECT_EQ(bad_rows(), 0) << "in record order";
  db_.Close();
  db_.Use("t");
  EXPECT_EQ(bad_rows(), 0) << "reopened";
}

TEST_F(TableStoreTest, LocateFilterAndCopyFollowTheVisit) {
  Create("t", {{"a", "c", 3, 0}});
  Fill("a", {"k", "l", "k", "m"});
  db_.Locate([&] { return ExactEq(db_.Str("a"), "l  "); });
  EXPECT_TRUE(db_.Found());
  EXPECT_EQ(db_.RecNo(), 2);
  db_.Locate([] { return false; });
  EXPECT_FALSE(db_.Found());
  EXPECT_TRUE(db_.Eof());

  db_.GoTo(3);
  db_.Delete();
  db_.IndexOn("t", "a");
  db_.SetFilter([&] { return !ExactEq(db_.Str("a"), "l  "); });
  db_.CopyTo("copy");
  EXPECT_TRUE(db_.Eof());
  db_.Select(2);
  db_.Use("copy");
  std::vector<std::string> got;
  for (; !db_.Eof(); db_.Skip()) got.push_back(db_.Str("a") + (db_.Deleted() ? "*" : ""));
  EXPECT_EQ(got, (std::vector<std::string>{"k  ", "k  *", "m  "}));
}

TEST_F(TableStoreTest, CopyWithoutFilterOrOrderHasTheRecordsAsAVisitCopiesThem) {
  // Deleted records, a changed record and appended records not yet written
  // out: the plain copy and the copy by visit (a filter accepting every
  // record) write the same file.
  Create("t", {{"a", "c", 3, 0}, {"n", "n", 5, 1}});
  Fill("a", {"k", "l", "k", "m"});
  db_.GoTo(2);
  db_.Delete();
  db_.GoTo(3);
  db_.Put("n", Number::Dec(2.5, 1));
  db_.AppendBlank();
  db_.Put("a", "z");
  db_.CopyTo("plain");
  EXPECT_TRUE(db_.Eof());
  db_.SetFilter([] { return true; });
  db_.CopyTo("visit");
  EXPECT_EQ(ReadFile("plain.dbf"), ReadFile("visit.dbf"));
  EXPECT_EQ(ReadFile("plain.dbf").size(), 98u + 5 * 9 + 1);  // five records of 9 bytes
}

// A record appended as its bytes is the record AppendBlank and Put make;
// bytes of another length are an argument failure and append nothing.
TEST_F(TableStoreTest, AppendRecordTakesTheStoredBytes) {
  Create("by_put", {{"a", "c", 3, 0}, {"n", "n", 5, 1}});
  db_.AppendBlank();
  db_.Put("a", "ab");
  db_.Put("n", Number::Dec(2.5, 1));
  const std::string record(db_.RecordBytes());
  EXPECT_EQ(record, " ab   2.5");
  db_.Close();
  Create("by_bytes", {{"a", "c", 3, 0}, {"n", "n", 5, 1}});
  db_.AppendRecord(record);
  EXPECT_EQ(db_.RecNo(), 1);
  EXPECT_EQ(db_.Str("a"), "ab ");
  db_.Close();
  EXPECT_EQ(ReadFile("by_bytes.dbf"), ReadFile("by_put.dbf"));

  db_.Use("by_bytes");
  EXPECT_THROW(db_.AppendRecord(record + " "), QuitRun);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1003  Argument error: append");
  EXPECT_EQ(db_.RecCount(), 1);
}

// The structure table left on disk holds one row per column in the
// spelling asked for (the deletion flag, FIELD_NAME, FIELD_TYPE, FIELD_LEN,
// FIELD_DEC); every spelling makes the same table.
TEST_F(TableStoreTest, StructureTablesDescribeAndCreateTables) {
  const std::vector<ColumnInfo> columns = {{"nr", ColumnType::kCharacter, 8, 0},
                                           {"wide", ColumnType::kCharacter, 300, 0},
                                           {"cos", ColumnType::kNumeric, 10, 6},
                                           {"ab", ColumnType::kMemo, 0, 0}};
  const struct {
    StructureSpelling spelling;
    const char* table;
    std::vector<std::string> rows;
  } cases[] = {
      {StructureSpelling::kStored,
       "stored",
       {" nr        C  8  0", " wide      C 44  1", " cos       N 10  6", " ab        M  0  0"}},
      {StructureSpelling::kLowerCase,
       "lower",
       {" nr        c  8  0", " wide      c 44  1", " cos       n 10  6", " ab        m  0  0"}},
      {StructureSpelling::kLowerCaseBrief,
       "brief",
       {" nr        c  8   ", " wide      c 44  1", " cos       n 10  6", " ab        m      "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    db_.CreateTable(c.table, "temp", columns, c.spelling);
    std::vector<ColumnInfo> made = db_.Columns();
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[1].name, "WIDE");
    EXPECT_EQ(made[1].width, 300);
    EXPECT_EQ(made[2].decimals, 6);
    EXPECT_EQ(made[3].width, 10);
    db_.Use("temp");
    std::vector<std::string> rows;
    for (; !db_.Eof(); db_.Skip()) rows.emplace_back(db_.RecordBytes());
    EXPECT_EQ(rows, c.rows);
    db_.Close();
    EXPECT_EQ(ReadFile(std::string(c.table) + ".dbf"), ReadFile("stored.dbf"));
  }
  EXPECT_TRUE(box_.shown.empty());

  // Lower-case letters, blank length of a memo row, two rows of one name.
  Create("x", {{" data", "c", 210, 0},
               {"fieldn\t", "c", 3, 0},
               {"ab", "m", 0, 0},
               {"dup", "n", 6, 0},
               {"dup", "n", 6, 0}});
  EXPECT_TRUE(db_.Eof());
  auto cols = db_.Columns();
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[0].name, "DATA");
  EXPECT_EQ(cols[2].type, ColumnType::kMemo);
  EXPECT_EQ(cols[2].width, 10);
  EXPECT_EQ(db_.ColumnName(5), "DUP");
  EXPECT_EQ(db_.ColumnName(6), "");
  EXPECT_TRUE(Exists("x.dbt"));
  db_.AppendBlank();
  db_.PutInt("dup", 7);
  EXPECT_EQ(db_.Raw(Column{4}), "     7");
  EXPECT_EQ(db_.Raw(Column{5}), "      ");
}

// A stage resolves its columns by name at its start; a misspelled name ends
// the run with the box naming it instead of giving column 0, whose reads
// and writes would quietly do nothing.
TEST_F(TableStoreTest, AnUnknownColumnNameIsAnArgumentFailureNeverColumn0) {
  Create("t", {{"nr", "c", 8, 0}, {"journalcr", "c", 20, 0}});
  EXPECT_EQ(db_.Col(" JournalCR ").index, 2);
  EXPECT_FALSE(db_.FindCol("jounalcr"));  // the export's look-up: the caller checks
  db_.Close();
  EXPECT_FALSE(db_.Col("nr"));  // no table open (an open failure answered Default)
  EXPECT_TRUE(box_.shown.empty());
  db_.Use("t");
  EXPECT_THROW(db_.Col("jounalcr"), QuitRun);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1003  Argument error: jounalcr");
}

// A handle acts on its own slot whatever was selected or used last: a walk
// over one table that seeks in another and writes back names both, a visit
// of one may use the other, and a column name is looked up in the handle's
// own table.
TEST_F(TableStoreTest, HandlesActOnTheirOwnSlot) {
  TableRef au = db_.Slot(2);
  TableRef cr = db_.Slot(3);
  db_.Select(2);
  Create("au", {{"nr", "c", 4, 0}, {"cited", "c", 1, 0}});
  db_.Select(3);
  Create("cr", {{"nr", "c", 4, 0}});
  Fill("nr", {"d", "b"});
  db_.Select(1);
  Column nr = au.Col("nr");
  Column cited = au.Col("cited");
  for (const char* key : {"a", "b", "c", "d"}) {
    au.AppendBlank();
    au.Put(nr, key);
  }
  cr.IndexOn("crnr", "nr");
  for (au.GoTop(); !au.Eof(); au.Skip()) {
    cr.Seek(RTrim(au.Raw(nr)));
    au.Put(cited, cr.Found() ? "y" : "n");
  }
  std::string marks;
  au.Eval([&] {
    cr.GoTop();
    marks += au.Str(cited) + cr.Str("nr")[0];
  });
  EXPECT_EQ(marks, "nbybnbyb");
  EXPECT_EQ(au.RecCount(), 4);
  EXPECT_EQ(cr.RecCount(), 2);
  EXPECT_TRUE(box_.shown.empty());
  EXPECT_THROW(cr.Col("cited"), QuitRun);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1003  Argument error: cited");
}

TEST_F(TableStoreTest, BadStructureTablesAreArgumentFailures) {
  struct Case {
    const char* what;
    std::vector<Col> rows;
  } cases[] = {
      {"no rows", {}},
      {"unknown type", {{"a", "x", 3, 0}}},
      {"numeric wider than 255", {{"a", "n", 300, 0}}},
      {"empty name", {{"  ", "c", 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    box_.shown.clear();
    EXPECT_THROW(Create("bad", c.rows), QuitRun);
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].description, "Argument error");
    EXPECT_FALSE(db_.InUse());
    failures_ = Failures(&box_);
  }
}

TEST_F(TableStoreTest, ExportWritesLiveRecordsAtFullWidth) {
  Create("t", {{"a", "c", 5, 0}, {"n", "n", 3, 0}});
  Fill("a", {"ab", "xyz", "gone"});
  db_.Delete();
  db_.ExportText("out.txt", {"a"});
  EXPECT_TRUE(db_.Eof());
  EXPECT_EQ(ReadFile("out.txt"), "ab   \r\nxyz  \r\n\x1a");
  db_.ExportText("all", {}, [&] { return ExactEq(db_.Str("a"), "xyz  "); });
  EXPECT_EQ(ReadFile("all.txt"), "xyz     \r\n\x1a");  // the blank number too
  db_.Eval([&] { db_.Delete(); });
  db_.ExportText("none.txt", {"a"});
  EXPECT_EQ(ReadFile("none.txt"), "");
}

TEST_F(TableStoreTest, ImportFillsColumnsInTableOrderLineByLine) {
  struct Case {
    std::string file;
    std::vector<std::string> rows;
  } cases[] = {
      {"abc\r\n\r\nde", {"abc  |", "     |", "de   |"}},
      {"abc\r\n\x1a", {"abc  |"}},
      {"abc\x1a", {"abc  |"}},
      {"a\x1a"
       "b\r\nc\rd\ne\r\n",
       {"a\x1a"
        "b  |",
        "c\rd\ne|"}},
      {"toolongline1234567\r\nnext\r\n", {"toolo|ngl", "next |"}},
      {"12345ab\r\n", {"12345|ab "}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Create("t", {{"a", "c", 5, 0}, {"b", "c", 3, 0}});
    WriteFile("in.txt", c.file);
    db_.ImportText("in");
    std::vector<std::string> rows;
    for (db_.GoTop(); !db_.Eof(); db_.Skip())
      rows.push_back(db_.Str("a") + "|" + std::string(RTrim(db_.Str("b"))));
    std::vector<std::string> want;
    for (const std::string& r : c.rows) want.push_back(std::string(RTrim(r)));
    for (std::string& r : rows) r = std::string(RTrim(r));
    EXPECT_EQ(rows, want);
  }
  box_.answers = {Choice::kDefault};
  db_.ImportText("missing.txt");
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1001  Open error: missing.txt");
  EXPECT_EQ(box_.shown[0].OsLine(), "(DOS Error 2)");
}

TEST_F(TableStoreTest, FilesByNameAndPattern) {
  for (const char* f : {"temp.dbf", "temp2.dbf", "TEMPX.DBF", "matrix.dbf", "a.ntx", "b.ntx"})
    WriteFile(f, "x");
  db_.DeleteFile("nothing.here");
  db_.DeletePattern("temp*.dbf");
  db_.DeletePattern("*.ntx");
  db_.DeletePattern("zzz*");
  EXPECT_FALSE(Exists("temp.dbf"));
  EXPECT_FALSE(Exists("temp2.dbf"));
  EXPECT_FALSE(Exists("TEMPX.DBF"));
  EXPECT_FALSE(Exists("a.ntx"));
  EXPECT_TRUE(Exists("matrix.dbf"));
  EXPECT_TRUE(db_.FileExists("matrix.dbf"));
  EXPECT_FALSE(db_.FileExists("temp.dbf"));
}

}  // namespace
}  // namespace bib

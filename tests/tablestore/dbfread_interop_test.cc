// An independent reader (python3-dbfread) agrees with the tables the store
// writes: values, memo texts and records marked deleted.
#include <cstdio>
#include <cstdlib>

#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// Runs the reader on `table` and returns one line per record:
// "live|" or "deleted|" and the values separated by "|" (memo texts inline).
std::string ReadWithDbfread(const std::string& dir, const std::string& table) {
  // Lists live records first and deleted ones after, whatever their order in the table. An absent
  // value prints as an empty field, a float through repr so that 1 in a column with decimals reads
  // "1.0", and the text goes out again in the Latin-1 it was decoded from.
  std::string script =
      "import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1], encoding='latin-1', load=True)\n"
      "out = sys.stdout.buffer\n"
      "for kind, recs in (('live', t.records), ('deleted', t.deleted)):\n"
      "    for r in recs:\n"
      "        vals = ['' if v is None else (repr(v) if isinstance(v, float) else str(v)) for v in "
      "r.values()]\n"
      "        out.write((kind + '|' + '|'.join(vals) + '\\n').encode('latin-1'))\n";
  // The script travels in the environment because its own quotes would need escaping on the
  // command line; inside double quotes the shell passes the expanded variable as one argument. The
  // cd lets the bare table name resolve.
  std::string cmd = "cd '" + dir + "' && /usr/bin/python3 -c \"$BIB_SCRIPT\" " + table;
  setenv("BIB_SCRIPT", script.c_str(), 1);
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool HaveDbfread() {
  return std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0;
}

using DbfreadTest = StoreTest;

TEST_F(DbfreadTest, ReaderSeesTheSameValuesMemosAndDeletedRecords) {
  if (!HaveDbfread()) GTEST_SKIP() << "python3-dbfread is not installed";
  Create("core", {{"nr", "c", 8, 0},
                  {"ti", "c", 20, 0},
                  {"ab", "m", 0, 0},
                  {"tc", "n", 6, 0},
                  {"cos", "n", 10, 6}});
  // The first memo text is 604 bytes, so it runs past one 512-byte memo block.
  struct Row {
    std::string nr, ti, ab;
    long tc;
    double cos;
    bool deleted;
  } rows[] = {
      {"n1", "Caf\xe9 ol\xe9", std::string(600, 'x') + " end", 12, 0.948683, false},
      {"n2", "", "", 0, 0, true},
      {"n3", "Third", "short abstract", 999999, 1, false},
  };
  for (const Row& r : rows) {
    db_.AppendBlank();
    db_.Put("nr", r.nr);
    db_.Put("ti", r.ti);
    db_.Put("ab", r.ab);
    db_.PutInt("tc", r.tc);
    db_.Put("cos", Number::Dec(r.cos, 6));
    if (r.deleted) db_.Delete();
  }
  // Closing writes out what is still held, so the separate reader process finds complete files.
  db_.Close();
  std::string got = ReadWithDbfread(dir_.path(), "core.dbf");
  // n2, the second record appended, comes last because it is deleted; its empty title and abstract
  // leave the adjoining bars.
  EXPECT_EQ(got, "live|n1|Caf\xe9 ol\xe9|" + std::string(600, 'x') +
                     " end|12|0.948683\n"
                     "live|n3|Third|short abstract|999999|1.0\n"
                     "deleted|n2|||0|0.0\n");
}

}  // namespace
}  // namespace bib

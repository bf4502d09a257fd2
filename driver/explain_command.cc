/*
 * Explains why two authors are coupled, from the tables and the word list of a finished run. The
 * command parses its arguments, takes a read lock on the folder and calls Explained, which turns
 * the errors thrown by Explain into a status and one line of text. Explain compares words.txt with
 * the authors chosen again from the tables before it resolves the two names to columns, because a
 * column stands for the same author only while both lists agree. The result is built as one
 * string, so no part of it is printed when a step fails.
 */
#include "driver/explain_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "coupling/author_records.h"
#include "coupling/pair_explanation.h"
#include "driver/command_line.h"
#include "driver/folder_lock.h"
#include "driver/options.h"
#include "export/table_sink.h"
#include "export/utf8_text.h"
#include "stage/run_record.h"
#include "stage/schema.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

// The candidates an ambiguous name lists before "and N more".
constexpr size_t kCandidatesShown = 20;
// The characters of a title shown in the text form.
constexpr size_t kTitleShown = 60;

// Refuses a second CSV form, and the same form given twice, because a.csv is already set by then.
Applied CsvOutput(ExplainArgs& a, CsvForm form) {
  if (a.csv) return "--csv and --spreadsheet-csv exclude each other";
  a.csv = form;
  return {};
}

const Flag<ExplainArgs> kExplainFlags[] = {
    {"--csv", nullptr, nullptr, "the same as one CSV table on standard output",
     [](ExplainArgs& a, std::string_view) { return CsvOutput(a, CsvForm::kExact); }},
    {"--spreadsheet-csv", nullptr, nullptr,
     "the CSV table for a spreadsheet: a text that begins with = + - @ made text by an "
     "apostrophe in front",
     [](ExplainArgs& a, std::string_view) { return CsvOutput(a, CsvForm::kForSpreadsheets); }},
    {"--help", "-h", nullptr, "the usage text",
     [](ExplainArgs& a, std::string_view) -> Applied {
       a.help = true;
       return Applied::Stop();
     }},
};

// A failure of explain: its kind and its line.
struct ExplainError {
  CommandFailure failure;
  std::string message;
};

// The keys of words.txt, one a line, trailing blanks and the line end
// removed.
std::vector<std::string> ReadWords(FileSystem& folder) {
  std::unique_ptr<File> file;
  uint64_t size = 0;
  std::string text;
  size_t got = 0;
  // The steps run in order and stop at the first failure. The comma operator sizes the buffer just
  // before ReadAt fills it. A read shorter than the file size counts as a failure too, so a
  // partial list is not taken for the whole one.
  if (!folder.Open(kWordListFile, false, &file).ok() || !file->Size(&size).ok() ||
      (text.resize(static_cast<size_t>(size)),
       !file->ReadAt(0, text.data(), text.size(), &got).ok()) ||
      got != text.size())
    throw ExplainError{CommandFailure::kFileFailure,
                       "explain: cannot read words.txt, the list of the run's authors"};
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // The last line may lack its line end; it then runs to the end of the text, and the step to
    // end + 1 finishes the loop.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    // The CR goes first, so that blanks in front of it become trailing blanks for RTrim.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = RTrim(line);
    // The file ends with the end-of-file byte of text files (0x1A).
    if (!line.empty() && line != "\x1A") words.emplace_back(line);
    at = end + 1;
  }
  return words;
}

// Gives the index in `keys` of the one author that `name` fits under `rule`. A negative column
// means there is no single match: without candidates the name is unknown, with candidates it is
// ambiguous, and both end in a kWrongRequest error.
int ColumnOfName(const std::vector<std::string>& keys, const std::string& name,
                 AuthorKeyKind rule) {
  NameMatch match = MatchAuthorName(keys, name, rule);
  if (match.column >= 0) return match.column;
  if (match.candidates.empty())
    throw ExplainError{CommandFailure::kWrongRequest,
                       "explain: no author '" + name + "' in words.txt"};
  std::string list;
  for (size_t i = 0; i < match.candidates.size() && i < kCandidatesShown; ++i)
    list += (i ? ", " : "") + match.candidates[i];
  // With 23 candidates the list shows 20 names and then "and 3 more".
  if (match.candidates.size() > kCandidatesShown)
    list += " and " + std::to_string(match.candidates.size() - kCandidatesShown) + " more";
  throw ExplainError{CommandFailure::kWrongRequest,
                     "explain: '" + name + "' fits " + std::to_string(match.candidates.size()) +
                         " authors: " + list + "; give more of the name"};
}

// ---- Output -------------------------------------------------------------

std::string Whole(WideCount n) {
  // The loop below writes no digit for 0, so 0 is answered here.
  if (n == 0) return "0";
  std::string s;
  while (n > 0) {
    // The digits come lowest first, 305 as 5, 0, 3, and are reversed after the loop.
    s += static_cast<char>('0' + static_cast<int>(n % 10));
    n /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

// Gives the shortest decimal text that reads back as the same double, so the CSV loses no
// precision. The longest such text has 24 characters and fits the buffer.
std::string Shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string Fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Text of the data as UTF-8 with every control character (C0, DEL, C1)
// written as an escape, so that no byte of an export acts on a terminal.
std::string Shown(std::string_view bytes) {
  const std::string text = ToUtf8(bytes);
  std::string out;
  char buf[8];
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
      out += buf;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The first `n` characters of UTF-8 text, "..." after it when cut.
std::string Start(const std::string& text, size_t n) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so the cut falls before the first byte of a
    // character and does not split one. The test holds at the character after the n-th, so a text
    // of exactly n characters comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == n)
      return text.substr(0, i) + "...";
  }
  return text;
}

// Counts the bytes that are not UTF-8 continuation bytes, which is the number of code points.
// Column widths are measured in this unit, since byte counts would misalign names with accents.
size_t Characters(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string Right(const std::string& s, size_t width) {
  const size_t n = Characters(s);
  // A text that is already wide enough is returned uncut. The test also keeps the unsigned width -
  // n from wrapping round.
  return n >= width ? s : std::string(width - n, ' ') + s;
}

std::string Left(const std::string& s, size_t width) {
  const size_t n = Characters(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

// Gives a percentage with one decimal, 1 of 8 as "12.5 %", or an empty text when the whole is 0
// and there is nothing to divide by.
std::string Share(WideCount part, WideCount whole) {
  return whole == 0
             ? ""
             : Fixed(100.0 * static_cast<double>(part) / static_cast<double>(whole), 1) + " %";
}

// Lays out each table in two passes: the first measures the widest cell of each column, the second
// pads the cells to it. Texts of the data are escaped before they are measured, so the widths fit
// what is printed.
std::string TextForm(const PairExplanation& e, bool skip) {
  const std::string a = Shown(e.a), b = Shown(e.b);
  std::string out = a + " and " + b + ": co-occurrence " + Whole(e.coocc) + ", cosine " +
                    Fixed(e.cosine, 6) + " (sums of squares " + Whole(e.squares_a) + " and " +
                    Whole(e.squares_b) + ")\n";
  const size_t n = e.references.size();
  out += n == 0
             ? "No reference couples them.\n"
             : Counted(static_cast<long>(n), "reference couples", "references couple") + " them:\n";
  // This stands apart from the list of references, so it can also follow the line that no
  // reference couples the pair.
  if (e.coauthored_only > 0 && skip)
    out += Counted(e.coauthored_only, "reference", "references") +
           " cited by both only in records of both (co-authored records not coupling their "
           "authors) " +
           (e.coauthored_only == 1 ? "does" : "do") + " not couple them.\n";
  if (n > 0) {
    const size_t wn = std::max<size_t>(1, std::to_string(n).size());
    size_t wa = Characters(a), wb = Characters(b), wc = std::string("coupling").size();
    for (const SharedReference& r : e.references) {
      wa = std::max(wa, std::to_string(r.count_a).size());
      wb = std::max(wb, std::to_string(r.count_b).size());
    }
    // Only the total is measured, as the coupling of one reference, being a part of it, has no
    // more digits.
    wc = std::max(wc, Whole(e.coocc).size());
    // The literal before "reference" fits the rows below: a gap of two, then "share" right-aligned
    // in 7 characters, the length of "100.0 %".
    out += "\n  " + Right("#", wn) + "  " + Right(a, wa) + "  " + Right(b, wb) + "  " +
           Right("coupling", wc) + "    share  reference\n";
    for (size_t i = 0; i < n; ++i) {
      const SharedReference& r = e.references[i];
      out += "  " + Right(std::to_string(i + 1), wn) + "  " + Right(std::to_string(r.count_a), wa) +
             "  " + Right(std::to_string(r.count_b), wb) + "  " + Right(Whole(r.coupling), wc) +
             "  " + Right(Share(r.coupling, e.coocc), 7) + "  " + Shown(r.text) + "\n";
    }
    // The blanks cover the first three columns and the two gaps of two between them, which puts
    // the total under the coupling column. A change to the columns of the rows must be repeated
    // here.
    out += "  " + std::string(wn + wa + wb + 4, ' ') + "  " + Right(Whole(e.coocc), wc) + "  " +
           Right(Share(e.coocc, e.coocc), 7) + "\n";
  }
  auto records = [&](const std::string& key, const std::vector<CitingRecord>& list) {
    if (list.empty()) return;
    out += "\nRecords of " + key + " citing them (" + std::to_string(list.size()) + "):\n";
    size_t wu = 0, wy = 0, wt = 0;
    for (const CitingRecord& c : list) {
      // Measured on the same escaped and, for titles, shortened text that the second loop prints.
      wu = std::max(wu, Characters(Shown(c.ut)));
      wy = std::max(wy, Characters(Shown(c.year)));
      wt = std::max(wt, Characters(Start(Shown(c.title), kTitleShown)));
    }
    for (const CitingRecord& c : list) {
      std::string refs;
      // The indexes count from 0 and the # column of the table from 1, so the indexes 0 and 2 are
      // shown as #1 3.
      for (size_t i : c.references) refs += (refs.empty() ? "" : " ") + std::to_string(i + 1);
      out += "  " + Left(Shown(c.ut), wu) + "  " + Left(Shown(c.year), wy) + "  " +
             Left(Start(Shown(c.title), kTitleShown), wt) + "  #" + refs + "\n";
    }
  };
  records(a, e.records_a);
  records(b, e.records_b);
  return out;
}

// How the CSV form writes a text of the data: the exact text or the one for
// spreadsheets, its control characters escaped when it goes to a terminal.
struct CsvText {
  CsvForm form;
  bool terminal;
  std::string operator()(std::string_view bytes) const {
    std::string field;
    // Escaping comes before AppendCsvText, so the quoting and the spreadsheet rule work on the
    // text as it will be written.
    AppendCsvText(field, terminal ? Shown(bytes) : ToUtf8(bytes), form);
    return field;
  }
};

// Puts three kinds of row into one table of 14 columns, leaving the fields a kind does not use
// empty. The runs of commas hold those places, so a new column must be added to the header and to
// the rows of all three kinds.
std::string CsvTable(const PairExplanation& e, const CsvText& CsvField) {
  const std::string a = CsvField(e.a), b = CsvField(e.b);
  std::string out =
      "kind,a,b,reference,text,count_a,count_b,coocc,share,cosine,author,ut,year,title\r\n";
  // The pair's own share is 1, the whole, and is left empty when the co-occurrence is 0.
  out += "pair," + a + "," + b + ",,,,," + Whole(e.coocc) + "," + (e.coocc > 0 ? "1" : "") + "," +
         Shortest(e.cosine) + ",,,,\r\n";
  for (size_t i = 0; i < e.references.size(); ++i) {
    const SharedReference& r = e.references[i];
    // The share is a fraction here, not a percentage as in the text form: 3 of 12 is written as
    // 0.25.
    out += "reference," + a + "," + b + "," + std::to_string(i + 1) + "," + CsvField(r.text) + "," +
           std::to_string(r.count_a) + "," + std::to_string(r.count_b) + "," + Whole(r.coupling) +
           "," + Shortest(static_cast<double>(r.coupling) / static_cast<double>(e.coocc)) +
           ",,,,,\r\n";
  }
  auto records = [&](const std::string& key, const std::vector<CitingRecord>& list) {
    for (const CitingRecord& c : list) {
      const std::string tail = "," + key + "," + CsvField(c.ut) + "," + CsvField(c.year) + "," +
                               CsvField(c.title) + "\r\n";
      // A record that cites three of the references gives three rows with the same tail; one row
      // for each reference lets a program join or filter by its number.
      for (size_t i : c.references)
        out += "record," + a + "," + b + "," + std::to_string(i + 1) + "," +
               CsvField(e.references[i].text) + ",,,,," + tail;
    }
  };
  records(a, e.records_a);
  records(b, e.records_b);
  return out;
}

// The explanation of the analysis in the folder at `path`, named
// `folder_name` in messages.
std::string Explain(const ExplainArgs& args, const std::string& path,
                    const std::string& folder_name, bool terminal) {
  PosixFileSystem posix(path);
  ReadOnlyFolder folder(posix);
  const RunRecord record = ReadRunRecord(folder);
  if (!record.finished())
    throw ExplainError{CommandFailure::kUnfinished, "explain: the last run in " + folder_name +
                                                        " did not finish: " + record.Reason()};
  // The treatment of co-authored records and the choice of authors come from the run's record, not
  // from the command line, so the pair is explained by the rules the run itself used.
  const Coauthored coauthored = RecordedCoauthored(record);
  const AuthorChoice choice = AuthorChoice::Of(record);
  const std::vector<std::string> words = ReadWords(folder);

  Failures failures(nullptr);
  TableStore db(folder, failures);
  try {
    const ChosenAuthors chosen = ReadAuthorRecords(db.Slot(1), choice);
    // The lists must agree in order as well as in content, because the columns found in `words`
    // are used below as columns of `chosen`.
    if (chosen.keys != words)
      throw ExplainError{CommandFailure::kFileFailure,
                         "explain: words.txt does not list the authors its run chose from "
                         "au.dbf and cr.dbf; the folder's tables were changed after the run"};
    const int a = ColumnOfName(words, args.names[0], choice.key);
    const int b = ColumnOfName(words, args.names[1], choice.key);
    // Columns are compared rather than names, since two different spellings can fit the same
    // author.
    if (a == b)
      throw ExplainError{CommandFailure::kWrongRequest,
                         "explain: '" + args.names[0] + "' and '" + args.names[1] +
                             "' are the same author, " + words[static_cast<size_t>(a)]};
    const PairExplanation e = ExplainPair(db.Slot(1), chosen, a, b, coauthored);
    db.CloseAll();
    if (args.csv) return CsvTable(e, CsvText{*args.csv, terminal});
    return TextForm(e, coauthored == Coauthored::kSkip);
  } catch (const QuitRun& quit) {
    failures.set_quitting();
    // The store's failure becomes an ExplainError, so Explained handles one type for all refusals.
    // An ExplainError thrown inside the try block is not caught here and passes on unchanged.
    std::string message =
        "explain: cannot read " + quit.error.subject + ": " + quit.error.MessageLine();
    if (quit.error.os_code) message += " " + quit.error.OsLine();
    throw ExplainError{CommandFailure::kFileFailure, message};
  }
}

// Explain's result as a status: the explanation in `out`, or the line for
// standard error in `error`.
ExitStatus Explained(const ExplainArgs& a, const std::string& path, const std::string& folder_name,
                     bool terminal, std::string& out, std::string& error) {
  try {
    out = Explain(a, path, folder_name, terminal);
    return ExitStatus::kFinished;
  } catch (const ExplainError& e) {
    error = e.message;
    // The second argument is the number of a stop signal; explain catches none and passes 0.
    return StatusOf(e.failure, 0);
  } catch (const std::bad_alloc&) {
    // The word list and the whole explanation are held in memory, so running out ends in a message
    // and a status like other failures.
    error = "explain: out of memory";
    return ExitStatus::kQuit;
  }
}

}  // namespace

// Collects names in the order given. A third name is refused as it is met, but too few can only be
// judged after the parse, when it is known whether --help was given, which needs no names.
std::string ParseExplainArgs(const std::vector<std::string>& args, ExplainArgs& a) {
  const ParsedArgs<Flag<ExplainArgs>> parsed =
      ParseArgs(kExplainFlags, args, a, [&a](const std::string& name) -> Applied {
        if (a.names.size() == 2) return "unexpected argument " + Quoted(name);
        a.names.push_back(name);
        return {};
      });
  if (!parsed.error.empty()) return parsed.error;
  if (!a.help && a.names.size() != 2) return "needs the names of two authors";
  return {};
}

ExitStatus RunExplainCommand(const std::vector<std::string>& args) {
  ExplainArgs a;
  if (std::string error = ParseExplainArgs(args, a); !error.empty())
    return SubcommandUsageError("explain", error);
  if (a.help) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitStatus::kFinished;
  }
  // The folder's tables are read while no run writes them.
  const std::string folder = CurrentFolder();
  // Declared at this level so that the lock is held until the function returns, through the
  // reading and the printing.
  FolderLock lock;
  if (const std::string problem = TakeReadLock(lock, "explain", folder); !problem.empty()) {
    PrintError(problem);
    return ExitStatus::kUsage;
  }
  std::string out, error;
  // The path is "." because TakeReadLock locks "."; `folder` only names it in messages.
  const ExitStatus status = Explained(a, ".", folder, ::isatty(STDOUT_FILENO) != 0, out, error);
  if (status != ExitStatus::kFinished) {
    PrintError(error);
    return status;
  }
  // Output is buffered, so a full disk may show only at the flush; both results are checked before
  // success is reported.
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
    PrintError("explain: cannot write standard output");
    return ExitStatus::kQuit;
  }
  return ExitStatus::kFinished;
}

// Uses the one path both to open the folder and to name it in messages.
ExitStatus ExplainFolder(const ExplainArgs& a, const std::string& folder, bool terminal,
                         std::string& out, std::string& error) {
  return Explained(a, folder, folder, terminal, out, error);
}

}  // namespace bib

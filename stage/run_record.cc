/*
 * Keeps a small text record of a run in its folder: a fixed first line, then key=value lines.
 * StartRunRecord writes it with the outcome "running" and then deletes earlier analysis files;
 * EndRunRecord replaces it with the final outcome, or deletes it after a normal console end.
 * ReadRunRecord parses it back, and judges a folder without a record by the analysis files it
 * holds. Both writers pass through Entries, RunRecordText and ReplaceRecord, and share the start
 * time in the run's account, so StartRunRecord must come first.
 */
#include "stage/run_record.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>

#include "stage/schema.h"

#ifndef BIBCOUPLE_VERSION
#error "BIBCOUPLE_VERSION is set by the build (project version in CMakeLists.txt)"
#endif

namespace bib {

namespace {

// In bytes. ReadRunRecord compares the file's size with it before making its buffer, so a huge
// file under the record's name costs no memory.
constexpr size_t kLargestRecord = 64 * 1024;

// Pairs an outcome with its word in the file. OutcomeName and OutcomeFromName search the same
// table in opposite directions, so a changed word makes records already written with the old one
// unreadable.
struct OutcomeWord {
  RunOutcome outcome;
  std::string_view word;
};
constexpr OutcomeWord kOutcomeWords[] = {
    {RunOutcome::kRunning, "running"},
    {RunOutcome::kFinished, "finished"},
    {RunOutcome::kAuthorLimit, "author-limit"},
    {RunOutcome::kNoReferences, "no-references"},
    {RunOutcome::kFailed, "failed"},
    {RunOutcome::kStopped, "stopped"},
    {RunOutcome::kNoAnalysis, "no-analysis"},
    {RunOutcome::kUnreadable, "unreadable"},
};

// The words of the record for the author key: those of --author-key.
std::string_view AuthorKeyWord(AuthorKeyKind kind) {
  return kind == AuthorKeyKind::kInitials ? "initials" : "surname";
}

// Now as local time in ISO 8601 with the offset from UTC.
std::string LocalTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string s(text, n);
  // The size test also covers strftime returning 0: on an empty string, size() - 2 would wrap
  // round and insert would throw.
  if (s.size() >= 5) s.insert(s.size() - 2, ":");  // +0100 -> +01:00
  return s;
}

// A key is one or more of a-z, 0-9 and underscore. A line such as "=5" or "Min records=5"
// therefore makes the whole record unreadable.
bool IsKey(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Writes `text` under the record's name in one step; failures name the
// record.
Status ReplaceRecord(FileSystem& fs, const std::string& text) {
  // Keeps the failure's kind and system error code but swaps the file name, so that a report
  // speaks of the record and not of the temporary name.
  auto named = [](const Status& s) {
    return Status::Failure(s.kind(), kRunRecordFile, s.error().os_code);
  };
  std::unique_ptr<File> file;
  // The text goes to a second name first, so a failed create or write leaves the earlier record as
  // it was.
  if (Status s = fs.Create(kRunRecordNewFile, &file); !s.ok()) return named(s);
  Status written = file->WriteAt(0, text.data(), text.size());
  // Lets go of the file before it is renamed.
  file.reset();
  if (written.ok()) written = fs.Rename(kRunRecordNewFile, kRunRecordFile);
  if (!written.ok()) {
    // The outcome of this clean-up is dropped on purpose: the caller needs the first failure, held
    // in `written`.
    fs.Remove(kRunRecordNewFile).IgnoreError();
    return named(written);
  }
  return Status::Ok();
}

void Add(std::vector<std::pair<std::string, std::string>>* entries, std::string key,
         std::string value) {
  entries->emplace_back(std::move(key), std::move(value));
}

// The record of a run at its start, or at its end with `outcome`.
std::vector<std::pair<std::string, std::string>> Entries(const RunContext& ctx, RunOutcome outcome,
                                                         bool ended) {
  std::vector<std::pair<std::string, std::string>> e;
  Add(&e, "outcome", std::string(OutcomeName(outcome)));
  Add(&e, "flow", ctx.settings.batch ? "options" : "console");
  Add(&e, "version", BIBCOUPLE_VERSION);
  Add(&e, "started", ctx.account.started);
  if (ended) Add(&e, "ended", LocalTimeNow());
  // A console run is asked its threshold after the import: its settings are
  // not known as it starts, and its record is gone once it ends normally.
  if (ctx.settings.batch) {
    for (auto& setting : RunSettingEntries(ctx.settings)) e.push_back(std::move(setting));
  }
  // The other outcomes get no counts, as such a run may have ended before they were complete.
  const bool counted = outcome == RunOutcome::kFinished || outcome == RunOutcome::kAuthorLimit ||
                       outcome == RunOutcome::kNoReferences;
  if (counted) {
    const RunAccount& a = ctx.account;
    Add(&e, "records", std::to_string(a.records));
    Add(&e, "cited_references", std::to_string(a.reference_rows));
    Add(&e, "references_kept", std::to_string(a.references_kept));
    Add(&e, "cut_off", std::to_string(a.cut_off));
    Add(&e, "columns", std::to_string(a.surname_columns));
    // Absent unless the account holds a value. The next two counts are likewise written only when
    // their limit was in force: min_records=1 gives no candidate_columns line, max_authors=0 no
    // records_left_out line.
    if (a.pairs) Add(&e, "pairs", std::to_string(*a.pairs));
    if (a.min_records > 1) Add(&e, "candidate_columns", std::to_string(a.candidate_columns));
    if (a.max_authors > 0) Add(&e, "records_left_out", std::to_string(a.records_left_out));
  }
  return e;
}

// A finished analysis judged by the files of a folder without a record. The
// column sums of the pairs form stand for a pairs analysis that went to its
// end: every run removes them as it starts (with the other analysis files),
// since it remakes the tables they sum.
RunRecord FromFiles(FileSystem& folder) {
  // `recorded` is not set here, which tells this verdict from one read out of a record. If neither
  // form is found, the outcome keeps the initial value RunRecord gives it.
  RunRecord r;
  if (folder.Exists(TableFile(kWordSumsTable))) {
    r.outcome = RunOutcome::kFinished;
    r.form = CouplingForm::kPairs;
    return r;
  }
  // One missing file is enough to deny the matrix form.
  bool whole = true;
  for (const std::string& name : MatrixFormFiles()) whole = whole && folder.Exists(name);
  if (whole) {
    r.outcome = RunOutcome::kFinished;
    r.form = CouplingForm::kMatrix;
  }
  return r;
}

// `recorded` is true because a record file was there, even though nothing could be made of it.
RunRecord Unreadable() {
  RunRecord r;
  r.outcome = RunOutcome::kUnreadable;
  r.recorded = true;
  return r;
}

}  // namespace

std::string_view OutcomeName(RunOutcome outcome) {
  for (const OutcomeWord& w : kOutcomeWords)
    if (w.outcome == outcome) return w.word;
  return "unreadable";
}

std::optional<RunOutcome> OutcomeFromName(std::string_view name) {
  for (const OutcomeWord& w : kOutcomeWords)
    if (w.word == name) return w.outcome;
  return std::nullopt;
}

// Exactly one of min_citations and threshold is written, so the key present tells which rule chose
// the references. A percentage of 12 is written as "threshold=12.0".
std::vector<std::pair<std::string, std::string>> RunSettingEntries(const RunSettings& s) {
  std::vector<std::pair<std::string, std::string>> e;
  Add(&e, "form", s.pairs ? "pairs" : "matrix");
  Add(&e, "author_key", std::string(AuthorKeyWord(s.author_key)));
  if (s.references.min_citations > 0) {
    Add(&e, "min_citations", std::to_string(s.references.min_citations));
  } else {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", s.references.percent.value);
    Add(&e, "threshold", text);
  }
  Add(&e, "min_records", std::to_string(s.min_records));
  Add(&e, "max_authors", std::to_string(s.max_authors));
  Add(&e, "coauthored", s.coauthored == Coauthored::kSkip ? "skip" : "count");
  return e;
}

// Values are written as they are, without escapes. An "=" inside one survives, since the reader
// splits at the first; a line break would not, so values must hold none.
std::string RunRecordText(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text(kRunRecordFirstLine);
  text += '\n';
  for (const auto& [key, value] : entries) text += key + "=" + value + "\n";
  return text;
}

// With a repeated key the first entry wins.
std::optional<std::string> RunRecord::Get(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return v;
  return std::nullopt;
}

// The whole value must be a number that fits: "12" gives 12, while "12x", "+12", " 12" and an
// overflowing value give nothing.
std::optional<long long> RunRecord::GetInteger(std::string_view key) const {
  std::optional<std::string> v = Get(key);
  if (!v || v->empty()) return std::nullopt;
  long long n = 0;
  auto [end, err] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (err != std::errc() || end != v->data() + v->size()) return std::nullopt;
  return n;
}

std::optional<double> RunRecord::GetReal(std::string_view key) const {
  std::optional<std::string> v = Get(key);
  if (!v || v->empty()) return std::nullopt;
  double d = 0;
  auto [end, err] = std::from_chars(v->data(), v->data() + v->size(), d);
  // from_chars also accepts "inf" and "nan", hence the test for a finite value.
  if (err != std::errc() || end != v->data() + v->size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Worded to complete a sentence about the run; empty for a finished one, which needs no reason.
std::string RunRecord::Reason() const {
  switch (outcome) {
    case RunOutcome::kFinished:
      return "";
    case RunOutcome::kRunning:
      return "it started" + (started.empty() ? "" : " at " + started) +
             " and its end was never recorded (it was killed, the machine stopped, or the disk "
             "was full)";
    case RunOutcome::kAuthorLimit:
      return "it stopped at the author limit";
    case RunOutcome::kNoReferences:
      return "it stopped: no cited reference was left";
    case RunOutcome::kFailed:
      return "it failed (a failure answered Quit, or out of memory)";
    case RunOutcome::kStopped:
      return "it was stopped by a signal (Ctrl-C, a hang-up or a kill)";
    case RunOutcome::kNoAnalysis:
      return "the folder holds no whole analysis (the run stopped before it, or its files were "
             "removed)";
    case RunOutcome::kUnreadable:
      return std::string(kRunRecordFile) + " cannot be read as the record of a run";
  }
  return "";
}

RunRecord ReadRunRecord(FileSystem& folder) {
  if (!folder.Exists(kRunRecordFile)) return FromFiles(folder);
  std::unique_ptr<File> file;
  uint64_t size = 0;
  if (!folder.Open(kRunRecordFile, false, &file).ok() || !file->Size(&size).ok() ||
      size > kLargestRecord)
    return Unreadable();
  std::string text(static_cast<size_t>(size), '\0');
  size_t got = 0;
  // A short read counts as a failure too, so a cut text is never parsed.
  if (!file->ReadAt(0, text.data(), text.size(), &got).ok() || got != text.size())
    return Unreadable();

  RunRecord r;
  r.recorded = true;
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a line break is still read; `at` then passes the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    // Accepts a record saved with CR LF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      if (line != kRunRecordFirstLine) return Unreadable();
      first = false;
      continue;
    }
    if (line.empty()) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || !IsKey(line.substr(0, eq))) return Unreadable();
    // For "a=b=c" the key is "a" and the value "b=c".
    r.entries.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  // Still true only for an empty file, where the loop never ran.
  if (first) return Unreadable();

  std::optional<RunOutcome> outcome = OutcomeFromName(r.Get("outcome").value_or(""));
  // The table holds words for these two, so OutcomeFromName accepts them, yet a record claiming
  // either is refused.
  if (!outcome || *outcome == RunOutcome::kNoAnalysis || *outcome == RunOutcome::kUnreadable) {
    RunRecord bad = Unreadable();
    // The lines themselves parsed, so they stay available through Get.
    bad.entries = std::move(r.entries);
    return bad;
  }
  r.outcome = *outcome;
  // An unknown or missing form or author key does not spoil the record: the field just keeps its
  // initial value.
  if (std::optional<std::string> form = r.Get("form")) {
    if (*form == "matrix") r.form = CouplingForm::kMatrix;
    if (*form == "pairs") r.form = CouplingForm::kPairs;
  }
  if (std::optional<std::string> key = r.Get("author_key")) {
    if (*key == AuthorKeyWord(AuthorKeyKind::kSurname)) r.author_key = AuthorKeyKind::kSurname;
    if (*key == AuthorKeyWord(AuthorKeyKind::kInitials)) r.author_key = AuthorKeyKind::kInitials;
  }
  r.threshold = r.GetReal("threshold");
  r.min_citations = r.GetInteger("min_citations");
  r.cut_off = r.GetInteger("cut_off");
  r.version = r.Get("version").value_or("");
  r.started = r.Get("started").value_or("");
  r.ended = r.Get("ended").value_or("");
  return r;
}

// The record is written before the old files are deleted. ReadRunRecord looks at the record first,
// so a run killed in between reads as unfinished, and leftover files do not pass for its result.
void StartRunRecord(RunContext& ctx) {
  ctx.account.started = LocalTimeNow();
  const std::string text = RunRecordText(Entries(ctx, RunOutcome::kRunning, false));
  ctx.db.failures().Guard([&] { return ReplaceRecord(ctx.db.fs(), text); });
  for (const std::string& name : MatrixFormFiles()) ctx.db.DeleteFile(name);
  for (const std::string& name : PairsFormFiles()) ctx.db.DeleteFile(name);
}

void EndRunRecord(RunContext& ctx, RunOutcome outcome) {
  // No start time means StartRunRecord has not run, so a record in the folder belongs to an
  // earlier run and must stay.
  if (ctx.account.started.empty()) return;
  const bool normal_end = outcome == RunOutcome::kFinished || outcome == RunOutcome::kAuthorLimit ||
                          outcome == RunOutcome::kNoReferences;
  // Without a record the folder is later judged by its files. A console run that failed or was
  // stopped goes on to write its outcome.
  if (!ctx.settings.batch && normal_end) {
    ctx.db.DeleteFile(kRunRecordFile);
    return;
  }
  const std::string text = RunRecordText(Entries(ctx, outcome, true));
  ctx.db.failures().Guard([&] { return ReplaceRecord(ctx.db.fs(), text); });
}

}  // namespace bib

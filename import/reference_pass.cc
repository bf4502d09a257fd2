// The reference pass: one cr row per cited reference.
//
// Every row of a "CR " field (the tag row and each continuation row below
// it) is one reference. Its DOI part is split off (taking the identifier
// from the next row when the row ends in ", DOI"), the cited source is
// guessed from the whole text, and the first 90 characters are stored; the
// cited author and year are then read from the stored text and the guess is
// shortened at its first run of three blanks.
#include "import/passes.h"
#include "import/reference_text.h"

namespace bib {

namespace {

constexpr int kDataSlot = 1;  // the staging table
constexpr int kCoreSlot = 2;
constexpr int kReferenceSlot = 6;

constexpr std::string_view kRecordTag = "PT ";
constexpr std::string_view kReferenceTag = "CR ";
constexpr std::string_view kContinuation = "   ";
constexpr long kStoredReference = 90;
constexpr long kStoredGuess = 40;
constexpr long kStoredDoi = 90;
constexpr long kProgressEvery = 4096;

class ReferenceWalk {
 public:
  explicit ReferenceWalk(RunContext& ctx) : ctx_(ctx), db_(ctx.db) {}

  void Run() {
    OpenTables();
    db_.Select(kDataSlot);
    db_.Locate([&] { return PrefixEq(db_.Raw(fieldn_), kRecordTag); });
    db_.Select(kCoreSlot);
    key_ = db_.Str(core_nr_);
    db_.Select(kDataSlot);
    db_.Skip();

    long rows = 0;
    while (!db_.Eof()) {
      std::string_view tag = db_.Raw(fieldn_);
      if (PrefixEq(tag, kRecordTag)) {
        db_.Select(kCoreSlot);
        db_.Skip();
        key_ = db_.Str(core_nr_);
        db_.Select(kDataSlot);
        db_.Skip();
      } else if (PrefixEq(tag, kReferenceTag)) {
        // The run ends on the first row that is not a continuation row; the
        // walk goes on with that row.
        do {
          AppendReference();
        } while (!db_.Eof() && PrefixEq(db_.Raw(fieldn_), kContinuation));
      } else {
        db_.Skip();
      }
      if (++rows % kProgressEvery == 0) ctx_.console.Progress("Cited references", db_.RecNo());
    }
    ctx_.console.EndProgress();
  }

 private:
  void OpenTables() {
    db_.Select(kDataSlot);
    db_.Use("data");
    data_ = db_.Col("data");
    fieldn_ = db_.Col("fieldn");
    db_.Select(kCoreSlot);
    db_.Use("core");
    core_nr_ = db_.Col("nr");
    db_.Select(kReferenceSlot);
    db_.Use("cr");
    db_.Empty();
    nr_ = db_.Col("nr");
    cr_ = db_.Col("cr");
    journalcr_ = db_.Col("journalcr");
    doi_ = db_.Col("doi");
    rau_ = db_.Col("rau");
    rpy_ = db_.Col("rpy");
  }

  // The reference of the current staging row; leaves the walk on the row
  // after it (after its identifier row when it used the next one).
  void AppendReference() {
    std::string reference(RTrim(db_.Raw(data_)));
    if (DoiIdentifierOnNextRow(reference)) {
      db_.Skip();
      reference += ' ';
      reference += AllTrim(db_.Raw(data_));
    }
    DoiSplit split = SplitDoi(reference);
    std::string guess = JournalGuess(split.text);

    db_.Select(kReferenceSlot);
    db_.AppendBlank();
    db_.Put(cr_, Left(split.text, kStoredReference));
    db_.Put(journalcr_, Left(guess, kStoredGuess));
    db_.Put(nr_, key_);
    db_.Put(doi_, Left(split.doi, kStoredDoi));
    CompleteReference();
    db_.Select(kDataSlot);
    db_.Skip();
  }

  // The cited author and year from the stored reference, and the guess cut
  // at its first run of three blanks. They depend on the row's own stored
  // values only, so the row is completed as soon as it is appended: the
  // table ends as a second walk over it would leave it, without reading and
  // rewriting every row once more.
  void CompleteReference() {
    std::string guess = db_.Str(journalcr_);
    std::string_view shortened = ShortenJournal(guess);
    if (shortened.size() != guess.size()) db_.Put(journalcr_, shortened);
    if (auto cited = ReadCitedAuthorYear(db_.Raw(cr_))) {
      db_.Put(rau_, cited->author);
      if (cited->year) db_.Put(rpy_, *cited->year);
    }
  }

  RunContext& ctx_;
  TableStore& db_;
  Column data_, fieldn_, core_nr_;
  Column nr_, cr_, journalcr_, doi_, rau_, rpy_;
  std::string key_;
};

}  // namespace

void ReferencePass(RunContext& ctx) {
  ctx.db.ResetStage();
  ctx.console.ClearScreen();
  ReferenceWalk(ctx).Run();
  ctx.db.CloseAll();
}

}  // namespace bib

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
#include "stage/schema.h"

namespace bib {

namespace {

constexpr int kReferenceSlot = 6;

constexpr std::string_view kReferenceTag = "CR ";
constexpr long kStoredReference = 90;
constexpr long kStoredGuess = 40;
constexpr long kStoredDoi = 90;
constexpr long kReferenceProgressEvery = 4096;

class ReferenceWalk {
 public:
  explicit ReferenceWalk(RunContext& ctx)
      : ctx_(ctx),
        staging_(ctx.db.Slot(kStagingSlot)),
        core_(ctx.db.Slot(kCoreSlot)),
        cr_table_(ctx.db.Slot(kReferenceSlot)) {}

  void Run() {
    OpenTables();
    staging_.Locate([&] { return PrefixEq(staging_.Raw(col_.fieldn), kRecordTag); });
    key_ = core_.Str(col_.core_nr);
    staging_.Skip();

    long rows = 0;
    while (!staging_.Eof()) {
      std::string_view tag = staging_.Raw(col_.fieldn);
      if (PrefixEq(tag, kRecordTag)) {
        core_.Skip();
        key_ = core_.Str(col_.core_nr);
        staging_.Skip();
      } else if (PrefixEq(tag, kReferenceTag)) {
        // The run ends on the first row that is not a continuation row; the
        // walk goes on with that row.
        do {
          AppendReference();
        } while (!staging_.Eof() && PrefixEq(staging_.Raw(col_.fieldn), kContinuation));
      } else {
        staging_.Skip();
      }
      if (++rows % kReferenceProgressEvery == 0) {
        ctx_.console.Progress("Cited references", staging_.RecNo());
      }
    }
    ctx_.console.EndProgress();
  }

 private:
  void OpenTables() {
    col_ = OpenStagingAndCore(staging_, core_);
    cr_table_.Use(kReferenceTable);
    cr_table_.Empty();
    nr_ = cr_table_.Col(kRecordKey);
    cr_ = cr_table_.Col(kReferenceColumn);
    journalcr_ = cr_table_.Col("journalcr");
    doi_ = cr_table_.Col("doi");
    rau_ = cr_table_.Col("rau");
    rpy_ = cr_table_.Col("rpy");
  }

  // The reference of the current staging row; leaves the walk on the row
  // after it (after its identifier row when it used the next one).
  void AppendReference() {
    std::string reference(RTrim(staging_.Raw(col_.data)));
    if (DoiIdentifierOnNextRow(reference)) {
      staging_.Skip();
      reference += ' ';
      reference += AllTrim(staging_.Raw(col_.data));
    }
    DoiSplit split = SplitDoi(reference);
    std::string guess = JournalGuess(split.text);

    cr_table_.AppendBlank();
    cr_table_.Put(cr_, Left(split.text, kStoredReference));
    cr_table_.Put(journalcr_, Left(guess, kStoredGuess));
    cr_table_.Put(nr_, key_);
    cr_table_.Put(doi_, Left(split.doi, kStoredDoi));
    CompleteReference();
    staging_.Skip();
  }

  // The cited author and year from the stored reference, and the guess cut
  // at its first run of three blanks. They depend on the row's own stored
  // values only, so the row is completed as soon as it is appended: the
  // table ends as a second walk over it would leave it, without reading and
  // rewriting every row once more.
  void CompleteReference() {
    std::string guess = cr_table_.Str(journalcr_);
    std::string_view shortened = ShortenJournal(guess);
    if (shortened.size() != guess.size()) cr_table_.Put(journalcr_, shortened);
    if (auto cited = ReadCitedAuthorYear(cr_table_.Raw(cr_))) {
      cr_table_.Put(rau_, cited->author);
      if (cited->year) cr_table_.Put(rpy_, *cited->year);
    }
  }

  RunContext& ctx_;
  TableRef staging_, core_, cr_table_;
  StagingColumns col_;  // data and core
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

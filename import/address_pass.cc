// The address pass: the author addresses ("C1 ") and the reprint address
// ("RP ") of every record become rows of cs; the authors named in the
// bracket list of an address are linked to it in csau (CSAU). Then every
// address gets its country, and reprint addresses that only repeat one of
// the record's numbered addresses are removed.
//
// Slots: 1 data (staging table), 2 core, 3 csau, 5 cs, 8 af (order au8.ntx
// on the full name), 9 au (order au9.ntx on the upper-cased short name).
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "import/address_rules.h"
#include "import/passes.h"

namespace bib {

namespace {

constexpr int kDataSlot = 1;
constexpr int kCoreSlot = 2;
constexpr int kLinkSlot = 3;
constexpr int kAddressSlot = 5;
constexpr int kFullNameSlot = 8;
constexpr int kShortNameSlot = 9;

// The reprint address carries this number instead of a position.
constexpr long kReprintNumber = 999;
constexpr size_t kCountryWidth = 80;
// Ends a piece of a line that input preparation broke.
constexpr std::string_view kMarker = "|||";
constexpr long kProgressEvery = 2000;

std::string WithoutMarkers(std::string_view t) { return ReplaceAll(t, kMarker, ""); }

// The walk over the staging table. Between steps slot 1 is current.
class AddressWalk {
 public:
  explicit AddressWalk(RunContext& ctx) : ctx_(ctx), db_(ctx.db) {}

  void Open();
  void Walk();
  void FillCountries();
  void RemoveRepeatedReprints();

 private:
  std::string_view Tag() const { return db_.Raw(fieldn_); }
  std::string_view Text() const { return RTrim(db_.Raw(data_)); }
  bool AtContinuation() const { return PrefixEq(Tag(), "   ") && !db_.Eof(); }

  void NextRecord();
  void AuthorAddresses();
  void ReadAddress();
  void Reprint();
  void AppendAddress(std::string_view text, long number);

  RunContext& ctx_;
  TableStore& db_;
  Column data_, fieldn_;                  // data
  Column core_nr_;                        // core
  Column nr_, csnr_, address_, country_;  // cs
  std::string record_key_;
  long address_number_ = 0;
  long records_ = 0;
};

void AddressWalk::Open() {
  db_.Select(kDataSlot);
  db_.Use("data");
  data_ = db_.Col("data");
  fieldn_ = db_.Col("fieldn");
  db_.Select(kCoreSlot);
  db_.Use("core");
  core_nr_ = db_.Col("nr");

  db_.Select(kAddressSlot);
  db_.Use("cs");
  db_.Empty();
  nr_ = db_.Col("nr");
  csnr_ = db_.Col("csnr");
  address_ = db_.Col("cs");
  country_ = db_.Col("country");
  db_.Select(kLinkSlot);
  db_.Use("csau");
  db_.Empty();

  db_.Select(kFullNameSlot);
  db_.Use("af");
  db_.IndexOn("au8", "au");
  db_.Select(kShortNameSlot);
  db_.Use("au");
  db_.IndexOn("au9", "upper(au)");
}

void AddressWalk::Walk() {
  db_.Select(kDataSlot);
  db_.Locate([this] { return PrefixEq(Tag(), "PT "); });
  db_.Select(kCoreSlot);
  record_key_ = db_.Str(core_nr_);
  db_.Select(kDataSlot);
  db_.Skip();
  while (!db_.Eof()) {
    std::string_view tag = Tag();
    if (PrefixEq(tag, "PT ")) {
      NextRecord();
    } else if (PrefixEq(tag, "C1 ")) {
      AuthorAddresses();
    } else if (PrefixEq(tag, "RP ")) {
      Reprint();
    } else {
      db_.Skip();
    }
  }
}

void AddressWalk::NextRecord() {
  db_.Select(kCoreSlot);
  db_.Skip();
  record_key_ = db_.Str(core_nr_);
  address_number_ = 0;
  if (++records_ % kProgressEvery == 0) ctx_.console.Progress("Addresses", records_);
  db_.Select(kDataSlot);
  db_.Skip();
}

// One address per row: the tag row and each continuation row after it.
void AddressWalk::AuthorAddresses() {
  address_number_ = 1;
  ReadAddress();
  while (AtContinuation()) {
    ++address_number_;
    ReadAddress();
  }
}

void AddressWalk::ReadAddress() {
  std::string t(Text());
  if (Contains("[", t)) {
    // A bracketed address broken by forced line breaks: its pieces are the
    // marked continuation rows and the unmarked one that ends the line.
    if (Contains(kMarker, db_.Raw(data_))) {
      db_.Skip();
      while (Contains(kMarker, db_.Raw(data_)) && ExactEq(Tag(), "   ") && !db_.Eof()) {
        t += Text();
        db_.Skip();
      }
      if (!Contains("[", db_.Raw(data_)) && ExactEq(Tag(), "   ")) t += Text();
      t = WithoutMarkers(t);
    }
    long close = At("]", t);
    std::string bracket(Left(t, close - 1));
    CSAU(ctx_, bracket, record_key_, address_number_);
    db_.Select(kDataSlot);
    t = std::string(AllTrim(SubStr(t, close + 1)));
  } else if (Contains(kMarker, t)) {
    // Without a bracket list only the one following row is joined.
    db_.Skip();
    t += Text();
    t = WithoutMarkers(t);
  }
  AppendAddress(LTrim(t), address_number_);
  if (!PrefixEq(Tag(), "RP ")) db_.Skip();
}

void AddressWalk::Reprint() {
  std::string t(Text());
  db_.Skip();
  while (PrefixEq(Tag(), "  ") && !db_.Eof()) {
    if (!ExactEq(Right(t, 3), kMarker)) t += ' ';
    t += Text();
    db_.Skip();
  }
  t = ReprintAddress(WithoutMarkers(t));
  if (TextGreater(RTrim(t), " ")) AppendAddress(t, kReprintNumber);
}

void AddressWalk::AppendAddress(std::string_view text, long number) {
  std::string copy(text);  // may point into the staging row
  db_.Select(kAddressSlot);
  db_.AppendBlank();
  db_.Put(address_, copy);
  db_.PutInt(csnr_, number);
  db_.Put(nr_, record_key_);
  db_.Select(kDataSlot);
}

void AddressWalk::FillCountries() {
  db_.Select(kAddressSlot);
  long rows = 0;
  for (db_.GoTop(); !db_.Eof(); db_.Skip()) {
    std::string address = db_.Str(address_);
    db_.Put(country_, CountryOf(address));
    std::string trimmed = DropFinalPeriod(address);
    if (trimmed.size() != RTrim(address).size()) db_.Put(address_, trimmed);
    if (++rows % (5 * kProgressEvery) == 0) ctx_.console.Progress("Countries", rows);
  }
}

// A reprint address is compared with the numbered addresses of its record
// that come before it in record-key order (appended before it), and marked
// deleted when one of them has its city element in it and the same country.
// One walk in that order does it: the numbered addresses met so far in the
// record are remembered (each city and country once) and every reprint row
// is compared with them. It marks the rows that a walk from each numbered
// address over the rest of its record would mark, without walking a record
// once for every one of its addresses.
void AddressWalk::RemoveRepeatedReprints() {
  db_.Select(kAddressSlot);
  db_.IndexOn("nr", "nr");
  std::string key;
  std::set<std::pair<std::string, std::string>> seen;  // city element, country
  for (; !db_.Eof(); db_.Skip()) {
    if (!ExactEq(db_.Raw(nr_), key)) {
      key.assign(db_.Raw(nr_));
      seen.clear();
    }
    if (db_.Num(csnr_).value == kReprintNumber) {
      for (const auto& [city, country] : seen) {
        if (Contains(city, db_.Raw(address_)) && ExactEq(RTrim(db_.Raw(country_)), country)) {
          db_.Delete();
          break;
        }
      }
    } else {
      seen.emplace(CityElement(db_.Str(address_)), std::string(RTrim(db_.Str(country_))));
    }
  }
  db_.Pack();
}

}  // namespace

std::string ReprintAddress(std::string_view joined) {
  long close = At(")", joined);
  return DropDoubledCountry(close > 0 ? SubStr(joined, close + 3) : joined);
}

std::string DropDoubledCountry(std::string_view t) {
  const long last_comma = RAt(",", t);
  const std::string country(LTrim(SubStr(t, last_comma + 1)));
  const long n = static_cast<long>(country.size());
  if (!ExactEq(SubStr(t, last_comma - n, n), country) || Contains("LUXEMB", Upper(country))) {
    return std::string(t);
  }
  return std::string(RTrim(Left(t, last_comma - n - 1))) + " " + country;
}

std::string CountryOf(std::string_view address) {
  std::string country = PadCut(LTrim(SubStr(address, RAt(",", address) + 1)), kCountryWidth);
  country = PadCut(DropFinalPeriod(country), kCountryWidth);
  // A two-letter state code, a blank and a ZIP code, as in "XX 12345".
  if (Contains("USA", country) ||
      (ExactEq(SubStr(country, 3, 1), " ") && ReadNumber(SubStr(country, 4, 5)).value > 0)) {
    return "USA";
  }
  return std::string(RTrim(country));
}

std::string DropFinalPeriod(std::string_view t) {
  std::string_view trimmed = RTrim(t);
  if (ExactEq(Right(trimmed, 1), ".")) trimmed.remove_suffix(1);
  return std::string(trimmed);
}

std::string CityElement(std::string_view address) {
  std::string_view before_country = Left(address, RAt(",", address) - 1);
  return std::string(SubStr(before_country, RAt(",", before_country) + 1));
}

std::string ShortNameKey(std::string_view name) {
  const std::string upper = Upper(RTrim(name));
  const long comma = At(", ", upper);
  return std::string(Left(upper, comma > 0 ? comma + 2 : 3));
}

void AddressPass(RunContext& ctx) {
  ctx.db.ResetStage();
  ctx.console.ClearScreen();
  AddressWalk walk(ctx);
  walk.Open();
  walk.Walk();
  walk.FillCountries();
  walk.RemoveRepeatedReprints();
  ctx.db.CloseAll();
  ctx.console.EndProgress();
}

void CSAU(RunContext& ctx, std::string& bracket, std::string& record_key, long& address_number) {
  ActiveRoutine here(ctx.trace(), "CSAU");
  TableStore& db = ctx.db;
  // The address pass keeps csau open in its slot for all its calls;
  // reopening it for every address would cost a header rewrite each time.
  db.Select(kLinkSlot);
  if (!db.InUse()) db.Use("csau");
  const Column link_nr = db.Col("nr");
  const Column link_afnr = db.Col("afnr");
  const Column link_csnr = db.Col("csnr");
  auto link = [&](const Number& author_number) {
    db.Select(kLinkSlot);
    db.AppendBlank();
    db.PutInt(link_csnr, address_number);
    db.Put(link_afnr, author_number);
    db.Put(link_nr, record_key);
  };

  db.Select(kShortNameSlot);
  const Column short_au = db.Col("au");
  const Column short_nr = db.Col("nr");
  const Column short_aunr = db.Col("aunr");
  db.Select(kFullNameSlot);
  const Column full_au = db.Col("au");
  const Column full_nr = db.Col("nr");
  const Column full_aunr = db.Col("aunr");

  const std::string key(RTrim(record_key));
  const std::string list = std::string(SubStr(bracket, 2)) + ";";
  std::string_view names = list;  // the names not yet sought
  while (Contains(";", names)) {
    const long semicolon = At(";", names);
    const std::string name(LTrim(Left(names, semicolon - 1)));
    names = SubStr(names, semicolon + 1);

    db.Select(kFullNameSlot);
    db.Seek(name);
    if (db.Found()) {
      // The rows of this full name, in record order; those of this record
      // are linked. A name that only begins a longer full name stops here
      // unlinked. As af lists the records in record order, the rows of
      // this record follow each other: the walk ends after them.
      const std::string wanted(RTrim(name));
      bool linked = false;
      while (ExactEq(RTrim(db.Raw(full_au)), wanted) && !db.Eof()) {
        if (ExactEq(RTrim(db.Raw(full_nr)), key)) {
          const Number author = db.Num(full_aunr);
          link(author);
          db.Select(kFullNameSlot);
          linked = true;
        } else if (linked) {
          break;
        }
        db.Skip();
      }
      continue;
    }

    // Not among the full names: the short name in capitals with a single
    // initial. The rows of one key are in record order; the first of this
    // record's that is stored exactly so is linked.
    const std::string short_key = ShortNameKey(name);
    db.Select(kShortNameSlot);
    db.Seek(short_key);
    while (!db.Eof() && ExactEq(Upper(RTrim(db.Raw(short_au))), short_key)) {
      if (ExactEq(RTrim(db.Raw(short_au)), short_key) && ExactEq(RTrim(db.Raw(short_nr)), key)) {
        link(db.Num(short_aunr));
        break;
      }
      db.Skip();
    }
  }
  db.Select(kAddressSlot);
}

}  // namespace bib

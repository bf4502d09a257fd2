// The address pass: the author addresses ("C1 ") and the reprint address
// ("RP ") of every record become rows of cs; the authors named in the
// bracket list of an address are linked to it in csau (CSAU). Then every
// address gets its country, and reprint addresses that only repeat one of
// the record's numbered addresses are removed.
//
// Slots: 1 data (the staging table), 2 core, 3 csau, 5 cs, 8 af (order au8.ntx
// on the full name), 9 au (order au9.ntx on the upper-cased short name).
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "import/address_rules.h"
#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

constexpr int kLinkSlot = 3;
constexpr int kAddressSlot = 5;
constexpr int kFullNameSlot = 8;
constexpr int kShortNameSlot = 9;

// The reprint address carries this number instead of a position.
constexpr long kReprintNumber = 999;
constexpr size_t kCountryWidth = 80;
// Ends a piece of a line that input preparation broke.
constexpr std::string_view kMarker = "|||";
constexpr long kAddressProgressEvery = 2000;

std::string WithoutMarkers(std::string_view t) { return ReplaceAll(t, kMarker, ""); }

// The walk over the staging table.
class AddressWalk {
 public:
  explicit AddressWalk(RunContext& ctx)
      : ctx_(ctx),
        staging_(ctx.db.Slot(kStagingSlot)),
        core_(ctx.db.Slot(kCoreSlot)),
        cs_(ctx.db.Slot(kAddressSlot)),
        csau_(ctx.db.Slot(kLinkSlot)),
        af_(ctx.db.Slot(kFullNameSlot)),
        au_(ctx.db.Slot(kShortNameSlot)) {}

  void Open();
  void Walk();
  void FillCountries();
  void RemoveRepeatedReprints();

 private:
  std::string_view Tag() const { return staging_.Raw(col_.fieldn); }
  std::string_view Text() const { return RTrim(staging_.Raw(col_.data)); }
  bool AtContinuation() const { return PrefixEq(Tag(), "   ") && !staging_.Eof(); }

  void NextRecord();
  void AuthorAddresses();
  void ReadAddress();
  void Reprint();
  void AppendAddress(std::string_view text, long number);

  RunContext& ctx_;
  TableRef staging_, core_, cs_, csau_, af_, au_;
  StagingColumns col_;                    // data and core
  Column nr_, csnr_, address_, country_;  // cs
  std::string record_key_;
  long address_number_ = 0;
  long records_ = 0;
};

void AddressWalk::Open() {
  col_ = OpenStagingAndCore(staging_, core_);

  cs_.Use(kAddressTable);
  cs_.Empty();
  nr_ = cs_.Col(kRecordKey);
  csnr_ = cs_.Col("csnr");
  address_ = cs_.Col("cs");
  country_ = cs_.Col("country");
  csau_.Use(kAuthorAddressTable);
  csau_.Empty();

  af_.Use(kFullNameTable);
  af_.IndexOn(kFullNameIndex, kAuthorColumn);
  au_.Use(kAuthorTable);
  au_.IndexOn(kUpperAuthorIndex, "upper(au)");
}

void AddressWalk::Walk() {
  staging_.Locate([this] { return PrefixEq(Tag(), "PT "); });
  record_key_ = core_.Str(col_.core_nr);
  staging_.Skip();
  while (!staging_.Eof()) {
    std::string_view tag = Tag();
    if (PrefixEq(tag, "PT ")) {
      NextRecord();
    } else if (PrefixEq(tag, "C1 ")) {
      AuthorAddresses();
    } else if (PrefixEq(tag, "RP ")) {
      Reprint();
    } else {
      staging_.Skip();
    }
  }
}

void AddressWalk::NextRecord() {
  core_.Skip();
  record_key_ = core_.Str(col_.core_nr);
  address_number_ = 0;
  if (++records_ % kAddressProgressEvery == 0) ctx_.console.Progress("Addresses", records_);
  staging_.Skip();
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
    if (Contains(kMarker, staging_.Raw(col_.data))) {
      staging_.Skip();
      while (Contains(kMarker, staging_.Raw(col_.data)) && ExactEq(Tag(), "   ") &&
             !staging_.Eof()) {
        t += Text();
        staging_.Skip();
      }
      if (!Contains("[", staging_.Raw(col_.data)) && ExactEq(Tag(), "   ")) t += Text();
      t = WithoutMarkers(t);
    }
    long close = At("]", t);
    std::string bracket(Left(t, close - 1));
    CSAU(ctx_, bracket, record_key_, address_number_);
    t = std::string(AllTrim(SubStr(t, close + 1)));
  } else if (Contains(kMarker, t)) {
    // Without a bracket list only the one following row is joined.
    staging_.Skip();
    t += Text();
    t = WithoutMarkers(t);
  }
  AppendAddress(LTrim(t), address_number_);
  if (!PrefixEq(Tag(), "RP ")) staging_.Skip();
}

void AddressWalk::Reprint() {
  std::string t(Text());
  staging_.Skip();
  while (PrefixEq(Tag(), "  ") && !staging_.Eof()) {
    if (!ExactEq(Right(t, 3), kMarker)) t += ' ';
    t += Text();
    staging_.Skip();
  }
  t = ReprintAddress(WithoutMarkers(t));
  if (TextGreater(RTrim(t), " ")) AppendAddress(t, kReprintNumber);
}

void AddressWalk::AppendAddress(std::string_view text, long number) {
  std::string copy(text);  // may point into the staging row
  cs_.AppendBlank();
  cs_.Put(address_, copy);
  cs_.PutInt(csnr_, number);
  cs_.Put(nr_, record_key_);
}

void AddressWalk::FillCountries() {
  long rows = 0;
  for (cs_.GoTop(); !cs_.Eof(); cs_.Skip()) {
    std::string address = cs_.Str(address_);
    cs_.Put(country_, CountryOf(address));
    std::string trimmed = DropFinalPeriod(address);
    if (trimmed.size() != RTrim(address).size()) cs_.Put(address_, trimmed);
    if (++rows % (5 * kAddressProgressEvery) == 0) ctx_.console.Progress("Countries", rows);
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
  cs_.IndexOn(kRecordIndex, kRecordKey);
  std::string key;
  std::set<std::pair<std::string, std::string>> seen;  // city element, country
  for (; !cs_.Eof(); cs_.Skip()) {
    if (!ExactEq(cs_.Raw(nr_), key)) {
      key.assign(cs_.Raw(nr_));
      seen.clear();
    }
    if (cs_.Num(csnr_).value == kReprintNumber) {
      for (const auto& [city, country] : seen) {
        if (Contains(city, cs_.Raw(address_)) && ExactEq(RTrim(cs_.Raw(country_)), country)) {
          cs_.Delete();
          break;
        }
      }
    } else {
      seen.emplace(CityElement(cs_.Str(address_)), std::string(RTrim(cs_.Str(country_))));
    }
  }
  cs_.Pack();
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
  // The address pass keeps csau open in its slot for all its calls;
  // reopening it for every address would cost a header rewrite each time.
  TableRef csau = ctx.db.Slot(kLinkSlot);
  if (!csau.InUse()) csau.Use(kAuthorAddressTable);
  const Column link_nr = csau.Col(kRecordKey);
  const Column link_afnr = csau.Col("afnr");
  const Column link_csnr = csau.Col("csnr");
  auto link = [&](const Number& author_number) {
    csau.AppendBlank();
    csau.PutInt(link_csnr, address_number);
    csau.Put(link_afnr, author_number);
    csau.Put(link_nr, record_key);
  };

  TableRef au = ctx.db.Slot(kShortNameSlot);
  const Column short_au = au.Col(kAuthorColumn);
  const Column short_nr = au.Col(kRecordKey);
  const Column short_aunr = au.Col(kAuthorNumberColumn);
  TableRef af = ctx.db.Slot(kFullNameSlot);
  const Column full_au = af.Col(kAuthorColumn);
  const Column full_nr = af.Col(kRecordKey);
  const Column full_aunr = af.Col(kAuthorNumberColumn);

  const std::string key(RTrim(record_key));
  const std::string list = std::string(SubStr(bracket, 2)) + ";";
  std::string_view names = list;  // the names not yet sought
  while (Contains(";", names)) {
    const long semicolon = At(";", names);
    const std::string name(LTrim(Left(names, semicolon - 1)));
    names = SubStr(names, semicolon + 1);

    af.Seek(name);
    if (af.Found()) {
      // The rows of this full name, in record order; those of this record
      // are linked. A name that only begins a longer full name stops here
      // unlinked. As af lists the records in record order, the rows of
      // this record follow each other: the walk ends after them.
      const std::string wanted(RTrim(name));
      bool linked = false;
      while (ExactEq(RTrim(af.Raw(full_au)), wanted) && !af.Eof()) {
        if (ExactEq(RTrim(af.Raw(full_nr)), key)) {
          link(af.Num(full_aunr));
          linked = true;
        } else if (linked) {
          break;
        }
        af.Skip();
      }
      continue;
    }

    // Not among the full names: the short name in capitals with a single
    // initial. The rows of one key are in record order; the first of this
    // record's that is stored exactly so is linked.
    const std::string short_key = ShortNameKey(name);
    au.Seek(short_key);
    while (!au.Eof() && ExactEq(Upper(RTrim(au.Raw(short_au))), short_key)) {
      if (ExactEq(RTrim(au.Raw(short_au)), short_key) && ExactEq(RTrim(au.Raw(short_nr)), key)) {
        link(au.Num(short_aunr));
        break;
      }
      au.Skip();
    }
  }
}

}  // namespace bib

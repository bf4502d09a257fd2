/*
 * Builds, saves, reloads, searches and updates a sorted list of (key, record number) entries. The
 * key bytes sit in one arena string and entries refer to them by offset, so several entries can
 * share one stored key. Build and ReadFile each fill a local index and move it into the caller's
 * only on success. Seek, LowerBound and Insert rely on the entries staying sorted. Insert and
 * Remove mark the index dirty when they change an entry.
 */
#include "tablestore/order_index.h"

#include <algorithm>
#include <cstring>

#include "tablestore/dbf_format.h"
#include "tablestore/dbf_table.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

constexpr char kMagic[8] = {'B', 'I', 'B', 'N', 'T', 'X', '2', '\0'};
// The key length that says "the key of the entry before".
constexpr uint32_t kSameKey = 0xFFFF;
// 8 magic bytes, three 4-byte numbers and a 2-byte expression length: 8 + 12 + 2 = 22.
constexpr size_t kHeaderSize = 22;    // before the key expression
constexpr size_t kEntryHeadSize = 6;  // record number and key length

// Compares a blank-padded key with `text` over len(text) bytes.
int ComparePrefix(std::string_view key, std::string_view text) {
  // The shared bytes decide first; text beyond the key is then compared with blanks. Key "ABCD"
  // matches text "AB" (0), while key "AB" sorts before text "ABC" because a blank is below 'C'
  // (-1).
  size_t n = std::min(key.size(), text.size());
  if (int c = n ? std::memcmp(key.data(), text.data(), n) : 0) return c;
  for (size_t i = n; i < text.size(); ++i) {
    unsigned char t = static_cast<unsigned char>(text[i]);
    if (t != ' ') return ' ' < t ? -1 : 1;
  }
  return 0;
}

}  // namespace

// Matching is done on the upper-cased expression, while the trimmed original spelling is kept
// because WriteFile stores it. On false, the key is partly filled and its column is not set.
bool OrderIndex::ParseKey(std::string_view expression, const DbfTable& table, KeyExpression* key) {
  std::string e = Upper(AllTrim(expression));
  key->expression = std::string(AllTrim(expression));
  key->upper = false;
  // More than 7 characters means something stands between "UPPER(" and ")". For "upper(au)" the
  // size is 9, so 9 - 7 = 2 characters are taken from position 6: "AU".
  if (e.size() > 7 && e.compare(0, 6, "UPPER(") == 0 && e.back() == ')') {
    key->upper = true;
    e = std::string(AllTrim(std::string_view(e).substr(6, e.size() - 7)));
  }
  const auto& columns = table.columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name == e && columns[i].type == ColumnType::kCharacter) {
      key->column = static_cast<int>(i);
      // The cap of 256 also keeps the lengths of keys cut from records well below kSameKey, which
      // the file format reserves.
      key->length = std::min(columns[i].width, 256);
      return true;
    }
  }
  return false;
}

// Packs the first byte highest, so comparing two integers gives the same order as comparing the
// bytes unsigned. "AB" becomes 0x4142202020202020, the missing bytes counting as blanks.
uint64_t OrderIndex::Prefix(std::string_view key) {
  uint64_t p = 0;
  for (size_t i = 0; i < 8; ++i)
    p = (p << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : ' ');
  return p;
}

std::string OrderIndex::KeyOf(const char* record, const DbfTable& table) const {
  std::string_view raw(record + table.offset(key_.column), key_.length);
  std::string key = key_.upper ? Upper(raw) : std::string(raw);
  key.resize(RTrim(key).size());
  return key;
}

// Gives each distinct key a number in a first pass over the records, sorts only those numbers,
// then places the entries in a second pass that needs no record reads. When a record cannot be
// read, *out is left as it was.
Status OrderIndex::Build(std::string file_name, KeyExpression key, bool unique, DbfTable& table,
                         OrderIndex* out) {
  OrderIndex index;
  index.file_name_ = std::move(file_name);
  index.key_ = std::move(key);
  index.unique_ = unique;
  const uint32_t count = table.count();
  const uint32_t field_offset = table.offset(index.key_.column);
  const size_t width = index.key_.length;
  std::string& arena = index.arena_;

  // Each distinct key is stored once: records citing the same reference, or
  // written by the same author, share their key, and only the distinct keys
  // need sorting. An open-addressing table maps a key to its number.
  struct Key {
    uint64_t prefix;
    uint64_t offset;
    uint32_t length;
  };
  std::vector<Key> keys;
  std::vector<uint32_t> key_of(count);
  // The size must stay a power of two, because the mask below replaces a division.
  std::vector<uint32_t> slots(1024, 0);  // key number + 1, or 0 when free
  std::string upper;
  auto hash = [](std::string_view k) { return std::hash<std::string_view>()(k); };
  for (uint32_t n = 1; n <= count; ++n) {
    const char* record = nullptr;
    if (Status s = table.Record(n, &record); !s.ok()) return s;
    const char* field = record + field_offset;
    std::string_view k(field, RTrim(std::string_view(field, width)).size());
    // From here the view may point into `upper`, which the next record overwrites; a new key is
    // therefore copied into the arena.
    if (index.key_.upper) {
      upper = Upper(k);
      k = upper;
    }
    size_t mask = slots.size() - 1;
    size_t i = hash(k) & mask;
    while (slots[i] != 0) {
      const Key& other = keys[slots[i] - 1];
      if (other.length == k.size() &&
          std::memcmp(arena.data() + other.offset, k.data(), k.size()) == 0)
        break;
      i = (i + 1) & mask;
    }
    if (slots[i] == 0) {
      keys.push_back(Key{Prefix(k), arena.size(), static_cast<uint32_t>(k.size())});
      arena.append(k);
      slots[i] = static_cast<uint32_t>(keys.size());
      // Keeping at most half the slots used guarantees that every probe meets a free one and ends.
      // The 513th distinct key makes 1026 > 1024, so the table grows to 2048 and all keys are
      // placed again under the new mask.
      if (keys.size() * 2 > slots.size()) {
        std::vector<uint32_t> grown(slots.size() * 2, 0);
        size_t gmask = grown.size() - 1;
        for (uint32_t id = 1; id <= keys.size(); ++id) {
          const Key& kk = keys[id - 1];
          size_t j = hash(std::string_view(arena.data() + kk.offset, kk.length)) & gmask;
          while (grown[j] != 0) j = (j + 1) & gmask;
          grown[j] = id;
        }
        slots.swap(grown);
      }
      key_of[n - 1] = static_cast<uint32_t>(keys.size() - 1);
    } else {
      key_of[n - 1] = slots[i] - 1;
    }
  }
  slots = std::vector<uint32_t>();

  // The distinct keys in key order give each key its rank.
  std::vector<uint32_t> order(keys.size());
  for (uint32_t id = 0; id < order.size(); ++id) order[id] = id;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Key& x = keys[a];
    const Key& y = keys[b];
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    // With equal prefixes and at most 8 bytes each, the prefix already covers both keys, so
    // neither sorts first.
    if (x.length <= 8 && y.length <= 8) return false;
    // The first 8 bytes are known to be equal, so only the rest is compared. The min keeps substr
    // from throwing on a key shorter than 8.
    return ComparePadded(std::string_view(arena.data() + x.offset, x.length)
                             .substr(std::min<size_t>(8, x.length)),
                         std::string_view(arena.data() + y.offset, y.length)
                             .substr(std::min<size_t>(8, y.length))) < 0;
  });
  // Entries by rank, and within a key by record number: a counting sort over
  // the records in their own order. In unique mode only the first record of
  // each key is kept.
  std::vector<uint32_t> start(keys.size() + 1, 0);
  // Counts the entries of key `id` in start[id + 1]; in unique mode the count stops at 1.
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t& c = start[key_of[n] + 1];
    if (!unique || c == 0) ++c;
  }
  std::vector<uint32_t> position(keys.size());
  uint32_t total = 0;
  // Turns counts into first positions by rank. If key 0 is "B" with 2 records and key 1 is "A"
  // with 1, the order is 1, 0: "A" starts at 0, "B" at 1, and the total is 3.
  for (uint32_t r = 0; r < order.size(); ++r) {
    uint32_t id = order[r];
    position[id] = total;
    total += start[id + 1];
  }
  index.entries_.resize(total);
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t id = key_of[n];
    // In unique mode the count, 1 until the key is placed, serves as a flag, so later records with
    // that key are passed over.
    if (unique && start[id + 1] == 0) continue;
    const Key& k = keys[id];
    index.entries_[position[id]++] = Entry{k.prefix, k.offset, k.length, n + 1};
    if (unique) start[id + 1] = 0;  // the first record of the key is in
  }
  *out = std::move(index);
  return Status::Ok();
}

Status OrderIndex::WriteFile(FileSystem& fs) const {
  std::unique_ptr<File> file;
  if (Status s = fs.Create(file_name_, &file); !s.ok()) return s;
  std::string out;
  out.reserve(1 << 20);
  uint64_t offset = 0;
  auto flush = [&]() -> Status {
    if (Status s = file->WriteAt(offset, out.data(), out.size()); !s.ok()) {
      return s.As(FailureKind::kCreate);
    }
    offset += out.size();
    out.clear();
    return Status::Ok();
  };
  unsigned char h[kHeaderSize];
  std::memcpy(h, kMagic, sizeof kMagic);
  dbf::PutU32(h + 8, static_cast<uint32_t>(key_.length));
  dbf::PutU32(h + 12, unique_ ? 1 : 0);
  dbf::PutU32(h + 16, static_cast<uint32_t>(entries_.size()));
  dbf::PutU16(h + 20, static_cast<uint32_t>(key_.expression.size()));
  out.append(reinterpret_cast<char*>(h), sizeof h);
  out.append(key_.expression);
  const Entry* previous = nullptr;
  for (const Entry& e : entries_) {
    unsigned char p[kEntryHeadSize];
    // Sameness is judged by place in the arena, not by content, so an equal key stored separately
    // by Insert is written out in full. The length matters too: an empty key takes no bytes and
    // can have the same offset as the key stored after it.
    bool same = previous && previous->offset == e.offset && previous->length == e.length;
    dbf::PutU32(p, e.recno);
    dbf::PutU16(p + 4, same ? kSameKey : e.length);
    out.append(reinterpret_cast<char*>(p), sizeof p);
    if (!same) out.append(arena_.data() + e.offset, e.length);
    previous = &e;
    // Writes out in pieces of about 1 MiB, so the buffer stays small for a large index.
    if (out.size() >= (1u << 20)) {
      if (Status s = flush(); !s.ok()) return s;
    }
  }
  return flush();
}

Status OrderIndex::ReadFile(FileSystem& fs, const std::string& file_name, const DbfTable& table,
                            OrderIndex* out) {
  std::unique_ptr<File> file;
  if (Status s = fs.Open(file_name, false, &file); !s.ok()) return s;
  const Status damaged = Status::Failure(FailureKind::kCorruption, file_name);
  uint64_t size = 0;
  if (Status s = file->Size(&size); !s.ok()) return s.As(FailureKind::kOpen);
  if (size < kHeaderSize) return damaged;
  std::string bytes(size, '\0');
  size_t got = 0;
  if (Status s = file->ReadAt(0, bytes.data(), size, &got); !s.ok()) {
    return s.As(FailureKind::kOpen);
  }
  if (got != size || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return damaged;
  auto* u = reinterpret_cast<const unsigned char*>(bytes.data());
  OrderIndex index;
  index.file_name_ = file_name;
  index.unique_ = dbf::GetU32(u + 12) != 0;
  uint32_t count = dbf::GetU32(u + 16);
  size_t elen = dbf::GetU16(u + 20);
  if (kHeaderSize + elen > size) return damaged;
  // The column position and key length are taken from the table as it is now, so an expression
  // naming no character column in it is rejected.
  if (!ParseKey(std::string_view(bytes).substr(kHeaderSize, elen), table, &index.key_)) {
    return damaged;
  }
  size_t at = kHeaderSize + elen;
  // Every entry takes at least its record number and key length.
  if (count > (size - at) / kEntryHeadSize) return damaged;
  index.entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The count check assumed entries without key bytes. Keys already read may have used up that
    // room, so each entry head is checked again before it is read.
    if (at + kEntryHeadSize > size) return damaged;
    uint32_t recno = dbf::GetU32(u + at);
    uint32_t len = dbf::GetU16(u + at + 4);
    at += kEntryHeadSize;
    if (recno < 1 || recno > table.count()) return damaged;
    if (len == kSameKey) {
      if (index.entries_.empty()) return damaged;
      // Copying the previous entry carries over its prefix, offset and length, so both share the
      // same arena bytes; only the record number differs.
      Entry e = index.entries_.back();
      e.recno = recno;
      index.entries_.push_back(e);
      continue;
    }
    if (at + len > size) return damaged;
    size_t off = index.arena_.size();
    index.arena_.append(bytes, at, len);
    at += len;
    index.entries_.push_back(
        Entry{Prefix(std::string_view(index.arena_).substr(off, len)), off, len, recno});
  }
  *out = std::move(index);
  return Status::Ok();
}

// Finds the first entry not below the text, then checks that it really matches. An empty text
// matches every key and gives position 0, which in an empty index equals size().
size_t OrderIndex::Seek(std::string_view text) const {
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (ComparePrefix(KeyAt(mid), text) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < entries_.size() && ComparePrefix(KeyAt(lo), text) == 0) return lo;
  return entries_.size();
}

// Compares prefixes first and reads the arena only on a tie. Record numbers start at 1, so passing
// 0 gives the first entry of a key.
size_t OrderIndex::LowerBound(std::string_view key, uint32_t recno) const {
  Entry probe{Prefix(key), 0, 0, recno};
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    const Entry& e = entries_[mid];
    bool less;
    if (e.prefix != probe.prefix) {
      less = e.prefix < probe.prefix;
    } else {
      int c = ComparePadded(KeyAt(mid), key);
      less = c < 0 || (c == 0 && e.recno < recno);
    }
    if (less)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// The key should come trimmed, as KeyOf returns it, since its bytes are stored as given. Positions
// from the insertion point on shift by one, so positions held elsewhere may no longer fit.
void OrderIndex::Insert(std::string_view key, uint32_t recno) {
  size_t pos = LowerBound(key, recno);
  if (unique_) {
    // A unique index does not take a key it already holds.
    size_t first = LowerBound(key, 0);
    if (first < entries_.size() && ComparePadded(KeyAt(first), key) == 0) return;
  }
  size_t off = arena_.size();
  arena_.append(key);
  entries_.insert(entries_.begin() + static_cast<long>(pos),
                  Entry{Prefix(key), off, static_cast<uint32_t>(key.size()), recno});
  dirty_ = true;
}

// Does nothing unless this exact key and record number are present, as when a unique index had
// refused the record. The key bytes stay in the arena, where other entries may still use them.
void OrderIndex::Remove(std::string_view key, uint32_t recno) {
  size_t pos = LowerBound(key, recno);
  if (pos < entries_.size() && entries_[pos].recno == recno &&
      ComparePadded(KeyAt(pos), key) == 0) {
    entries_.erase(entries_.begin() + static_cast<long>(pos));
    dirty_ = true;
  }
}

}  // namespace bib

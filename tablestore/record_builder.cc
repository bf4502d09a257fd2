/*
 * Fills a record's bytes in place. The constructor fixes where each column lies, and the setters
 * then write straight into that one buffer, so a value stays until it is set again or Clear blanks
 * it. Memo text waits in memo_ until the append has a block number for it and hands that to
 * SetMemoBlock. A setter returns no result; a failure is kept for the append to find.
 */
#include "tablestore/record_builder.h"

#include <cstring>

#include "tablestore/dbf_format.h"
#include "tablestore/text_rules.h"

namespace bib {

RecordBuilder::RecordBuilder(std::vector<ColumnInfo> columns) : columns_(std::move(columns)) {
  // Columns of widths 10 and 5 get offsets 1 and 11, and the record is 16 bytes long.
  uint32_t offset = 1;  // after the deletion flag
  for (const ColumnInfo& c : columns_) {
    offsets_.push_back(offset);
    offset += static_cast<uint32_t>(c.width);
  }
  record_.assign(offset, ' ');
  memo_.resize(columns_.size());
}

Column RecordBuilder::Col(std::string_view name) const {
  const std::string wanted = Upper(AllTrim(name));
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].name == wanted) return Column{static_cast<int>(i) + 1};
  return Column{};
}

void RecordBuilder::Clear() {
  std::memset(record_.data(), ' ', record_.size());
  for (auto& m : memo_) m.reset();
  memo_pending_ = false;
  failure_ = Status::Ok();
}

void RecordBuilder::SetDeleted(bool deleted) { record_[0] = deleted ? dbf::kDeleted : dbf::kLive; }

void RecordBuilder::Fail(FailureKind kind, Column c) {
  // A later failure does not replace the first. The column must be valid here, which the callers
  // check beforehand.
  if (failure_.ok()) failure_ = Status::Failure(kind, columns_[c.index - 1].name);
}

void RecordBuilder::Text(Column c, std::string_view text) {
  if (!Valid(c)) return;
  const ColumnInfo& info = columns_[c.index - 1];
  switch (info.type) {
    case ColumnType::kNumeric:
      Fail(FailureKind::kDataType, c);
      return;
    case ColumnType::kMemo:
      // The block number is written when the value is stored; until then
      // the column reads blank.
      std::memset(Field(c), ' ', static_cast<size_t>(info.width));
      memo_[c.index - 1] = std::string(text);
      memo_pending_ = true;
      return;
    default: {
      const size_t width = static_cast<size_t>(info.width);
      // In a column of width 5, ABCDEFG gives n = 5 and no padding; AB gives n = 2 and three
      // blanks.
      const size_t n = std::min(text.size(), width);
      char* field = Field(c);
      if (n > 0) std::memcpy(field, text.data(), n);  // an empty view may have no bytes
      std::memset(field + n, ' ', width - n);
    }
  }
}

void RecordBuilder::Number(Column c, double value) {
  if (!Valid(c)) return;
  const ColumnInfo& info = columns_[c.index - 1];
  if (info.type != ColumnType::kNumeric) {
    Fail(FailureKind::kDataType, c);
    return;
  }
  char* field = Field(c);
  if (info.width == kCosineWidth && info.decimals == kCosineDecimals)
    FormatCosineTo(field, value);
  else
    FormatNumberTo(field, value, info.width, info.decimals);
  // The first byte is enough to tell, as a number that does not fit is stored as asterisks.
  if (field[0] == '*') Fail(FailureKind::kDataWidth, c);
}

void RecordBuilder::Whole(Column c, unsigned __int128 value) {
  if (!Valid(c)) return;
  const ColumnInfo& info = columns_[c.index - 1];
  if (info.type != ColumnType::kNumeric) {
    Fail(FailureKind::kDataType, c);
    return;
  }
  if (!FormatWholeTo(Field(c), value, info.width, info.decimals)) Fail(FailureKind::kDataWidth, c);
}

size_t RecordBuilder::Offset(Column c) const { return Valid(c) ? offsets_[c.index - 1] : 0; }

std::string_view RecordBuilder::Stored(Column c) const {
  if (!Valid(c)) return {};
  return std::string_view(record_.data() + offsets_[c.index - 1],
                          static_cast<size_t>(columns_[c.index - 1].width));
}

void RecordBuilder::SetMemoBlock(int column, std::string_view cell) {
  const Column c{column};
  if (!Valid(c)) return;
  const size_t width = static_cast<size_t>(columns_[column - 1].width);
  // A cell shorter than the column leaves the bytes after it as they were, so it takes a
  // full-width cell to wipe an earlier number.
  if (!cell.empty()) std::memcpy(Field(c), cell.data(), std::min(width, cell.size()));
}

}  // namespace bib

// Byte layouts of the table file (dBASE III .dbf) and the memo file (.dbt),
// shared by the code that reads and the code that writes them. All
// multi-byte integers are unsigned little-endian.
//
// Table file:
//   OFFSET  SIZE  DESCRIPTION
//      0      1   version: 0x03 without memo columns, 0x83 with a memo file
//      1      3   date of the last header write: year - 1900, month, day
//      4      4   number of records, marked-deleted records included
//      8      2   header length = 32 + 32 * columns + 2
//     10      2   record length = 1 + sum of the column widths
//     12     20   zero
//     32   32*n   column descriptors:
//                   0  11  name, upper case, 0x00-padded
//                  11   1  type letter C, N, M, L or D
//                  12   4  zero
//                  16   1  width (character columns: its low byte)
//                  17   1  decimals (character columns: the high byte of the width)
//                  18  14  zero
//   32+32n    2   0x0D 0x00
//   header length: the records, each record length long:
//                   0   1  deletion flag: ' ' live, '*' marked deleted
//                   1  ..  each column's bytes at full width, no separators
//   then one 0x1A; the file ends there.
//
// Memo file, blocks of 512 bytes, block b at offset 512 * b:
//   block 0:  0  4  next free block
//             4  4  block size, 512
//             8  7  "Molvane"
//            15 497 zero
//   a value of L bytes at block b: the bytes, then 0x1A 0x1A; it reserves
//   L / 512 + 1 blocks. The file ends after the last value's terminator.
#ifndef BIBCOUPLE_TABLESTORE_DBF_FORMAT_H_
#define BIBCOUPLE_TABLESTORE_DBF_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace bib::dbf {

inline constexpr std::size_t kFixedHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kMaxNameLength = 10;
inline constexpr uint8_t kVersionPlain = 0x03;
inline constexpr uint8_t kVersionWithMemo = 0x83;
inline constexpr char kHeaderEnd = 0x0D;
inline constexpr char kEndOfFile = 0x1A;
inline constexpr char kLive = ' ';
inline constexpr char kDeleted = '*';

// Offsets within the fixed header.
inline constexpr std::size_t kVersionOffset = 0;
inline constexpr std::size_t kDateOffset = 1;
inline constexpr std::size_t kCountOffset = 4;
inline constexpr std::size_t kHeaderLengthOffset = 8;
inline constexpr std::size_t kRecordLengthOffset = 10;
// The part of the fixed header a header rewrite changes: version to
// record length.
inline constexpr std::size_t kRewrittenHeaderSize = 12;

// Offsets within a column descriptor.
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNameField = 11;  // the name and its 0x00 bytes
inline constexpr std::size_t kTypeOffset = 11;
inline constexpr std::size_t kWidthOffset = 16;
inline constexpr std::size_t kDecimalsOffset = 17;  // character columns: the width's high byte

// The widths the format fixes.
inline constexpr int kMemoColumnWidth = 10;
inline constexpr int kLogicalColumnWidth = 1;
inline constexpr int kDateColumnWidth = 8;
inline constexpr int kMaxNumericWidth = 255;

inline constexpr std::size_t kMemoBlockSize = 512;
inline constexpr char kMemoSignature[] = "Molvane";
inline constexpr std::size_t kMemoNextFreeOffset = 0;
inline constexpr std::size_t kMemoBlockSizeOffset = 4;
inline constexpr std::size_t kMemoSignatureOffset = 8;

inline constexpr std::size_t HeaderLength(std::size_t columns) {
  return kFixedHeaderSize + kDescriptorSize * columns + 2;
}

inline void PutU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint32_t GetU16(const unsigned char* p) { return p[0] | (uint32_t{p[1]} << 8); }
inline uint32_t GetU32(const unsigned char* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace bib::dbf

#endif  // BIBCOUPLE_TABLESTORE_DBF_FORMAT_H_

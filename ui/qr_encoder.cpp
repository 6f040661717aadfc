#include "ui/qr_encoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Error-correction codewords per block and number of blocks, per level
// (L, M, Q, H) and version (index 0 unused), as ISO/IEC 18004 gives them.
constexpr signed char kEccPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};
constexpr signed char kBlocks[4][41] = {
    {-1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 4,  4,  4,  4,  4,  6,  6,  6,  6,  7,  8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Character-count field widths per mode (numeric, alphanumeric, 8-bit,
// Kanji) and group (versions 1-9, 10-26, 27-40).
constexpr int kCountBits[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};
constexpr int kGroupFirst[3] = {1, 10, 27};
constexpr int kGroupLast[3] = {9, 26, 40};

constexpr int kModeIndicator[4] = {0x1, 0x2, 0x4, 0x8};
constexpr int kModeBits = 4;

// Format information carries the level as L 01, M 00, Q 11, H 10.
constexpr int kFormatLevelBits[4] = {1, 0, 3, 2};

constexpr BYTE kFunction = 0x20;
constexpr BYTE kFunctionDark = 0x10;
constexpr BYTE kDataBit = 0x02;
constexpr BYTE kDark = 0x01;

struct GaloisTables {
  std::array<BYTE, 512> exp{};
  std::array<BYTE, 256> log{};
};

constexpr GaloisTables make_galois_tables() {
  GaloisTables t;
  int value = 1;
  for (int i = 0; i < 255; ++i) {
    t.exp[i] = static_cast<BYTE>(value);
    t.log[value] = static_cast<BYTE>(i);
    value <<= 1;
    if (value & 0x100) value ^= 0x11D;
  }
  // A doubled exponent table spares the modulo in every product.
  for (int i = 255; i < 512; ++i) t.exp[i] = t.exp[i - 255];
  return t;
}

constexpr GaloisTables kGalois = make_galois_tables();

BYTE gf_multiply(BYTE a, BYTE b) {
  if (a == 0 || b == 0) return 0;
  return kGalois.exp[kGalois.log[a] + kGalois.log[b]];
}

int group_of(int version) { return version <= 9 ? 0 : version <= 26 ? 1 : 2; }

int alignment_count(int version) { return version == 1 ? 0 : version / 7 + 2; }

// Codewords of the whole symbol: the modules that are neither function
// patterns nor format/version information, eight to a codeword.
int total_codewords(int version) {
  int modules = (16 * version + 128) * version + 64;
  if (version >= 2) {
    int n = alignment_count(version);
    modules -= (25 * n - 10) * n - 55;
    if (version >= 7) modules -= 36;
  }
  return modules / 8;
}

int data_capacity(int version, int level) {
  return total_codewords(version) - kEccPerBlock[level][version] * kBlocks[level][version];
}

// Centre coordinates of the alignment patterns, in ascending order.
int alignment_positions(int version, int out[7]) {
  int n = alignment_count(version);
  if (n == 0) return 0;
  int size = 4 * version + 17;
  int step = version == 32 ? 26 : (version * 4 + n * 2 + 1) / (n * 2 - 2) * 2;
  out[0] = 6;
  for (int k = 0; k < n - 1; ++k) out[n - 1 - k] = size - 7 - k * step;
  return n;
}

int alphanumeric_value(BYTE c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  static const char kSymbols[] = " $%*+-./:";
  for (int i = 0; kSymbols[i]; ++i)
    if (c == static_cast<BYTE>(kSymbols[i])) return 36 + i;
  return -1;
}

bool is_kanji_pair(BYTE first, BYTE second) {
  if (!((first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xEB))) return false;
  if (second < 0x40) return false;
  if (first == 0x9F && second > 0xFC) return false;
  if (first == 0xEB && second >= 0xC0) return false;
  return true;
}

int segment_cost(int mode, int n, int group) {
  int header = kModeBits + kCountBits[mode][group];
  switch (mode) {
    case 0: return header + 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
    case 1: return header + 11 * (n / 2) + 6 * (n % 2);
    case 2: return header + 8 * n;
    default: return header + 13 * (n / 2);
  }
}

bool mask_bit(int pattern, int x, int y) {
  switch (pattern) {
    case 0: return (x + y) % 2 == 0;
    case 1: return y % 2 == 0;
    case 2: return x % 3 == 0;
    case 3: return (x + y) % 3 == 0;
    case 4: return (y / 2 + x / 3) % 2 == 0;
    case 5: return (x * y) % 2 + (x * y) % 3 == 0;
    case 6: return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
    default: return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
  }
}

// Rules 1 and 3 of the penalty along one row or column.
int line_penalty(const BYTE* line, int n) {
  int score = 0;
  int run = 1;
  for (int i = 1; i <= n; ++i) {
    if (i < n && line[i] == line[i - 1]) {
      ++run;
      continue;
    }
    if (run >= 5) score += 3 + (run - 5);
    run = 1;
  }
  static constexpr BYTE kFinderLike[7] = {1, 0, 1, 1, 1, 0, 1};
  for (int p = 0; p + 7 <= n; ++p) {
    if (std::memcmp(line + p, kFinderLike, 7) != 0) continue;
    bool light_before = p == 0 || !line[p - 1];
    bool light_after = p + 7 >= n || !line[p + 7];
    if (!light_before || !light_after) continue;
    bool dark_before = false, dark_after = false;
    for (int i = p - 4; i <= p - 2; ++i) dark_before |= i >= 0 && line[i];
    for (int i = p + 8; i <= p + 10; ++i) dark_after |= i < n && line[i];
    if (!(dark_before && dark_after)) score += 40;
  }
  return score;
}

}  // namespace

bool QrEncoder::Encode(int level_in, int version_in, int auto_extend, int mask_in,
                       const char* text, int length) {
  modules = 0;
  if (level_in < kLevelL || level_in > kLevelH) return false;
  if (version_in < 0 || version_in > kMaxVersion) return false;
  if (mask_in < kAutoMask || mask_in > 7) return false;
  if (text == nullptr) return false;
  level = level_in;
  mask = mask_in;
  if (length <= 0) length = static_cast<int>(std::strlen(text));
  if (length == 0 || length > kMaxTextBytes) return false;
  text_ = reinterpret_cast<const BYTE*>(text);
  length_ = length;

  int found = ChooseVersion(version_in);
  if (found == 0) return false;
  if (version_in >= found) {
    version = version_in;
  } else if (version_in == 0 || auto_extend) {
    version = found;
  } else {
    return false;
  }

  segment_bits_ = bit_count;
  TerminateAndPad();
  MakeCodewords();
  modules = 4 * version + 17;
  PlaceModules();
  return true;
}

int QrEncoder::ChooseVersion(int requested) {
  for (int group = group_of(requested); group <= 2; ++group) {
    if (!EncodeSegments(group)) continue;
    int needed = (bit_count + 7) / 8;
    for (int v = kGroupFirst[group]; v <= kGroupLast[group]; ++v)
      if (data_capacity(v, level) >= needed) return v;
  }
  return 0;
}

bool QrEncoder::EncodeSegments(int group) {
  ClassifyText();
  MergeNumericAlphanumeric(group);
  MergeIntoBytes(group);

  std::memset(bit_buffer, 0, sizeof bit_buffer);
  bit_count = 0;
  int start = 0;
  for (int i = 0; i < segment_total && bit_count >= 0; ++i) {
    WriteSegment(start, i, group);
    start += segment_length[i];
  }
  return bit_count >= 0;
}

void QrEncoder::ClassifyText() {
  segment_total = 0;
  for (int i = 0; i < length_;) {
    int mode, bytes = 1;
    if (i + 1 < length_ && is_kanji_pair(text_[i], text_[i + 1])) {
      mode = kKanji;
      bytes = 2;
    } else if (text_[i] >= '0' && text_[i] <= '9') {
      mode = kNumeric;
    } else if (alphanumeric_value(text_[i]) >= 0) {
      mode = kAlphanumeric;
    } else {
      mode = kByte;
    }
    if (segment_total > 0 && segment_mode[segment_total - 1] == mode) {
      segment_length[segment_total - 1] = static_cast<short>(segment_length[segment_total - 1] + bytes);
    } else {
      segment_mode[segment_total] = static_cast<BYTE>(mode);
      segment_length[segment_total] = static_cast<short>(bytes);
      ++segment_total;
    }
    i += bytes;
  }
}

int QrEncoder::SegmentCost(int index, int group) const {
  return segment_cost(segment_mode[index], segment_length[index], group);
}

void QrEncoder::RemoveSegment(int index) {
  int after = segment_total - index - 1;
  std::memmove(segment_mode + index, segment_mode + index + 1, after * sizeof segment_mode[0]);
  std::memmove(segment_length + index, segment_length + index + 1, after * sizeof segment_length[0]);
  --segment_total;
}

void QrEncoder::AppendSegment(int into, int from) {
  segment_length[into] = static_cast<short>(segment_length[into] + segment_length[from]);
  RemoveSegment(from);
}

// Short runs of digits between alphanumeric characters (and the reverse)
// are cheaper as one alphanumeric segment, unless folding one side into a
// neighbouring 8-bit segment is cheaper still.
void QrEncoder::MergeNumericAlphanumeric(int group) {
  int i = 0;
  while (i + 1 < segment_total) {
    int a = segment_mode[i], b = segment_mode[i + 1];
    bool mixed = (a == kNumeric && b == kAlphanumeric) || (a == kAlphanumeric && b == kNumeric);
    if (!mixed) {
      ++i;
      continue;
    }
    int merged = segment_cost(kAlphanumeric, segment_length[i] + segment_length[i + 1], group);
    if (merged >= SegmentCost(i, group) + SegmentCost(i + 1, group)) {
      ++i;
      continue;
    }
    bool take_previous = i > 0 && segment_mode[i - 1] == kByte;
    bool take_next = i + 2 < segment_total && segment_mode[i + 2] == kByte;
    int cost_previous = 0, cost_next = 0;
    if (take_previous) {
      cost_previous = segment_cost(kByte, segment_length[i - 1] + segment_length[i], group) +
                      SegmentCost(i + 1, group);
      if (merged + SegmentCost(i - 1, group) < cost_previous) take_previous = false;
    }
    if (take_next) {
      cost_next = SegmentCost(i, group) +
                  segment_cost(kByte, segment_length[i + 1] + segment_length[i + 2], group);
      if (merged + SegmentCost(i + 2, group) < cost_next) take_next = false;
    }
    if (take_previous && (!take_next || cost_previous < cost_next)) {
      AppendSegment(i - 1, i);
    } else if (take_next) {
      segment_mode[i + 1] = kByte;
      AppendSegment(i + 1, i + 2);
    } else {
      if (i + 2 < segment_total && segment_mode[i + 2] == kAlphanumeric) AppendSegment(i + 1, i + 2);
      segment_mode[i] = kAlphanumeric;
      AppendSegment(i, i + 1);
      if (i > 0 && segment_mode[i - 1] == kAlphanumeric) AppendSegment(i - 1, i);
    }
  }
}

// Any two neighbours that cost less as one 8-bit segment (counting the
// headers saved by joining 8-bit neighbours on either side) become one.
void QrEncoder::MergeIntoBytes(int group) {
  const int byte_header = kModeBits + kCountBits[kByte][group];
  int i = 0;
  while (i + 1 < segment_total) {
    bool join_previous = i > 0 && segment_mode[i - 1] == kByte;
    bool join_next = i + 2 < segment_total && segment_mode[i + 2] == kByte;
    int merged = segment_cost(kByte, segment_length[i] + segment_length[i + 1], group);
    if (join_previous) merged -= byte_header;
    if (join_next) merged -= byte_header;
    if (merged >= SegmentCost(i, group) + SegmentCost(i + 1, group)) {
      ++i;
      continue;
    }
    if (join_next) AppendSegment(i + 1, i + 2);
    segment_mode[i] = kByte;
    AppendSegment(i, i + 1);
    if (join_previous) {
      AppendSegment(i - 1, i);
      --i;
    }
    if (i > 0) --i;
  }
}

void QrEncoder::PutBits(unsigned value, int bits) {
  if (bit_count < 0) return;
  if (bit_count + bits > kMaxDataBits) {
    bit_count = -1;
    return;
  }
  for (int b = bits - 1; b >= 0; --b, ++bit_count)
    if ((value >> b) & 1) bit_buffer[bit_count >> 3] |= static_cast<BYTE>(0x80 >> (bit_count & 7));
}

void QrEncoder::WriteSegment(int start, int index, int group) {
  const int mode = segment_mode[index];
  const int n = segment_length[index];
  const BYTE* s = text_ + start;
  const int count = mode == kKanji ? n / 2 : n;
  // A count too large for its field never reaches a symbol: such a segment
  // alone exceeds the largest version of the group, so the next group is tried.
  const int count_bits = kCountBits[mode][group];
  PutBits(kModeIndicator[mode], kModeBits);
  PutBits(count, count_bits);
  switch (mode) {
    case kNumeric:
      for (int i = 0; i < n; i += 3) {
        int digits = std::min(3, n - i);
        unsigned value = 0;
        for (int k = 0; k < digits; ++k) value = value * 10 + (s[i + k] - '0');
        PutBits(value, digits * 3 + 1);
      }
      break;
    case kAlphanumeric:
      for (int i = 0; i < n; i += 2) {
        if (i + 1 < n)
          PutBits(45 * alphanumeric_value(s[i]) + alphanumeric_value(s[i + 1]), 11);
        else
          PutBits(alphanumeric_value(s[i]), 6);
      }
      break;
    case kByte:
      for (int i = 0; i < n; ++i) PutBits(s[i], 8);
      break;
    default:
      for (int i = 0; i < n; i += 2) {
        unsigned code = (s[i] << 8) | s[i + 1];
        code -= code <= 0x9FFC ? 0x8140 : 0xC140;
        PutBits((code >> 8) * 0xC0 + (code & 0xFF), 13);
      }
      break;
  }
}

void QrEncoder::TerminateAndPad() {
  const int capacity = data_capacity(version, level);
  const int terminator = std::min(4, capacity * 8 - bit_count);
  PutBits(0, terminator);
  static constexpr BYTE kPad[2] = {0xEC, 0x11};
  for (int i = (bit_count + 7) / 8, k = 0; i < capacity; ++i, ++k) bit_buffer[i] = kPad[k & 1];
  bit_count = capacity * 8;
}

// Reed-Solomon blocks, short ones first, each codeword written straight to
// its interleaved place: data column by column (the long blocks' extra
// codeword after the last full column), then the error-correction columns.
void QrEncoder::MakeCodewords() {
  const int blocks = kBlocks[level][version];
  const int ecc = kEccPerBlock[level][version];
  const int total = total_codewords(version);
  const int data_total = total - ecc * blocks;
  const int long_blocks = total % blocks;
  const int short_blocks = blocks - long_blocks;
  const int short_data = total / blocks - ecc;

  // Generator polynomial without its leading 1, highest power first.
  BYTE generator[kMaxEccPerBlock] = {};
  generator[ecc - 1] = 1;
  BYTE root = 1;
  for (int i = 0; i < ecc; ++i) {
    for (int j = 0; j < ecc; ++j) {
      generator[j] = gf_multiply(generator[j], root);
      if (j + 1 < ecc) generator[j] ^= generator[j + 1];
    }
    root = gf_multiply(root, 0x02);
  }

  int offset = 0;
  for (int b = 0; b < blocks; ++b) {
    const int length = short_data + (b < short_blocks ? 0 : 1);
    const BYTE* data = bit_buffer + offset;
    std::memset(ecc_work, 0, sizeof ecc_work);
    for (int k = 0; k < length; ++k) {
      const int place = k < short_data ? k * blocks + b : short_data * blocks + (b - short_blocks);
      codewords[place] = data[k];
      BYTE factor = data[k] ^ ecc_work[0];
      std::memmove(ecc_work, ecc_work + 1, ecc - 1);
      ecc_work[ecc - 1] = 0;
      for (int j = 0; j < ecc; ++j) ecc_work[j] ^= gf_multiply(generator[j], factor);
    }
    for (int k = 0; k < ecc; ++k) codewords[data_total + k * blocks + b] = ecc_work[k];
    offset += length;
  }
}

void QrEncoder::SetFunction(int x, int y, bool dark) {
  matrix[x][y] = static_cast<BYTE>(kFunction | (dark ? kFunctionDark : 0));
}

void QrEncoder::PlaceFinder(int left, int top) {
  for (int dy = -1; dy <= 7; ++dy) {
    for (int dx = -1; dx <= 7; ++dx) {
      int x = left + dx, y = top + dy;
      if (x < 0 || y < 0 || x >= modules || y >= modules) continue;
      int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
      SetFunction(x, y, ring != 2 && ring != 4);
    }
  }
}

void QrEncoder::PlaceAlignment(int centre_x, int centre_y) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      SetFunction(centre_x + dx, centre_y + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

void QrEncoder::PlaceVersionInformation() {
  if (version < 7) return;
  int remainder = version;
  for (int i = 0; i < 12; ++i) remainder = (remainder << 1) ^ ((remainder >> 11) * 0x1F25);
  const long bits = static_cast<long>(version) << 12 | remainder;
  for (int i = 0; i < 18; ++i) {
    bool dark = (bits >> i) & 1;
    int a = modules - 11 + i % 3, b = i / 3;
    SetFunction(a, b, dark);
    SetFunction(b, a, dark);
  }
}

void QrEncoder::PlaceFormatInformation(int pattern) {
  const int data = kFormatLevelBits[level] << 3 | pattern;
  int remainder = data;
  for (int i = 0; i < 10; ++i) remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
  const int bits = (data << 10 | remainder) ^ 0x5412;
  auto bit = [bits](int i) { return ((bits >> i) & 1) != 0; };
  // Copy beside the top-left finder.
  for (int i = 0; i <= 5; ++i) SetFunction(8, i, bit(i));
  SetFunction(8, 7, bit(6));
  SetFunction(8, 8, bit(7));
  SetFunction(7, 8, bit(8));
  for (int i = 9; i < 15; ++i) SetFunction(14 - i, 8, bit(i));
  // Copy split between the other two finders.
  for (int i = 0; i < 8; ++i) SetFunction(modules - 1 - i, 8, bit(i));
  for (int i = 8; i < 15; ++i) SetFunction(8, modules - 15 + i, bit(i));
  SetFunction(8, modules - 8, true);  // the dark module
}

void QrEncoder::PlaceFunctionPatterns() {
  std::memset(matrix, 0, sizeof matrix);
  for (int i = 0; i < modules; ++i) {
    SetFunction(6, i, i % 2 == 0);
    SetFunction(i, 6, i % 2 == 0);
  }
  PlaceFinder(0, 0);
  PlaceFinder(modules - 7, 0);
  PlaceFinder(0, modules - 7);
  int positions[7];
  const int n = alignment_positions(version, positions);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      bool on_finder = (i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0);
      if (!on_finder) PlaceAlignment(positions[i], positions[j]);
    }
  }
  PlaceFormatInformation(0);  // reserves the areas; the real bits follow the mask
  PlaceVersionInformation();
}

void QrEncoder::PlaceCodewords() {
  const int total_bits = total_codewords(version) * 8;
  int i = 0;
  for (int right = modules - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;  // the vertical timing column
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < modules; ++step) {
      const int y = upward ? modules - 1 - step : step;
      for (int x = right; x >= right - 1; --x) {
        if (matrix[x][y] & kFunction) continue;
        if (i < total_bits && ((codewords[i >> 3] >> (7 - (i & 7))) & 1)) matrix[x][y] |= kDataBit;
        ++i;
      }
    }
  }
}

void QrEncoder::ApplyMask(int pattern) {
  PlaceFormatInformation(pattern);
  for (int x = 0; x < modules; ++x) {
    for (int y = 0; y < modules; ++y) {
      BYTE& cell = matrix[x][y];
      bool dark = (cell & kFunction) ? (cell & kFunctionDark) != 0
                                     : ((cell & kDataBit) != 0) != mask_bit(pattern, x, y);
      cell = static_cast<BYTE>((cell & ~kDark) | (dark ? kDark : 0));
    }
  }
}

int QrEncoder::Penalty() const {
  int score = 0;
  BYTE line[kMaxModules];
  for (int y = 0; y < modules; ++y) {
    for (int x = 0; x < modules; ++x) line[x] = matrix[x][y] & kDark;
    score += line_penalty(line, modules);
  }
  for (int x = 0; x < modules; ++x) {
    for (int y = 0; y < modules; ++y) line[y] = matrix[x][y] & kDark;
    score += line_penalty(line, modules);
  }
  int dark = 0;
  for (int x = 0; x < modules; ++x) {
    for (int y = 0; y < modules; ++y) {
      BYTE c = matrix[x][y] & kDark;
      dark += c;
      if (x + 1 < modules && y + 1 < modules && c == (matrix[x + 1][y] & kDark) &&
          c == (matrix[x][y + 1] & kDark) && c == (matrix[x + 1][y + 1] & kDark))
        score += 3;
    }
  }
  const int percent = dark * 100 / (modules * modules);
  score += 10 * (std::abs(50 - percent) / 5);
  return score;
}

void QrEncoder::PlaceModules() {
  PlaceFunctionPatterns();
  PlaceCodewords();
  if (mask == kAutoMask) {
    int best = INT_MAX;
    for (int pattern = 0; pattern < 8; ++pattern) {
      ApplyMask(pattern);
      int penalty = Penalty();
      if (penalty < best) {
        best = penalty;
        mask = pattern;
      }
    }
  }
  ApplyMask(mask);
  for (int x = 0; x < modules; ++x)
    for (int y = 0; y < modules; ++y) matrix[x][y] &= kDark;
}

namespace qr_drawing {

std::string uid_text(const char* device_uid, int channel) {
  std::string text = device_uid ? device_uid : "";
  if (channel > 0) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ":%03d", channel);
    text += suffix;
  }
  return text;
}

int bitmap_side(const QrEncoder& qr) { return qr.modules + 2 * kQuietZone; }

bool bitmap_pixel_dark(const QrEncoder& qr, int px, int py) {
  int x = px - kQuietZone, y = py - kQuietZone;
  if (x < 0 || y < 0 || x >= qr.modules || y >= qr.modules) return false;
  return qr.matrix[x][y] != 0;
}

int page_square_side(int client_width, int client_height) {
  return std::min(client_width, client_height) / 2;
}

}  // namespace qr_drawing

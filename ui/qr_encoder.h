// QR Code (model 2) encoder for the device identifier shown on the camera
// parameter page, which the remote viewer app scans to add this device.
//
// One object per drawing: build it on the heap (it is about 60 kB of fixed
// arrays, nothing else is allocated), call Encode, paint `matrix`, delete it.
#pragma once
#include <string>

#include "platform/base/win_types.h"

class QrEncoder {
 public:
  enum Level { kLevelL = 0, kLevelM = 1, kLevelQ = 2, kLevelH = 3 };
  static constexpr int kMaxVersion = 40;
  static constexpr int kMaxModules = 4 * kMaxVersion + 17;  // 177
  static constexpr int kAutoMask = -1;

  // Encodes `length` bytes of `text` (length <= 0: up to its terminating
  // zero) at error-correction `level`. `version` 0 takes the smallest version
  // that holds the data; a requested version too small for the data is
  // replaced by the smallest fitting one only when `auto_extend` is non-zero.
  // `mask` 0..7 forces a mask pattern, -1 picks the one with the lowest
  // penalty. False (and `modules` 0) for an empty text, data beyond version 40
  // at the level, a too small version without auto_extend, or arguments out
  // of range; on true `version`, `mask`, `modules` and `matrix` describe the
  // symbol.
  bool Encode(int level, int version, int auto_extend, int mask, const char* text, int length);

  // Bits the segments took before termination and padding (for diagnostics).
  int segment_bits() const { return segment_bits_; }

  int level = kLevelM;
  int version = 0;
  int mask = kAutoMask;
  int modules = 0;  // 4 * version + 17
  // Indexed [x][y], x = column, y = row; 1 = dark, 0 = light after Encode.
  BYTE matrix[kMaxModules][kMaxModules];

 private:
  static constexpr int kMaxDataBits = 23648;           // version 40-L
  static constexpr int kMaxDataCodewords = kMaxDataBits / 8;
  static constexpr int kMaxCodewords = 3706;           // version 40
  static constexpr int kMaxEccPerBlock = 30;
  // No text longer than version 40-L's numeric capacity can ever fit, so
  // the segment table never needs more entries than that.
  static constexpr int kMaxTextBytes = 7089;

  enum Mode : BYTE { kNumeric = 0, kAlphanumeric = 1, kByte = 2, kKanji = 3 };

  int ChooseVersion(int requested);
  bool EncodeSegments(int group);
  void ClassifyText();
  void MergeNumericAlphanumeric(int group);
  void MergeIntoBytes(int group);
  int SegmentCost(int index, int group) const;
  void AppendSegment(int into, int from);
  void RemoveSegment(int index);
  void WriteSegment(int start, int index, int group);
  void PutBits(unsigned value, int bits);
  void TerminateAndPad();
  void MakeCodewords();
  void PlaceModules();
  void PlaceFunctionPatterns();
  void PlaceFinder(int left, int top);
  void PlaceAlignment(int centre_x, int centre_y);
  void SetFunction(int x, int y, bool dark);
  void PlaceVersionInformation();
  void PlaceFormatInformation(int pattern);
  void PlaceCodewords();
  void ApplyMask(int pattern);
  int Penalty() const;

  const BYTE* text_ = nullptr;
  int length_ = 0;
  int segment_bits_ = 0;

  BYTE bit_buffer[kMaxDataCodewords];
  int bit_count = 0;  // -1 after an overflow

  BYTE segment_mode[kMaxTextBytes];
  short segment_length[kMaxTextBytes];  // in bytes; a Kanji character is 2
  int segment_total = 0;

  BYTE codewords[kMaxCodewords];
  BYTE ecc_work[kMaxEccPerBlock];
};

// How the camera parameter page draws the symbol: a square bitmap of
// modules + 8 pixels a side (four light modules of quiet zone), pixel
// (column + 4, row + 4) black for every dark module, stretched to a square
// of half the smaller client dimension at (140, 70).
namespace qr_drawing {

constexpr int kQuietZone = 4;
constexpr int kLeft = 140;
constexpr int kTop = 70;

// The text drawn for a channel: the device identifier, followed by ":" and
// the three-digit channel number for channels above 0.
std::string uid_text(const char* device_uid, int channel);

int bitmap_side(const QrEncoder& qr);
bool bitmap_pixel_dark(const QrEncoder& qr, int px, int py);
int page_square_side(int client_width, int client_height);

}  // namespace qr_drawing

#include "capture/motion_compare.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool group_changed(const uint8_t* a, const uint8_t* b) {
  for (int k = 0; k < 3; ++k) {
    int difference = int(a[k]) - int(b[k]);
    if (difference > kMotionGroupThresholds[k] || -difference > kMotionGroupThresholds[k])
      return true;
  }
  return false;
}

// Groups [from, to) one at a time, adding to `changed` until it passes the
// limit.
int count_groups(const uint8_t* picture, const uint8_t* previous, int from, int to,
                 int changed, double limit) {
  for (int i = from; i + 3 <= to && changed <= limit; i += 3)
    if (group_changed(picture + i, previous + i)) ++changed;
  return changed;
}

#if defined(__SSE2__)

// 16 groups, three vectors: the thresholds repeat every three bytes, so
// each of the three vectors starts the pattern at another byte.
constexpr int kBlockBytes = 48;

__m128i thresholds_from(int phase) {
  alignas(16) uint8_t bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = kMotionGroupThresholds[(phase + i) % 3];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}

// Bit i set when byte i of the 16 differs by more than its threshold.
uint32_t over_threshold(const uint8_t* a, const uint8_t* b, __m128i thresholds) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i difference = _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x));
  const __m128i within = _mm_cmpeq_epi8(_mm_subs_epu8(difference, thresholds), _mm_setzero_si128());
  return ~uint32_t(_mm_movemask_epi8(within)) & 0xFFFFu;
}

// Bit 0 of every group of three among 48 bits.
constexpr uint64_t kGroupStarts = 0x249249249249ull;

int changed_in_block(const uint8_t* a, const uint8_t* b, const __m128i thresholds[3]) {
  const uint64_t bytes = uint64_t(over_threshold(a, b, thresholds[0])) |
                         uint64_t(over_threshold(a + 16, b + 16, thresholds[1])) << 16 |
                         uint64_t(over_threshold(a + 32, b + 32, thresholds[2])) << 32;
  const uint64_t groups = (bytes | bytes >> 1 | bytes >> 2) & kGroupStarts;
  return __builtin_popcountll(groups);
}

#endif

}  // namespace

double motion_change_ratio(int sensitivity) {
  constexpr double kDefaultRatio = 0.1;
  if (sensitivity < kLowestSensitivity || sensitivity > kHighestSensitivity) sensitivity = kDefaultSensitivity;
  double ratio = kDefaultRatio;
  for (int step = kDefaultSensitivity; step < sensitivity; ++step) ratio /= 2;
  for (int step = sensitivity; step < kDefaultSensitivity; ++step) ratio *= 2;
  return ratio;
}

int motion_changed_groups_scalar(const uint8_t* picture, const uint8_t* previous, int length,
                                 double limit) {
  return count_groups(picture, previous, 0, length, 0, limit);
}

int motion_changed_groups(const uint8_t* picture, const uint8_t* previous, int length,
                          double limit) {
#if defined(__SSE2__)
  const __m128i thresholds[3] = {thresholds_from(0), thresholds_from(16), thresholds_from(32)};
  int changed = 0;
  int at = 0;
  for (; at + kBlockBytes <= length && changed <= limit; at += kBlockBytes) {
    const int in_block = changed_in_block(picture + at, previous + at, thresholds);
    // The block that passes the limit is counted again group by group, so
    // that the count stops exactly where the group-wise walk stops.
    if (changed + in_block > limit)
      return count_groups(picture, previous, at, at + kBlockBytes, changed, limit);
    changed += in_block;
  }
  return count_groups(picture, previous, at, length, changed, limit);
#else
  return motion_changed_groups_scalar(picture, previous, length, limit);
#endif
}

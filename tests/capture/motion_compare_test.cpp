// The vectorised motion comparison counts exactly what the group-by-group
// walk counts: the same changed groups, and the same stopping point past the
// limit, over pictures whose differences sit on the thresholds, at the
// edges of the vector blocks and in lengths that end in a part group.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "capture/motion_compare.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The count written out plainly from the rule, for the table's expectations.
int plain_count(const Bytes& a, const Bytes& b, int length, double limit) {
  int changed = 0;
  for (int i = 0; i + 3 <= length; i += 3) {
    if (changed > limit) break;
    bool group = false;
    for (int k = 0; k < 3; ++k) {
      int d = int(a[size_t(i + k)]) - int(b[size_t(i + k)]);
      if (d < 0) d = -d;
      if (d > kMotionGroupThresholds[k]) group = true;
    }
    changed += group;
  }
  return changed;
}

struct Case {
  std::string name;
  Bytes picture;
  Bytes previous;
  int length;
  double limit;
};

// A grey picture of `length` bytes and a copy with `change(i, byte)` applied.
template <class Change>
Case changed_case(std::string name, int length, double limit, Change change) {
  Bytes previous(size_t(length), 128);
  Bytes picture = previous;
  for (int i = 0; i < length; ++i) picture[size_t(i)] = change(i, picture[size_t(i)]);
  return {std::move(name), std::move(picture), std::move(previous), length, limit};
}

std::vector<Case> cases() {
  const double no_limit = 1e9;
  std::vector<Case> table;
  // The thresholds per byte of the group, both ways: 16 and 8 do not
  // count, 17 and 9 do.
  for (int k = 0; k < 3; ++k)
    for (int delta : {8, 9, 16, 17, -8, -9, -16, -17}) {
      table.push_back(changed_case("byte " + std::to_string(k) + " by " + std::to_string(delta),
                                   480, no_limit, [&](int i, uint8_t v) {
                                     return i % 3 == k ? uint8_t(v + delta) : v;
                                   }));
    }
  // The extremes of unsigned bytes: 0 against 255 either way.
  table.push_back(changed_case("0 against 255", 960, no_limit,
                               [](int i, uint8_t) { return uint8_t(i % 2 ? 0 : 255); }));
  {
    Case c = changed_case("255 against 0", 960, no_limit, [](int, uint8_t) { return 255; });
    std::fill(c.previous.begin(), c.previous.end(), 0);
    table.push_back(std::move(c));
  }
  // One changed byte at each place around a 48-byte block edge.
  for (int at : {0, 1, 2, 45, 46, 47, 48, 49, 50, 95, 96}) {
    table.push_back(changed_case("single change at " + std::to_string(at), 192, no_limit,
                                 [at](int i, uint8_t v) { return i == at ? uint8_t(v + 40) : v; }));
  }
  // Lengths of odd-width pictures and lengths ending in a part group or a
  // part block.
  for (int length : {0, 1, 2, 3, 4, 47, 48, 49, 50, 51, 97, 141, 150, 333, 5001}) {
    table.push_back(changed_case("every 5th byte, length " + std::to_string(length), length,
                                 no_limit, [](int i, uint8_t v) {
                                   return i % 5 == 0 ? uint8_t(v + 30) : v;
                                 }));
  }
  // Limits that stop the count inside a block, on a block edge, at once,
  // and the detector's own ratio.
  for (double limit : {-1.0, 0.0, 0.5, 1.0, 7.0, 15.0, 16.0, 17.0, 31.5, 100.0, 460800 * 0.1}) {
    table.push_back(changed_case("all changed, limit " + std::to_string(limit), 4800, limit,
                                 [](int, uint8_t v) { return uint8_t(v + 20); }));
  }
  // Camera-like noise around the thresholds, over a whole 640x480 YV12
  // picture and an odd-width one (321x241: 116,041 luma bytes + chroma).
  std::mt19937 random(41);
  for (int length : {640 * 480 * 3 / 2, 321 * 241 + 2 * 161 * 121}) {
    for (double limit : {1e9, length * 0.1, 1000.0}) {
      Case c = changed_case("noise, length " + std::to_string(length), length, limit,
                            [&](int, uint8_t v) {
                              return uint8_t(v + int(random() % 37) - 18);
                            });
      for (uint8_t& byte : c.previous) byte = uint8_t(byte + int(random() % 13) - 6);
      table.push_back(std::move(c));
    }
  }
  return table;
}

TEST(MotionCompare, VectorisedCountsEqualTheGroupWalkOverATable) {
  for (const Case& c : cases()) {
    const int expected = plain_count(c.picture, c.previous, c.length, c.limit);
    EXPECT_EQ(motion_changed_groups_scalar(c.picture.data(), c.previous.data(), c.length, c.limit),
              expected)
        << c.name;
    EXPECT_EQ(motion_changed_groups(c.picture.data(), c.previous.data(), c.length, c.limit),
              expected)
        << c.name;
  }
}

// The rule's own numbers: one changed byte per group by threshold + 1 in
// a 480-byte picture gives 160 groups; by the threshold, none.
TEST(MotionCompare, ThresholdTable) {
  struct Row {
    int byte, delta, expected;
  } rows[] = {{0, 16, 0}, {0, 17, 160}, {1, 8, 0}, {1, 9, 160}, {2, 8, 0}, {2, 9, 160}};
  for (const Row& r : rows) {
    Case c = changed_case("", 480, 1e9, [&](int i, uint8_t v) {
      return i % 3 == r.byte ? uint8_t(v - r.delta) : v;
    });
    EXPECT_EQ(motion_changed_groups(c.picture.data(), c.previous.data(), 480, 1e9), r.expected)
        << "byte " << r.byte << " by " << r.delta;
  }
}

}  // namespace

// The motion detector's comparison of a picture with the previous one: the
// bytes are taken in groups of three from the start, and a group counts as
// changed when its first byte differs by more than 16 or either of the
// other two by more than 8 (unsigned values). The count stops at the first
// group that takes it past `limit`, so a picture with much motion costs no
// more than it needs to decide.
#pragma once
#include <cstdint>

constexpr uint8_t kMotionGroupThresholds[3] = {16, 8, 8};

// Motion sensitivities as the settings page offers them, "最低" to "最高".
constexpr int kLowestSensitivity = 0;
constexpr int kDefaultSensitivity = 1;  // "较低"
constexpr int kHighestSensitivity = 4;

// How much of a picture must change for a snapshot: the share of its
// length that the count of changed groups must exceed. At the default
// sensitivity a tenth (three groups in ten); each step up halves it, each
// step down doubles it. A value outside the offered ones counts as the
// default.
double motion_change_ratio(int sensitivity);

// Changed groups among the whole groups of `length` bytes, counted until
// the count exceeds `limit`. SSE2 where the processor has it.
int motion_changed_groups(const uint8_t* picture, const uint8_t* previous, int length,
                          double limit);
// The same count, one group at a time.
int motion_changed_groups_scalar(const uint8_t* picture, const uint8_t* previous, int length,
                                 double limit);

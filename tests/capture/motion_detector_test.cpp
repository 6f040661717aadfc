// The motion detector on synthetic YV12 pictures: when snapshots are taken
// and what they look like. The test clock drives the snapshot interval and
// the schedule.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "capture/motion_compare.h"
#include "capture/motion_detector.h"
#include "tests/capture/motion_detector_support.h"

using namespace motion_test;
using testing_support::TempDir;

namespace {

constexpr int kWidth = 640, kHeight = 480;
// Friday 15 March 2024, 10:20:30 local time.
const int64_t kStartSeconds = local_seconds(2024, 3, 15, 10, 20, 30);
constexpr int kFriday = 5;

MotionConfig motion_config(int mode, int interval) {
  MotionConfig config{};
  config.mode = mode;
  config.sensitivity = kDefaultSensitivity;
  config.snapshot_interval = interval;
  return config;
}

// A detector on a temporary recording root, under the test clock, with a
// stand-in converter that does nothing (tests that look at real
// thumbnails install the real one).
class MotionDetection : public ::testing::Test {
 protected:
  void create(const MotionConfig& config, int channel = 3) {
    channel_ = channel;
    detector_ = motion_detector_create(channel, root_.path().c_str(), &config);
    ASSERT_NE(detector_, nullptr);
  }
  void TearDown() override {
    if (detector_) release_ops_object(detector_, &MotionDetector::destroy);
  }
  int feed(const std::vector<uint8_t>& picture, int width = kWidth, int height = kHeight) {
    return detector_->detect(detector_->state, width, height, picture.data(), int(picture.size()));
  }
  std::string folder() const { return root_.path() + "/md/ch" + std::to_string(channel_) + "/"; }
  // What the detector's worker has written for the pictures fed so far.
  std::vector<std::string> snapshots() const {
    motion_wait_for_snapshots(detector_->state);
    return folder_names(folder());
  }

  TempDir root_;
  TestClock clock_{kStartSeconds};
  ProgramFolder program_{"exit 0"};
  MotionDetector* detector_ = nullptr;
  int channel_ = 0;
};

const std::vector<uint8_t> kDark = yv12_picture(kWidth, kHeight, 50);
const std::vector<uint8_t> kBright = yv12_picture(kWidth, kHeight, 200);

TEST_F(MotionDetection, StillPicturesTakeNoSnapshot) {
  create(motion_config(kScheduleAlways, 0));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(feed(kDark), 0);
    clock_.advance_seconds(1);
  }
  EXPECT_TRUE(snapshots().empty());
}

TEST_F(MotionDetection, MovingPicturesSnapshotAtTheIntervalNamedByTime) {
  ProgramFolder real_converter;  // none beside the program: the one on the path
  create(motion_config(kScheduleAlways, 5));
  for (int second = 0; second <= 12; ++second) {
    feed(second % 2 ? kBright : kDark);
    clock_.advance_seconds(1);
  }
  // Created at 10:20:30: the first picture primes, then one every 5 s.
  EXPECT_EQ(snapshots(),
            (std::vector<std::string>{"20240315_102035.jpg", "20240315_102035_thumbnail.jpg",
                                      "20240315_102040.jpg", "20240315_102040_thumbnail.jpg"}));
  DecodedJpeg picture = read_jpeg(folder() + "20240315_102040.jpg");
  ASSERT_TRUE(picture.ok);
  EXPECT_EQ(picture.width, kWidth);
  EXPECT_EQ(picture.height, kHeight);
  DecodedJpeg thumbnail = read_jpeg(folder() + "20240315_102040_thumbnail.jpg");
  ASSERT_TRUE(thumbnail.ok);
  EXPECT_EQ(thumbnail.width, 320);
  EXPECT_EQ(thumbnail.height, 240);
}

TEST_F(MotionDetection, SnapshotShowsThePictureInItsColoursTopRowOnTop) {
  create(motion_config(kScheduleAlways, 0));
  feed(kDark);
  // Pure red (Y 81, U 90, V 240) under a white band of 16 rows.
  std::vector<uint8_t> red = yv12_picture(kWidth, kHeight, 81, 90, 240);
  std::fill(red.begin(), red.begin() + 16 * kWidth, 235);
  uint8_t* v = red.data() + kWidth * kHeight;
  uint8_t* u = v + kWidth * kHeight / 4;
  std::fill(v, v + 8 * kWidth / 2, 128);
  std::fill(u, u + 8 * kWidth / 2, 128);
  clock_.advance_seconds(1);
  feed(red);
  ASSERT_EQ(snapshots().size(), 2u);
  DecodedJpeg jpeg = read_jpeg(folder() + "20240315_102031.jpg");
  ASSERT_TRUE(jpeg.ok);
  ASSERT_EQ(jpeg.components, 3);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(jpeg.at(320, 4)[k], 255, 6) << k;
  EXPECT_NEAR(jpeg.at(320, 240)[0], 254, 6);
  EXPECT_NEAR(jpeg.at(320, 240)[1], 0, 6);
  EXPECT_NEAR(jpeg.at(320, 240)[2], 0, 6);
}

// Each byte of a group has its own threshold; a group counts as changed
// when one of its bytes moved by more than that.
TEST_F(MotionDetection, GroupThresholdsPerByte) {
  struct Case {
    int byte, change;
    bool snapshot;
  } cases[] = {{0, 16, false}, {0, 17, true}, {1, 8, false}, {1, 9, true}, {2, 8, false},
               {2, 9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << c.byte << " by " << c.change);
    TempDir root;
    MotionConfig config = motion_config(kScheduleAlways, 0);
    MotionDetector* d = motion_detector_create(1, root.path().c_str(), &config);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> before = yv12_picture(kWidth, kHeight, 100, 100, 100), after = before;
    for (size_t i = size_t(c.byte); i < after.size(); i += 3) after[i] = uint8_t(100 + c.change);
    d->detect(d->state, kWidth, kHeight, before.data(), int(before.size()));
    d->detect(d->state, kWidth, kHeight, after.data(), int(after.size()));
    motion_wait_for_snapshots(d->state);
    EXPECT_EQ(!folder_names(root.path() + "/md/ch1").empty(), c.snapshot);
    release_ops_object(d, &MotionDetector::destroy);
  }
}

// Whether a detector of channel 1 takes a snapshot when `changed` groups of
// a dark VGA picture brighten from one picture to the next.
bool snapshot_after_change(const TempDir& root, const MotionConfig& config, int changed) {
  MotionDetector* d = motion_detector_create(1, root.path().c_str(), &config);
  if (!d) {
    ADD_FAILURE() << "no detector";
    return false;
  }
  std::vector<uint8_t> after = kDark;
  for (int g = 0; g < changed; ++g) after[size_t(g) * 3] = 250;
  d->detect(d->state, kWidth, kHeight, kDark.data(), int(kDark.size()));
  d->detect(d->state, kWidth, kHeight, after.data(), int(after.size()));
  motion_wait_for_snapshots(d->state);
  release_ops_object(d, &MotionDetector::destroy);
  return !folder_names(root.path() + "/md/ch1").empty();
}

// A VGA picture has 153,600 groups; a tenth of its 460,800 bytes is 46,080.
TEST_F(MotionDetection, SnapshotNeedsMoreChangedGroupsThanATenthOfTheLength) {
  for (int changed : {46080, 46081}) {
    SCOPED_TRACE(changed);
    TempDir root;
    MotionConfig config = motion_config(kScheduleAlways, 0);
    EXPECT_EQ(snapshot_after_change(root, config, changed), changed > 46080);
  }
}

// The sensitivity sets how much of the picture must change: the default
// ("较低") a tenth of the length, each step up half as much, each step
// down twice as much; values never offered count as the default.
TEST_F(MotionDetection, SensitivityScalesTheShareOfThePictureThatMustChange) {
  struct Case {
    int sensitivity;
    int limit;  // changed groups a snapshot needs more than, of a VGA picture's 460,800 bytes
  } cases[] = {{0, 92160}, {1, 46080}, {2, 23040}, {3, 11520}, {4, 5760}, {-1, 46080}, {5, 46080}};
  for (const Case& c : cases) {
    for (int changed : {c.limit, c.limit + 1}) {
      SCOPED_TRACE(testing::Message() << "sensitivity " << c.sensitivity << ", " << changed << " groups");
      TempDir root;
      MotionConfig config = motion_config(kScheduleAlways, 0);
      config.sensitivity = c.sensitivity;
      EXPECT_EQ(snapshot_after_change(root, config, changed), changed > c.limit);
    }
  }
}

// A file-size limit fails the writes as a full disk does.
TEST_F(MotionDetection, AFullDiskCostsTheSnapshotNotTheProcess) {
  create(motion_config(kScheduleAlways, 0));
  feed(kDark);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 1024;
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int result = feed(kBright);
  motion_wait_for_snapshots(detector_->state);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(snapshots().empty());  // no broken picture offered to viewers
  clock_.advance_seconds(1);
  feed(kDark);
  EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(MotionDetection, ScheduleOffTakesNoSnapshot) {
  create(motion_config(kScheduleNever, 0));
  for (int i = 0; i < 6; ++i) {
    feed(i % 2 ? kBright : kDark);
    clock_.advance_seconds(1);
  }
  EXPECT_TRUE(snapshots().empty());
}

TEST_F(MotionDetection, ScheduleByPeriodsFollowsDayAndMinute) {
  const uint32_t minute_now = 10 * 60 + 20;
  struct Case {
    const char* what;
    int day;
    SchedulePeriod period;
    bool snapshot;
  } cases[] = {
      {"today, inside", kFriday, {minute_now - 5, minute_now + 5}, true},
      {"today, ends now", kFriday, {600, minute_now}, true},
      {"today, starts now", kFriday, {minute_now, 700}, true},
      {"today, over", kFriday, {500, minute_now - 1}, false},
      {"today, empty period", kFriday, {minute_now, minute_now}, false},
      {"another day", kFriday - 1, {0, 1439}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir root;
    MotionConfig config = motion_config(kScheduleByPeriods, 0);
    config.day_flags[c.day] = 1;
    config.periods[2] = c.period;
    MotionDetector* d = motion_detector_create(1, root.path().c_str(), &config);
    ASSERT_NE(d, nullptr);
    d->detect(d->state, kWidth, kHeight, kDark.data(), int(kDark.size()));
    d->detect(d->state, kWidth, kHeight, kBright.data(), int(kBright.size()));
    motion_wait_for_snapshots(d->state);
    EXPECT_EQ(!folder_names(root.path() + "/md/ch1").empty(), c.snapshot);
    release_ops_object(d, &MotionDetector::destroy);
  }
}

TEST_F(MotionDetection, ConfigChangeTakesEffectOnTheNextPicture) {
  create(motion_config(kScheduleNever, 0));
  feed(kDark);
  MotionConfig config = motion_config(kScheduleAlways, 0);
  EXPECT_EQ(detector_->set_config(detector_->state, &config), 0);
  MotionConfig read{};
  EXPECT_EQ(detector_->get_config(detector_->state, &read), 0);
  EXPECT_EQ(read.mode, kScheduleAlways);
  EXPECT_EQ(read.sensitivity, kDefaultSensitivity);
  feed(kBright);
  EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(MotionDetection, PictureOfANewSizeOnlyPrimes) {
  create(motion_config(kScheduleAlways, 0));
  feed(yv12_picture(320, 240, 50), 320, 240);
  feed(kBright);
  EXPECT_TRUE(snapshots().empty());
  clock_.advance_seconds(1);
  feed(kDark);
  EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(MotionDetection, RefusesWhatItCannotHold) {
  create(motion_config(kScheduleAlways, 0));
  std::vector<uint8_t> huge(kMotionPictureCapacity + 1, 0);
  EXPECT_EQ(feed(huge, 1920, 1080), -1);
  EXPECT_EQ(detect_motion(nullptr, kWidth, kHeight, kDark.data(), int(kDark.size())), -1);
  EXPECT_EQ(detector_->detect(detector_->state, kWidth, kHeight, nullptr, 100), -1);
  // A length that does not match the size: compared, but no snapshot made up.
  std::vector<uint8_t> short_dark(kDark.begin(), kDark.begin() + 1000);
  std::vector<uint8_t> short_bright(kBright.begin(), kBright.begin() + 1000);
  EXPECT_EQ(feed(short_dark), 0);
  EXPECT_EQ(feed(short_bright), 0);
  EXPECT_TRUE(snapshots().empty());
}

// ---- roots and the channel's life cycle -----------------------------------

TEST_F(MotionDetection, RootsTooLongForTheSnapshotPathsAreRefused) {
  MotionConfig config = motion_config(kScheduleAlways, 0);
  std::string fits = root_.path() + "/" + std::string(508 - root_.path().size() - 1, 'r');
  ASSERT_EQ(fits.size(), 508u);  // with "/md" 511 characters
  std::string too_long = fits + "r";
  EXPECT_EQ(motion_detector_create(0, too_long.c_str(), &config), nullptr);
  EXPECT_EQ(motion_detector_create(0, nullptr, &config), nullptr);
  EXPECT_EQ(motion_detector_create(0, fits.c_str(), nullptr), nullptr);

  create(config);
  EXPECT_EQ(detector_->set_root(detector_->state, too_long.c_str()), -1);
  feed(kDark);
  feed(kBright);
  EXPECT_EQ(snapshots().size(), 2u);  // still below the old root

  TempDir moved;
  EXPECT_EQ(detector_->set_root(detector_->state, moved.path().c_str()), 0);
  clock_.advance_seconds(1);
  feed(kDark);
  EXPECT_EQ(snapshots().size(), 2u) << "nothing more below the old root";
  EXPECT_EQ(folder_names(moved.path() + "/md/ch3").size(), 2u);
}

TEST_F(MotionDetection, ChannelsAreBuiltWithTheDetector) {
  EXPECT_EQ(default_pipeline_factories().motion_detector_create, &motion_detector_create);
}

}  // namespace

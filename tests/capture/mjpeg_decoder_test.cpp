// What cheap MJPEG cameras send besides good pictures: broken, cut short,
// empty samples and pictures of another size than the one connected. The
// decoder keeps its last good picture through the broken ones, follows the
// others, and writes nothing to standard error about any of them (a camera
// may send such samples many times a second).
#include "capture/mjpeg_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/snapshot_jpeg.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// A JPEG file of one flat grey level, written by libjpeg.
std::vector<uint8_t> flat_jpeg(int width, int height, uint8_t level) {
  std::vector<uint8_t> rgb(size_t(width) * height * 3, level);
  const fs::path path = fs::temp_directory_path() /
                        ("mjpeg_decoder_test_" + std::to_string(getpid()) + ".jpg");
  EXPECT_EQ(write_snapshot_jpeg(path.c_str(), rgb.data(), width, height), 0);
  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
  fs::remove(path);
  return bytes;
}

std::vector<uint8_t> picture_of(MjpegDecoder& decoder) {
  return {decoder.yuyv(), decoder.yuyv() + size_t(kWidth) * kHeight * 2};
}

// The luma of the picture's centre.
int centre_luma(MjpegDecoder& decoder) {
  return decoder.yuyv()[(size_t(kHeight / 2) * kWidth + kWidth / 2) * 2];
}

// Standard error of this process, caught in a file while one lives.
class StderrCatcher {
 public:
  StderrCatcher() {
    std::fflush(stderr);
    saved_ = dup(2);
    file_ = std::tmpfile();
    dup2(fileno(file_), 2);
  }
  ~StderrCatcher() { restore(); if (file_) std::fclose(file_); }
  std::string text() {
    restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text += char(c);
    return text;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  FILE* file_ = nullptr;
};

struct BrokenSample {
  const char* what;
  std::vector<uint8_t> bytes;
};

TEST(MjpegDecoder, BrokenSamplesKeepTheLastGoodPictureQuietly) {
  auto decoder = MjpegDecoder::create(kWidth, kHeight);
  ASSERT_TRUE(decoder);
  const std::vector<uint8_t> good = flat_jpeg(kWidth, kHeight, 200);
  ASSERT_TRUE(decoder->decode(good.data(), int(good.size())));
  const std::vector<uint8_t> kept = picture_of(*decoder);

  std::vector<uint8_t> noise(good.size());
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 131 + 7);
  std::vector<uint8_t> noisy_body = good;  // headers intact, scan overwritten
  for (size_t i = noisy_body.size() / 2; i + 2 < noisy_body.size(); ++i) noisy_body[i] = uint8_t(i * 31);
  // A header that claims an enormous picture, and nothing after it.
  std::vector<uint8_t> huge = flat_jpeg(16, 16, 90);
  for (size_t i = 0; i + 8 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = huge[i + 6] = huge[i + 7] = huge[i + 8] = 0xFF;
      huge.resize(i + 19);
      break;
    }
  const BrokenSample samples[] = {
      {"noise", noise},
      {"start marker only", {good.begin(), good.begin() + 2}},
      {"headers only", {good.begin(), good.begin() + 300}},
      {"cut in half", {good.begin(), good.begin() + good.size() / 2}},
      {"scan overwritten", noisy_body},
      {"enormous size claimed", huge},
  };
  StderrCatcher catcher;
  for (const BrokenSample& sample : samples) {
    decoder->decode(sample.bytes.data(), int(sample.bytes.size()));
    EXPECT_EQ(picture_of(*decoder), kept) << sample.what;
  }
  EXPECT_FALSE(decoder->decode(good.data(), 0));
  EXPECT_FALSE(decoder->decode(nullptr, 100));
  EXPECT_EQ(picture_of(*decoder), kept);
  EXPECT_EQ(catcher.text(), "");
}

// Many cameras begin with a few broken samples: until a good one comes,
// the picture is black, not the green of zero bytes.
TEST(MjpegDecoder, BlackUntilTheFirstSampleDecodes) {
  auto decoder = MjpegDecoder::create(kWidth, kHeight);
  ASSERT_TRUE(decoder);
  const std::vector<uint8_t> good = flat_jpeg(kWidth, kHeight, 200);
  const std::vector<uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
  EXPECT_FALSE(decoder->decode(cut.data(), int(cut.size())));
  const std::vector<uint8_t> picture = picture_of(*decoder);
  for (size_t i = 0; i < picture.size(); i += 2) {
    ASSERT_EQ(picture[i], 16) << i;
    ASSERT_EQ(picture[i + 1], 128) << i;
  }
}

TEST(MjpegDecoder, PicturesOfAnotherSizeAreScaledToTheConnectedOne) {
  auto decoder = MjpegDecoder::create(kWidth, kHeight);
  ASSERT_TRUE(decoder);
  const struct {
    int width, height;
    uint8_t level;
  } sizes[] = {{1280, 720, 60}, {160, 120, 220}, {kWidth, kHeight, 128}};
  for (const auto& size : sizes) {
    const std::vector<uint8_t> jpeg = flat_jpeg(size.width, size.height, size.level);
    EXPECT_TRUE(decoder->decode(jpeg.data(), int(jpeg.size()))) << size.width;
    // Full-range grey level to limited-range luma.
    EXPECT_NEAR(centre_luma(*decoder), 16 + size.level * 219 / 255, 3) << size.width;
  }
}

// Whole pictures in loose wrapping, as many cameras deliver them: no end
// marker, or the rest of the transfer buffer after it.
TEST(MjpegDecoder, WholePicturesInLooseWrappingDecode) {
  auto decoder = MjpegDecoder::create(kWidth, kHeight);
  ASSERT_TRUE(decoder);
  const std::vector<uint8_t> jpeg = flat_jpeg(kWidth, kHeight, 100);
  std::vector<uint8_t> no_end(jpeg.begin(), jpeg.end() - 2);
  std::vector<uint8_t> padded = jpeg;
  padded.resize(jpeg.size() + 4096, 0);
  uint8_t level = 100;
  for (const std::vector<uint8_t>* sample : {&no_end, &padded}) {
    const std::vector<uint8_t> other = flat_jpeg(kWidth, kHeight, level = uint8_t(level + 40));
    ASSERT_TRUE(decoder->decode(other.data(), int(other.size())));
    EXPECT_TRUE(decoder->decode(sample->data(), int(sample->size())));
    EXPECT_NEAR(centre_luma(*decoder), 16 + 100 * 219 / 255, 3);
  }
}

}  // namespace

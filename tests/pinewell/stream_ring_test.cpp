#include "libpinewell/stream_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace pinewell;

namespace {

using Bytes = std::vector<uint8_t>;

// A frame whose every byte derives from its sequence number, so a reader can
// tell a whole frame from a torn one.
Bytes numbered_frame(uint32_t sequence, int length) {
  Bytes frame(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) frame[size_t(i)] = uint8_t(sequence * 31 + uint32_t(i) * 7);
  if (length >= 4) std::memcpy(frame.data(), &sequence, 4);
  return frame;
}

bool is_whole_frame(const uint8_t* data, int length) {
  uint32_t sequence;
  std::memcpy(&sequence, data, 4);
  Bytes expected = numbered_frame(sequence, length);
  return std::memcmp(data, expected.data(), size_t(length)) == 0;
}

struct Read {
  int length;
  uint32_t tick;
  int type;
  Bytes data;
};

Read read_one(StreamRing& ring, int reader, int capacity = 0x20000) {
  Bytes buffer(0x20000);
  Read r{};
  r.length = ring.read(buffer.data(), capacity, reader, &r.tick, &r.type);
  r.data.assign(buffer.begin(), buffer.begin() + std::max(r.length, 0));
  return r;
}

TEST(StreamRingTest, SlotsPerFrameLength) {
  auto main_ring = StreamRing::create(kMainSlotSize, kRingSlotCount);
  ASSERT_TRUE(main_ring);
  const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {16384, 1}, {16385, 2}, {0x1ffff, 8}};
  for (auto [length, slots] : cases) EXPECT_EQ(main_ring->slots_needed(length), slots) << length;
  auto audio = StreamRing::create(kAudioSlotSize, kRingSlotCount);
  EXPECT_EQ(audio->slots_needed(0x1ffff), 205);
}

TEST(StreamRingTest, ReaderGetsWholeFramesInOrderWithTickAndType) {
  auto ring = StreamRing::create(kMainSlotSize, kRingSlotCount);
  const int lengths[] = {16384, 16385, 0x1ffff, 5};
  for (uint32_t i = 0; i < 4; ++i)
    ring->write(numbered_frame(i, lengths[i]).data(), lengths[i], 1001 + i, i == 3 ? 3 : 1);
  for (uint32_t i = 0; i < 4; ++i) {
    Read r = read_one(*ring, 2);
    ASSERT_EQ(r.length, lengths[i]);
    EXPECT_EQ(r.data, numbered_frame(i, lengths[i]));
    EXPECT_EQ(r.tick, 1001 + i);
    EXPECT_EQ(r.type, i == 3 ? 3 : 1);
  }
  EXPECT_EQ(read_one(*ring, 2).length, 0);
  // Another reader has its own cursor and still sees the first frame.
  EXPECT_EQ(read_one(*ring, 0).length, 16384);
}

TEST(StreamRingTest, EmptyFrameAndResetReaderGiveNothing) {
  auto ring = StreamRing::create(kSubSlotSize, kRingSlotCount);
  ring->write(nullptr, 0, 7, 1);
  EXPECT_EQ(read_one(*ring, 1).length, 0);  // the empty frame
  ring->write(numbered_frame(1, 100).data(), 100, 8, 3);
  ring->reset_reader(1);
  EXPECT_EQ(read_one(*ring, 1).length, 0);
  ring->write(numbered_frame(2, 200).data(), 200, 9, 1);
  Read r = read_one(*ring, 1);
  EXPECT_EQ(r.length, 200);
  EXPECT_EQ(r.data, numbered_frame(2, 200));
}

TEST(StreamRingTest, ReaderIndexOutsideTheTableReadsNothing) {
  auto ring = StreamRing::create(kAudioSlotSize, kRingSlotCount);
  ring->write(numbered_frame(0, 400).data(), 400, 1, 10);
  EXPECT_EQ(read_one(*ring, kRingReaderCount).length, 0);
  EXPECT_EQ(read_one(*ring, -1).length, 0);
  EXPECT_EQ(read_one(*ring, kRingReaderCount - 1).length, 400);
}

TEST(StreamRingTest, MultiSlotFrameAcrossTheWrapStaysIntact) {
  auto ring = StreamRing::create(kMainSlotSize, kRingSlotCount);
  for (uint32_t i = 0; i < 197; ++i) ring->write(numbered_frame(i, 100).data(), 100, i, 1);
  ring->reset_reader(0);
  ring->write(numbered_frame(500, 0x1ffff).data(), 0x1ffff, 500, 3);  // slots 197..4
  Read r = read_one(*ring, 0);
  ASSERT_EQ(r.length, 0x1ffff);
  EXPECT_EQ(r.data, numbered_frame(500, 0x1ffff));
}

TEST(StreamRingTest, FrameLongerThanTheRingIsDroppedNotWrittenOverItself) {
  auto ring = StreamRing::create(kAudioSlotSize, kRingSlotCount);
  ring->write(numbered_frame(1, 640).data(), 640, 1, 10);
  Bytes huge = numbered_frame(2, 0x1ffff);
  EXPECT_FALSE(ring->write(huge.data(), 0x1ffff, 2, 10));  // 205 slots of 200
  EXPECT_EQ(read_one(*ring, 0).length, 640);
  EXPECT_EQ(read_one(*ring, 0).length, 0);
  EXPECT_TRUE(ring->write(huge.data(), 200 * 640, 3, 10));  // exactly the ring
  Read whole = read_one(*ring, 0);
  ASSERT_EQ(whole.length, 200 * 640);
  EXPECT_TRUE(std::equal(whole.data.begin(), whole.data.end(), huge.begin()));
}

TEST(StreamRingTest, FrameLargerThanTheReadersRoomIsSkipped) {
  auto ring = StreamRing::create(kMainSlotSize, kRingSlotCount);
  ring->write(numbered_frame(1, 5000).data(), 5000, 1, 3);
  ring->write(numbered_frame(2, 300).data(), 300, 2, 1);
  Read r = read_one(*ring, 0, 4096);
  EXPECT_EQ(r.length, 300);
  EXPECT_EQ(r.data, numbered_frame(2, 300));
}

TEST(StreamRingTest, LappedReaderMovesToTheNewestFrame) {
  auto ring = StreamRing::create(kSubSlotSize, kRingSlotCount);
  ring->write(numbered_frame(0, 100).data(), 100, 0, 1);
  // 250 more frames: reader 3 (still at the first) is lapped.
  for (uint32_t i = 1; i <= 250; ++i) ring->write(numbered_frame(i, 9000).data(), 9000, i, 1);
  Read r = read_one(*ring, 3);
  ASSERT_EQ(r.length, 9000);
  EXPECT_EQ(r.data, numbered_frame(250, 9000));
  EXPECT_EQ(read_one(*ring, 3).length, 0);
}

TEST(StreamRingTest, LappedReaderGoesOnFromTheNewestKeyFrameHeld) {
  auto ring = StreamRing::create(kSubSlotSize, kRingSlotCount);
  ring->write(numbered_frame(0, 100).data(), 100, 0, 3);
  // A key frame every tenth: 243 is the newest one when reader 3 reads.
  auto type_of = [](uint32_t i) { return i % 10 == 3 ? 3 : 1; };
  for (uint32_t i = 1; i <= 250; ++i) ring->write(numbered_frame(i, 9000).data(), 9000, i, type_of(i));
  for (uint32_t expected = 243; expected <= 250; ++expected) {
    Read r = read_one(*ring, 3);
    ASSERT_EQ(r.length, 9000) << expected;
    EXPECT_EQ(r.data, numbered_frame(expected, 9000));
    EXPECT_EQ(r.type, type_of(expected));
  }
  EXPECT_EQ(read_one(*ring, 3).length, 0);
}

// One writer at full speed, five readers that never wait: every frame a
// reader gets is whole and frames come in increasing order.
TEST(StreamRingTest, ConcurrentReadersNeverSeeTornFrames) {
  auto ring = StreamRing::create(kAudioSlotSize, kRingSlotCount);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint32_t i = 0; i < 20000; ++i) {
      int length = 4 + int(i * 37 % 3000);
      ring->write(numbered_frame(i, length).data(), length, i, 10);
    }
    done = true;
  });
  std::vector<std::thread> readers;
  std::atomic<int> torn{0}, out_of_order{0}, frames{0};
  for (int reader = 0; reader < 5; ++reader) {
    readers.emplace_back([&, reader] {
      Bytes buffer(0x20000);
      int64_t last = -1;
      while (!done) {
        uint32_t tick;
        int type;
        int length = ring->read(buffer.data(), int(buffer.size()), reader, &tick, &type);
        if (length == 0) continue;
        ++frames;
        if (!is_whole_frame(buffer.data(), length) || type != 10) ++torn;
        uint32_t sequence;
        std::memcpy(&sequence, buffer.data(), 4);
        if (int64_t(sequence) <= last || sequence != tick) ++out_of_order;
        last = sequence;
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(out_of_order, 0);
  EXPECT_GT(frames, 0);
}

}  // namespace

namespace {

bool signalled(int fd) { return pinewell::socket_wait_readable(fd, 0) == 1; }

}  // namespace

// A watching reader's waker is signalled by every write until it drains
// it; a reader that does not watch (or stopped) is not; the waker is kept
// for the next holder of the reader index, and indexes outside the table
// have none.
TEST(StreamRingTest, WritesSignalTheWakersOfWatchingReadersOnly) {
  auto ring = StreamRing::create(kAudioSlotSize, kRingSlotCount);
  ASSERT_TRUE(ring);
  const Bytes frame = numbered_frame(1, 400);
  const int fd = ring->watch(2);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(signalled(fd)) << "nothing written yet";
  ring->write(frame.data(), 400, 1, 10);
  EXPECT_TRUE(signalled(fd));
  for (int i = 0; i < 1000; ++i) ring->write(frame.data(), 400, 1, 10);  // never blocks
  ring->drain_wake(2);
  EXPECT_FALSE(signalled(fd)) << "drained";
  EXPECT_EQ(ring->watch(3) != fd, true) << "each reader its own waker";
  ring->unwatch(2);
  ring->write(frame.data(), 400, 1, 10);
  EXPECT_FALSE(signalled(fd)) << "no longer watching";
  EXPECT_EQ(ring->watch(2), fd) << "the waker stays with the reader index";
  EXPECT_EQ(ring->watch(-1), -1);
  EXPECT_EQ(ring->watch(kRingReaderCount), -1);
}

// A reader waiting on its waker from another thread wakes for a frame
// written after it started to wait, and finds the frame.
TEST(StreamRingTest, WaitingReaderWakesForTheNextFrame) {
  auto ring = StreamRing::create(kMainSlotSize, kRingSlotCount);
  const int fd = ring->watch(0);
  ASSERT_GE(fd, 0);
  std::atomic<int> got{0};
  std::thread reader([&] {
    int spare = -1;
    // Long enough never to time out on a loaded machine.
    pinewell::socket_wait_readable_or_woken(spare, &fd, 1, 60000);
    ring->drain_wake(0);
    got = read_one(*ring, 0).length;
  });
  ring->write(numbered_frame(7, 1000).data(), 1000, 1, 1);
  reader.join();
  EXPECT_EQ(got.load(), 1000);
}

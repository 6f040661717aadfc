/*
 * Tests the NV frame layer: nv_check and the fixed-length table that classify a received frame,
 * nv_fill and media_frame_fill that build outgoing frames in an NvBuffer, and nv_read and
 * nv_send_all over a local socket pair. Frames come from the nv_peer helpers, so the bytes match
 * what a viewer sends: a 12-byte header whose third byte is the code and whose bytes 4..7 hold the
 * little-endian payload length, then the payload.
 */
#include "libpinewell/nv_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "libpinewell/nv_io.h"
#include "tests/pinewell/nv_peer.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

// One nv_check case holds the frame's code, the length written into its header, the byte count
// handed to nv_check, and the code or fault value expected back.
struct CheckCase {
  int code;
  uint32_t stated;
  long total;
  int expected;
};

TEST(NvFrameTest, CheckTellsCodeOrFault) {
  const CheckCase cases[] = {
      {65, 104, 116, 65},                       // login, fixed 104
      {65, 100, 112, kNvWrongFixedLength},      // login with another length
      {66, 74, 86, 66},                         // reply codes are fixed too
      {67, 2, 14, 67},                          // smallest valid frame
      {67, 3, 15, kNvWrongFixedLength},
      {81, 4, 16, 81},
      {81, 4, 17, kNvLengthMismatch},           // one byte too many arrived
      {82, 8, 20, 82},                          // variable codes take any length
      {90, 2, 14, 90},                          // unknown code: checked, not refused
      {90, 1, 13, kNvTooShort},                 // payload under 2 bytes
      {83, 0, 12, kNvTooShort},
      {70, 0xFFFFFFFF, 40, kNvLengthMismatch},  // absurd length never wraps
  };
  for (const CheckCase& c : cases) {
    // The payload is sized as total minus the 12-byte header, clamped at 0, while stated goes into
    // the header, so the two can disagree; e.g. {81, 4, 17} builds a 5-byte payload under a stated
    // length of 4.
    Bytes frame = nv_bytes(c.code, Bytes(size_t(std::max<long>(0, c.total - 12))), c.stated);
    EXPECT_EQ(nv_check(frame.data(), c.total), c.expected) << "code " << c.code << " total "
                                                           << c.total;
  }
}

TEST(NvFrameTest, LengthTableCoversRequestsAndReplies) {
  const std::pair<int, int> fixed[] = {{65, 104}, {66, 74}, {67, 2}, {69, 4}, {71, 44},
                                       {73, 12},  {74, 40}, {76, 8}, {77, 8}, {78, 8},
                                       {79, 8},   {81, 4}};
  // Codes outside the table, including 0 and 255, must give -1, the same value as codes such as 82
  // that take any length.
  for (auto [code, length] : fixed) EXPECT_EQ(nv_fixed_length(code), length) << code;
  for (int code : {68, 70, 72, 75, 80, 82, 83, 84, 85, 0, 255})
    EXPECT_EQ(nv_fixed_length(code), -1) << code;
}

TEST(NvFrameTest, FillWritesHeaderAndFixedLength) {
  NvBuffer frame = nv_buffer_new();
  // The 999 asked for is ignored for a fixed-length code: code 66's length of 74 plus the 12
  // header bytes gives the 86 returned.
  EXPECT_EQ(nv_fill(frame.get(), NvCode::kLoginReply, 999), 86);  // fixed length wins
  EXPECT_EQ(Bytes(frame.get(), frame.get() + 12),
            (Bytes{'N', 'V', 66, 0, 74, 0, 0, 0, 0, 0, 0, 0}));
  // A variable code takes the given length: 8 + 320 = 328 payload bytes plus 12 header bytes makes
  // 340, and nv_check then returns the code, 85.
  EXPECT_EQ(nv_fill(frame.get(), NvCode::kItemsReply, 8 + 320), 340);
  EXPECT_EQ(nv_payload_length(frame.get()), 328u);
  EXPECT_EQ(nv_check(frame.get(), 340), 85);
}

TEST(NvFrameTest, MediaFrameWrapsBytesAlreadyInPlace) {
  NvBuffer frame = nv_buffer_new();
  media_frame_data(frame.get())[0] = 0x42;
  // The media header is written in front of data already placed through media_frame_data, so the
  // 0x42 written first lands right after it; with kMediaFrameRoom bytes the frame fills the whole
  // buffer.
  int total = media_frame_fill(frame.get(), 0x01020304, kMediaKindAudio, 10, kMediaFrameRoom);
  EXPECT_EQ(total, kNvBufferSize);
  EXPECT_EQ(nv_check(frame.get(), total), 70);
  // Payload bytes 0..3 hold the 32-bit value little-endian, then the kind byte (1 for
  // kMediaKindAudio here), then 10, then the data.
  EXPECT_EQ(Bytes(frame.get() + 12, frame.get() + 19), (Bytes{4, 3, 2, 1, 1, 10, 0x42}));
}

class NvReadTest : public ::testing::Test {
 protected:
  // socket_pair returns {device end, viewer end}; nv_read always reads the device end while the
  // tests write as the viewer.
  void SetUp() override { std::tie(device_, viewer_) = socket_pair(); }
  void TearDown() override {
    close(device_);
    // Tests that close the viewer early set it to -1 so that it is not closed twice.
    if (viewer_ >= 0) close(viewer_);
  }
  int read(int payload_timeout_ms = 200) {
    // Every read goes into the same buffer, so each frame overwrites the one before.
    return nv_read(device_, buffer_.get(), 30, payload_timeout_ms);
  }
  int device_ = -1, viewer_ = -1;
  NvBuffer buffer_ = nv_buffer_new();
};

TEST_F(NvReadTest, ReadsWholeFrames) {
  Bytes payload(12);
  payload[0] = 7;
  send_frame(viewer_, 73, payload);
  // 0x20000 is the largest payload nv_read accepts; a stated 0x20001 gives kNvReadTooLong in the
  // next test.
  send_frame(viewer_, 90, Bytes(0x20000, 0xAB));  // the largest payload
  ASSERT_EQ(read(), kNvReadOk);
  EXPECT_EQ(nv_code(buffer_.get()), 73);
  EXPECT_EQ(nv_payload(buffer_.get())[0], 7);
  ASSERT_EQ(read(), kNvReadOk);
  EXPECT_EQ(nv_payload_length(buffer_.get()), 0x20000u);
  EXPECT_EQ(nv_payload(buffer_.get())[0x1FFFF], 0xAB);
}

TEST_F(NvReadTest, RefusesMalformedFrames) {
  struct Case {
    Bytes bytes;
    int expected;
  };
  const Case cases[] = {
      {nv_bytes(81, Bytes(4)), kNvReadOk},
      {Bytes{'X', 'V', 81, 0, 4, 0, 0, 0, 0, 0, 0, 0}, kNvReadBadMagic},
      {nv_bytes(82, Bytes(), 0x20001), kNvReadTooLong},
      {nv_bytes(82, Bytes(1)), kNvReadBadFrame},            // 1-byte payload
      {nv_bytes(65, Bytes(100)), kNvReadBadFrame},          // wrong fixed length
      {nv_bytes(82, Bytes(10), 64), kNvReadNoPayload},      // payload never completes
  };
  for (const Case& c : cases) {
    // Each case gets its own pair, so the leftover bytes of a refused frame cannot reach the next
    // case.
    auto [device, viewer] = socket_pair();
    send_bytes(viewer, c.bytes);
    EXPECT_EQ(nv_read(device, buffer_.get(), 30, 200), c.expected) << "code " << int(c.bytes[2]);
    close(device);
    close(viewer);
  }
}

TEST_F(NvReadTest, NoHeaderInTimeIsNotAnError) {
  // With nothing sent, the wait for a header runs out and reports kNvReadNoHeader; once the viewer
  // closes, the read sees the end of the stream and reports kNvReadFailed.
  EXPECT_EQ(read(), kNvReadNoHeader);
  close(viewer_);
  viewer_ = -1;
  EXPECT_EQ(read(), kNvReadFailed);
}

TEST_F(NvReadTest, HeaderSplitAcrossThePollIsFinished) {
  Bytes frame = nv_bytes(81, {1, 0, 0, 0});
  // Five header bytes go now and the other seven plus the payload 120 ms later, so the header
  // arrives in two pieces; read(2000) leaves room for the delay.
  send_bytes(viewer_, Bytes(frame.begin(), frame.begin() + 5));
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    send_bytes(viewer_, Bytes(frame.begin() + 5, frame.end()));
  });
  EXPECT_EQ(read(2000), kNvReadOk);
  late.join();
  EXPECT_EQ(nv_code(buffer_.get()), 81);
  EXPECT_EQ(nv_payload(buffer_.get())[0], 1);
}

TEST_F(NvReadTest, SendAllDeliversLargeFramesAndFailsOnClosedPeer) {
  NvBuffer out = nv_buffer_new();
  int total = nv_fill(out.get(), NvCode::kMediaFrame, 0x20000);
  out[12 + 0x1FFFF] = 0x5A;
  // The send runs on its own thread because the socket buffer cannot hold the whole frame, so
  // nv_send_all blocks until read_frame drains it.
  std::thread sender([&] { EXPECT_EQ(nv_send_all(device_, out.get(), total), total); });
  auto frame = read_frame(viewer_);
  sender.join();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload.size(), 0x20000u);
  EXPECT_EQ(frame->payload.back(), 0x5A);
  close(viewer_);
  viewer_ = -1;
  // No SIGPIPE: the send fails and the process goes on.
  EXPECT_LT(nv_send_all(device_, out.get(), total), 0);
}

}  // namespace

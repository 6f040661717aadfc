/*
 * Tests the device's request handlers. It builds a CommandServer whose channel 3 is backed by a
 * fake channel, and logged-in Connections over socket pairs. request sends a frame from the
 * viewer's end, nv_read puts it into the connection's receive buffer, and nv_dispatch runs the
 * handler, whose result says whether to go on or close now. Replies are read back on the viewer's
 * end, and the fake records each callback as a text line so tests can count calls. Covers playing,
 * calendars, history, snapshots, keep-alive, reading and setting items, what each login type may
 * do, and wiping secrets from buffers and logs.
 */
#include "libpinewell/command_handlers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "libpinewell/nv_io.h"
#include "libpinewell/rendezvous_state.h"
#include "libpinewell/server_log.h"
#include "tests/pinewell/fake_channel.h"
#include "tests/pinewell/nv_peer.h"

using namespace pinewell;
using namespace pinewell_test;

namespace {

// Every ring, channel copy and connection in these tests uses this channel.
constexpr int kChannel = 3;

// A play payload is one video selector byte and one audio byte.
Bytes play(int video, int audio) { return Bytes{uint8_t(video), uint8_t(audio)}; }

// A control payload is a sub-command byte, a value byte, two zero bytes, then a u32 argument: 8
// bytes in all.
Bytes control(int sub, int value = 0, uint32_t argument = 0) {
  Bytes b{uint8_t(sub), uint8_t(value), 0, 0};
  put_u32(b, argument);
  return b;
}

// A history open payload is ten u32 values: 1, 0, the force flag, two echo values that the reply
// copies back at offsets 4 and 8, then 2024, 5, 17 and two millisecond values. The fake's
// playback_open line shows these last five passed through.
Bytes history_open(uint32_t force = 0, uint32_t echo1 = 11, uint32_t echo2 = 22) {
  Bytes b;
  for (uint32_t v : {1u, 0u, force, echo1, echo2, 2024u, 5u, 17u, 3600000u, 7200000u}) put_u32(b, v);
  return b;
}

Bytes two_u32(uint32_t a, uint32_t b) {
  Bytes out;
  put_u32(out, a);
  put_u32(out, b);
  return out;
}

// A get-items payload is an echo u32, a key count byte, three pad bytes, then a 64-byte field per
// key.
Bytes get_items(uint32_t echo, const std::vector<std::string>& keys) {
  Bytes b;
  put_u32(b, echo);
  b.push_back(uint8_t(keys.size()));
  b.insert(b.end(), 3, 0);
  for (const std::string& k : keys) put_text(b, k, 64);
  return b;
}

// A set-items payload is a count byte, then a 64-byte key field and a 256-byte value field for
// each item.
Bytes set_items(const std::vector<std::pair<std::string, std::string>>& items) {
  Bytes b{uint8_t(items.size())};
  for (const auto& [k, v] : items) {
    put_text(b, k, 64);
    put_text(b, v, 256);
  }
  return b;
}

// Reads a fixed-width field and cuts it at the first zero byte, or keeps the whole field if it has
// none.
std::string text_at(const Bytes& b, size_t offset, size_t field) {
  std::string s(reinterpret_cast<const char*>(b.data() + offset), field);
  return s.substr(0, s.find('\0'));
}

class CommandHandlersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log sink goes in first so lines logged by handlers are caught.
    set_server_log_sink([this](std::string_view line) {
      std::lock_guard<std::mutex> guard(log_lock_);
      logs_.emplace_back(line);
    });
    server_ = std::make_shared<CommandServer>();
    // The channel's rings must exist before ChannelCopy wraps the fake's record with them.
    ASSERT_TRUE(server_->rings[kChannel].make());
    copy_ = std::make_shared<ChannelCopy>(fake_.record(), &server_->rings[kChannel]);
    server_->channels[kChannel] = copy_;
    // connection_ is client 0 with a local password login, and viewer_ is its far end.
    connection_ = connect(0, kLoginLocalPassword, &viewer_);
  }

  void TearDown() override {
    // The fixture owns every socket end and closes them here.
    for (int fd : sockets_) close(fd);
    set_server_log_sink(nullptr);
  }

  // A logged-in connection on kChannel with the given client id; `viewer`
  // receives the viewer's end of its socket.
  std::unique_ptr<Connection> connect(int client, int login_type, int* viewer) {
    auto [device_end, viewer_end] = socket_pair();
    sockets_.push_back(device_end);
    sockets_.push_back(viewer_end);
    auto c = std::make_unique<Connection>();
    c->server = server_;
    c->socket = device_end;
    c->channel = kChannel;
    c->client_id = client;
    c->logged_in = true;
    c->login_type = login_type;
    c->copy = server_->attach(kChannel);
    // The kick flag points into the server's per-channel, per-client array, so a forced history
    // open by another connection can set it.
    c->kick_flag = &server_->kick[kChannel][client];
    // Marks the slot taken, as a real login would.
    server_->slot_in_use[kChannel][client] = 1;
    *viewer = viewer_end;
    return c;
  }

  // The viewer sends the request; the device reads it and runs its handler.
  int request(Connection& c, int viewer, int code, const Bytes& payload) {
    send_frame(viewer, code, payload);
    // The frame must be in the receive buffer before nv_dispatch parses it.
    EXPECT_EQ(nv_read(c.socket, c.receive.get(), 1000), kNvReadOk);
    return nv_dispatch(c);
  }
  int request(int code, const Bytes& payload) { return request(*connection_, viewer_, code, payload); }

  ReceivedFrame reply(int code) {
    auto frame = read_frame(viewer_, 2000);
    EXPECT_TRUE(frame);
    // An empty frame lets the test go on and fail on its own expectations.
    if (!frame) return {};
    EXPECT_EQ(frame->code, code);
    return *frame;
  }
  // True if nothing arrives on viewer_ within 50 ms.
  bool no_reply() { return silent_for(viewer_, 50); }

  bool logged(const std::string& line) {
    std::lock_guard<std::mutex> guard(log_lock_);
    for (const std::string& l : logs_)
      if (l == line) return true;
    return false;
  }
  std::string all_logs() {
    std::lock_guard<std::mutex> guard(log_lock_);
    std::string all;
    for (const std::string& l : logs_) all += l;
    return all;
  }

  FakeChannel fake_{kChannel};
  std::shared_ptr<CommandServer> server_;
  std::shared_ptr<ChannelCopy> copy_;
  std::unique_ptr<Connection> connection_;
  int viewer_ = -1;
  std::vector<int> sockets_;
  std::mutex log_lock_;
  std::vector<std::string> logs_;
};

TEST_F(CommandHandlersTest, PlaySelectsStreamsAndAsksForOneKeyFrame) {
  StreamRing& main = *server_->rings[kChannel].main;
  uint8_t old_frame[100] = {1};
  main.write(old_frame, 100, 1, 1);

  // Playing the same selection twice asks the fake for a key frame only once.
  EXPECT_EQ(request(67, play(1, 0)), kHandlerGoOn);
  EXPECT_EQ(request(67, play(1, 0)), kHandlerGoOn);
  EXPECT_EQ(fake_.count("request_key_frame 0"), 1);
  EXPECT_TRUE(logged("PLAY/STOPPLAY,1,0\n"));
  EXPECT_EQ(connection_->video_select, 1);
  // The reader starts at the next frame pushed.
  uint8_t buffer[200];
  uint32_t tick;
  int type;
  // A reader placed by play does not see the frame written before it: the read returns 0, and the
  // 50-byte frame written afterwards is read.
  EXPECT_EQ(main.read(buffer, sizeof buffer, 0, &tick, &type), 0);
  main.write(old_frame, 50, 2, 3);
  EXPECT_EQ(main.read(buffer, sizeof buffer, 0, &tick, &type), 50);

  EXPECT_EQ(request(67, play(2, 1)), kHandlerGoOn);
  // Video selector 1 led to request_key_frame 0, and selector 2 leads to request_key_frame 1.
  EXPECT_EQ(fake_.count("request_key_frame 1"), 1);
  EXPECT_EQ(connection_->video_select, 2);
  EXPECT_EQ(connection_->audio_select, 1);
  // Play sends no reply.
  EXPECT_TRUE(no_reply());
}

TEST_F(CommandHandlersTest, PlayClosesHistoryUnlessItSwitchesEverythingOff) {
  ASSERT_EQ(request(74, history_open()), kHandlerGoOn);
  reply(72);
  ASSERT_TRUE(connection_->history);
  // Play with 0,0 logs "close av" and keeps the history. Play with 0,1 closes the history, its
  // playback and the copy's history handle.
  EXPECT_EQ(request(67, play(0, 0)), kHandlerGoOn);
  EXPECT_TRUE(logged("CMD:close av\n"));
  EXPECT_TRUE(connection_->history);
  EXPECT_EQ(request(67, play(0, 1)), kHandlerGoOn);
  EXPECT_FALSE(connection_->history);
  EXPECT_TRUE(fake_.playbacks()[0]->closed);
  EXPECT_EQ(copy_->history_handle, nullptr);
}

TEST_F(CommandHandlersTest, CalendarRepliesWithTheLowByteOfEachDay) {
  // Odd days get 0x101 and even days 0. The reply carries only the low byte, so day 0 shows 0 and
  // day 1 shows 1.
  for (int d = 0; d < 31; ++d) fake_.record_days[d] = d % 2 ? 0x101 : 0;
  fake_.snapshot_days[30] = 1;
  Bytes ask;
  for (uint32_t v : {2024u, 2u, 0u}) put_u32(ask, v);
  ASSERT_EQ(request(73, ask), kHandlerGoOn);
  ReceivedFrame r = reply(71);
  // The reply is 44 bytes: the three request values echoed, then day bytes from offset 12, with
  // offset 43 left 0.
  ASSERT_EQ(r.payload.size(), 44u);
  EXPECT_EQ(u32_at(r.payload, 0), 2024u);
  EXPECT_EQ(u32_at(r.payload, 4), 2u);
  EXPECT_EQ(u32_at(r.payload, 8), 0u);
  EXPECT_EQ(r.payload[12], 0);
  EXPECT_EQ(r.payload[13], 1);
  EXPECT_EQ(r.payload[43], 0);
  EXPECT_EQ(fake_.count("record_calendar 2024 2"), 1);

  Bytes snapshots;
  for (uint32_t v : {2024u, 3u, 7u}) put_u32(snapshots, v);
  // A third value of 7, where the first request had 0, got the snapshot calendar instead of the
  // recording calendar.
  ASSERT_EQ(request(73, snapshots), kHandlerGoOn);
  r = reply(71);
  EXPECT_EQ(u32_at(r.payload, 8), 7u);
  EXPECT_EQ(r.payload[12 + 30], 1);
  EXPECT_EQ(fake_.count("snapshot_calendar 2024 3"), 1);
}

TEST_F(CommandHandlersTest, HistoryOpenRepliesWithAtMost1024Spans) {
  // The fake offers 1500 spans but the reply carries 1024: 16 header bytes plus 8 per span gives
  // 8208.
  fake_.span_count = 1500;
  ASSERT_EQ(request(74, history_open()), kHandlerGoOn);
  ReceivedFrame r = reply(72);
  ASSERT_EQ(r.payload.size(), 16u + 8 * 1024);
  EXPECT_EQ(u32_at(r.payload, 0), 0u);
  EXPECT_EQ(u32_at(r.payload, 4), 11u);
  EXPECT_EQ(u32_at(r.payload, 8), 22u);
  EXPECT_EQ(u32_at(r.payload, 12), 1024u);
  EXPECT_EQ(u32_at(r.payload, 16 + 8 * 1023), 1023000u);
  EXPECT_EQ(u32_at(r.payload, 20 + 8 * 1023), 1023500u);
  EXPECT_EQ(fake_.count("playback_open 2024 5 17 3600000 7200000 0 1"), 1);
  EXPECT_EQ(copy_->history_handle, connection_->history);
  // The connection that opened the history, client 0, is recorded as its owner.
  EXPECT_EQ(copy_->history_owner, 0);
  // Opening does not start playing; control 20 does.
  EXPECT_FALSE(connection_->history_playing);
}

TEST_F(CommandHandlersTest, HistoryWithoutSpansIsClosedAgain) {
  fake_.span_count = 0;
  ASSERT_EQ(request(74, history_open()), kHandlerGoOn);
  ReceivedFrame r = reply(72);
  // With no spans, the reply is 16 bytes with a span count of 0, and the playback is closed again.
  EXPECT_EQ(r.payload.size(), 16u);
  EXPECT_EQ(u32_at(r.payload, 0), 0u);
  EXPECT_EQ(u32_at(r.payload, 12), 0u);
  EXPECT_FALSE(connection_->history);
  EXPECT_TRUE(fake_.playbacks()[0]->closed);
  EXPECT_EQ(copy_->history_handle, nullptr);
}

TEST_F(CommandHandlersTest, HistoryOpenFailuresGiveResultsOneToThree) {
  for (uintptr_t failure : {0u, 1u, 2u}) {
    // Failures 1 to 3 make the fake's open fail, and the reply's first word carries the same
    // number.
    fake_.playback_failure = failure + 1;
    ASSERT_EQ(request(74, history_open()), kHandlerGoOn);
    ReceivedFrame r = reply(72);
    EXPECT_EQ(r.payload.size(), 16u);
    EXPECT_EQ(u32_at(r.payload, 0), failure + 1);
    EXPECT_EQ(u32_at(r.payload, 12), 0u);
  }
  EXPECT_FALSE(connection_->history);
}

TEST_F(CommandHandlersTest, RecordingsAndSnapshotsNeedAPasswordLogin) {
  int viewer;
  auto remote = connect(1, kLoginRemoteNoPassword, &viewer);
  fake_.snapshot_total = 3;
  // A remote login without password gets close-now for history open and snapshot list, with no
  // reply and no call to the fake.
  EXPECT_EQ(request(*remote, viewer, 74, history_open()), kHandlerCloseNow);
  EXPECT_EQ(request(*remote, viewer, 76, two_u32(1, 2)), kHandlerCloseNow);
  EXPECT_TRUE(silent_for(viewer, 50));
  EXPECT_EQ(fake_.count("playback_open"), 0);
  EXPECT_EQ(fake_.count("snapshot_list_open"), 0);
  auto with_password = connect(2, kLoginRemotePassword, &viewer);
  // A remote password login may open the snapshot list.
  EXPECT_EQ(request(*with_password, viewer, 76, two_u32(1, 2)), kHandlerGoOn);
  EXPECT_TRUE(read_frame(viewer));
}

TEST_F(CommandHandlersTest, ForcedHistoryOpenEvictsTheOwner) {
  int owner_viewer;
  auto owner = connect(1, kLoginLocalPassword, &owner_viewer);
  // Client 1 opens the history first and becomes its owner.
  ASSERT_EQ(request(*owner, owner_viewer, 74, history_open()), kHandlerGoOn);
  ASSERT_TRUE(read_frame(owner_viewer));
  ASSERT_EQ(copy_->history_owner, 1);
  // The owner's connection notices its kick flag and leaves its slot.
  std::thread owner_thread([&] {
    while (owner->kick_flag->load() == 0) std::this_thread::yield();
    history_close(*owner);
    std::lock_guard<std::mutex> guard(server_->lock);
    server_->slot_in_use[kChannel][1] = 0;
  });
  // The forced open by client 0 sets client 1's kick flag. Afterwards the flag reads 0 again,
  // client 0 owns the history and a second playback_open has been made.
  ASSERT_EQ(request(74, history_open(1)), kHandlerGoOn);
  owner_thread.join();
  ReceivedFrame r = reply(72);
  EXPECT_EQ(u32_at(r.payload, 0), 0u);
  EXPECT_EQ(copy_->history_owner, 0);
  EXPECT_EQ(server_->kick[kChannel][1].load(), 0);
  EXPECT_EQ(fake_.count("playback_open"), 2);
}

TEST_F(CommandHandlersTest, ControlDrivesDeviceAndHistory) {
  // Sub-command 19 goes to device_control together with its value.
  EXPECT_EQ(request(77, control(19, 255)), kHandlerGoOn);
  EXPECT_EQ(fake_.count("device_control 19 255"), 1);
  // Without a history handle 20..25 do nothing; 28 and up never do.
  for (int sub : {20, 21, 22, 23, 24, 25, 28, 200}) EXPECT_EQ(request(77, control(sub)), 0);
  // No playback callback of any kind was made.
  EXPECT_EQ(fake_.count("playback_"), 0);

  ASSERT_EQ(request(74, history_open()), kHandlerGoOn);
  reply(72);
  FakePlayback* playback = fake_.playbacks()[0];
  // Sub-command 20 seeks to the argument in milliseconds and starts playing without setting a
  // base. 21 pauses, 22 resumes, 23 and 24 set audio and stream from the argument, and 25 closes
  // the history.
  EXPECT_EQ(request(77, control(20, 0, 5000)), kHandlerGoOn);
  EXPECT_EQ(playback->seek_ms, 5000u);
  EXPECT_TRUE(connection_->history_playing);
  EXPECT_FALSE(connection_->history_base_set);
  EXPECT_EQ(request(77, control(21)), kHandlerGoOn);
  EXPECT_FALSE(connection_->history_playing);
  EXPECT_EQ(request(77, control(22)), kHandlerGoOn);
  EXPECT_TRUE(connection_->history_playing);
  EXPECT_EQ(request(77, control(23, 0, 0)), kHandlerGoOn);
  EXPECT_EQ(playback->audio, 0);
  EXPECT_EQ(request(77, control(24, 0, 1)), kHandlerGoOn);
  EXPECT_EQ(playback->stream, 1);
  EXPECT_EQ(request(77, control(25)), kHandlerGoOn);
  EXPECT_TRUE(playback->closed);
  EXPECT_TRUE(logged("CMD:close history,cc=0\n"));
  EXPECT_TRUE(logged("CMD:ed handle is closed,cc=0\n"));
  EXPECT_TRUE(no_reply());

  // Sub-command 27 ends the connection.
  EXPECT_EQ(request(77, control(27)), kHandlerCloseNow);
  EXPECT_TRUE(logged(
      "receive close message--------------------------------------------------------\n"));
}

TEST_F(CommandHandlersTest, SnapshotListTimesAndChunkedPictures) {
  // Without an open snapshot list, 78 and 79 are ignored, and 76 on a channel with no snapshots
  // sends nothing.
  EXPECT_EQ(request(78, two_u32(0, 5)), kHandlerGoOn);  // no list: silence
  EXPECT_EQ(request(79, two_u32(0, 0)), kHandlerGoOn);
  EXPECT_EQ(request(76, two_u32(100, 200)), kHandlerGoOn);  // the channel has none
  EXPECT_TRUE(no_reply());

  fake_.snapshot_total = 2000;
  ASSERT_EQ(request(76, two_u32(100, 200)), kHandlerGoOn);
  // The 69 reply carries the channel's snapshot total.
  EXPECT_EQ(u32_at(reply(69).payload, 0), 2000u);

  // Asking for 0xFFFFFFFF times from index 10 gets 1024 at most: 4 bytes of count plus 4 per time.
  ASSERT_EQ(request(78, two_u32(10, 0xFFFFFFFF)), kHandlerGoOn);
  ReceivedFrame times = reply(68);
  ASSERT_EQ(u32_at(times.payload, 0), 1024u);
  EXPECT_EQ(times.payload.size(), 4u + 4 * 1024);
  EXPECT_EQ(u32_at(times.payload, 4), 1700000010u);
  // The first failing index ends the list.
  ASSERT_EQ(request(78, two_u32(1998, 5)), kHandlerGoOn);
  // From index 1998 of 2000, only two times come back before an index fails.
  EXPECT_EQ(u32_at(reply(68).payload, 0), 2u);

  // The 150000-byte picture comes as frames coded 80 with 65536, 65536 and 18928 bytes of data,
  // which add up to 150000. Each frame has the chunk count at 0, the index at 8 and the length at
  // 12, with the data after byte 16.
  ASSERT_EQ(request(79, two_u32(4, 0)), kHandlerGoOn);
  Bytes picture;
  const uint32_t lengths[] = {65536, 65536, 18928};
  for (uint32_t i = 0; i < 3; ++i) {
    ReceivedFrame chunk = reply(80);
    EXPECT_EQ(u32_at(chunk.payload, 0), 3u);
    EXPECT_EQ(u32_at(chunk.payload, 8), i);
    EXPECT_EQ(u32_at(chunk.payload, 12), lengths[i]);
    picture.insert(picture.end(), chunk.payload.begin() + 16, chunk.payload.end());
  }
  ASSERT_EQ(picture.size(), 150000u);
  for (uint32_t i = 0; i < picture.size(); ++i)
    ASSERT_EQ(picture[i], FakeChannel::picture_byte(i)) << i;
  EXPECT_TRUE(no_reply());

  // A second value of 1 reaches snapshot_read as 1, and the picture read is 3000 bytes.
  ASSERT_EQ(request(79, two_u32(4, 1)), kHandlerGoOn);
  EXPECT_EQ(u32_at(reply(80).payload, 12), 3000u);
  EXPECT_EQ(fake_.count("snapshot_read 4 1"), 1);
  fake_.snapshot_read_result = -1;
  ASSERT_EQ(request(79, two_u32(4, 0)), kHandlerGoOn);
  // A failed read sends nothing.
  EXPECT_TRUE(no_reply());

  // Sub-command 26 closes the snapshot list, after which 78 is silent again.
  EXPECT_EQ(request(77, control(26)), kHandlerGoOn);
  EXPECT_TRUE(fake_.snapshot_lists()[0]->closed);
  EXPECT_EQ(request(78, two_u32(0, 5)), kHandlerGoOn);
  EXPECT_TRUE(no_reply());
}

TEST_F(CommandHandlersTest, KeepAliveRequestIsAnsweredAndAnswerIsNoted) {
  ASSERT_EQ(request(81, Bytes{0, 0, 0, 0}), kHandlerGoOn);
  // A keep-alive carrying 0 is answered with 1. One carrying 1 gets no reply but updates
  // last_keepalive.
  EXPECT_EQ(u32_at(reply(81).payload, 0), 1u);
  connection_->last_keepalive = 0;
  ASSERT_EQ(request(81, Bytes{1, 0, 0, 0}), kHandlerGoOn);
  EXPECT_TRUE(no_reply());
  EXPECT_NE(connection_->last_keepalive, 0u);
}

TEST_F(CommandHandlersTest, GetItemsFillsClearedValuesAndOwnKeys) {
  uint8_t token[64];
  for (int i = 0; i < 64; ++i) token[i] = uint8_t(0x80 + i);
  device_token_set(token);
  fake_.values["KEY_ALARM"] = "KEY_ON";
  fake_.values["KEY_CAMNAME"] = std::string(300, 'n');  // fills the whole field
  // Stale 0xEE bytes in the send buffer must not show up in the value fields.
  std::memset(connection_->send.get(), 0xEE, kNvBufferSize);  // stale bytes
  // Key I1 reports this connection count, "7".
  server_->connection_count = 7;

  ASSERT_EQ(request(82, get_items(99, {"KEY_ALARM", "KEY_UNKNOWN", "KEY_CAMNAME", "I1", "I2",
                                       "I3", std::string(70, 'K')})),
            kHandlerGoOn);
  ReceivedFrame r = reply(85);
  // An 8-byte header with the echo and the key count, then 320 bytes per key: a 64-byte key and a
  // 256-byte value.
  ASSERT_EQ(r.payload.size(), 8u + 320 * 7);
  EXPECT_EQ(u32_at(r.payload, 0), 99u);
  EXPECT_EQ(r.payload[4], 7);
  auto value = [&](int i) { return text_at(r.payload, 8 + 320 * size_t(i) + 64, 256); };
  auto key = [&](int i) { return text_at(r.payload, 8 + 320 * size_t(i), 64); };
  EXPECT_EQ(key(0), "KEY_ALARM");
  EXPECT_EQ(value(0), "KEY_ON");
  EXPECT_EQ(value(1), "");
  // The 300-character value is cut to 255 characters plus a terminator.
  EXPECT_EQ(value(2), std::string(255, 'n'));
  EXPECT_EQ(value(3), "7");
  // I2 carries the 64-byte token as it is, followed by a zero byte.
  EXPECT_TRUE(std::equal(token, token + 64, r.payload.begin() + 8 + 320 * 4 + 64));
  EXPECT_EQ(r.payload[8 + 320 * 4 + 64 + 64], 0);
  // I3 reports "0", an unknown key gets an empty value, and a 70-character key is cut to 63.
  EXPECT_EQ(value(5), "0");
  EXPECT_EQ(key(6), std::string(63, 'K'));
  for (int i = 0; i < 7; ++i) {
    const uint8_t* v = r.payload.data() + 8 + 320 * i + 64;
    size_t used = std::strlen(reinterpret_cast<const char*>(v));
    // Apart from the token's entry, every value field is all zeros after its text.
    if (i != 4) {
      EXPECT_TRUE(std::all_of(v + used, v + 256, [](uint8_t b) { return b == 0; })) << i;
    }
  }

  ASSERT_EQ(request(82, get_items(5, {})), kHandlerGoOn);
  ReceivedFrame empty = reply(85);
  // With no keys, the reply is just the 8-byte header with echo 5 and count 0.
  EXPECT_EQ(empty.payload, (Bytes{5, 0, 0, 0, 0, 0, 0, 0}));
}

// The device's password is read and changed only by those who gave it; a
// remote password lets a viewer change other settings and see the token;
// without any password a viewer changes nothing at all.
TEST_F(CommandHandlersTest, WhatEachLoginTypeMayReadAndChange) {
  uint8_t token[64];
  std::memset(token, 'T', sizeof token);
  device_token_set(token);
  fake_.values["KEY_PASSWORD"] = "s3cret";
  fake_.values["KEY_ALARM"] = "KEY_ON";
  struct Case {
    int type;
    bool sees_password, sees_token, sets_password, sets_others, controls_device;
  };
  const Case cases[] = {
      {kLoginLocalPassword, true, true, true, true, true},
      {kLoginRemotePassword, false, true, false, true, true},
      {kLoginRemoteNoPassword, false, false, false, false, false},
  };
  // Client ids start at 1 because client 0 is connection_.
  int client = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    int viewer;
    auto connection = connect(client++, c.type, &viewer);
    // The fake's records are cleared so each case sees only its own calls.
    fake_.keys_seen_by_get.clear();
    fake_.last_set_items.clear();
    int controls_before = fake_.count("device_control");

    ASSERT_EQ(request(*connection, viewer, 82, get_items(1, {"KEY_PASSWORD", "I2", "KEY_ALARM"})),
              kHandlerGoOn);
    auto r = read_frame(viewer);
    ASSERT_TRUE(r);
    EXPECT_EQ(text_at(r->payload, 8, 64), "KEY_PASSWORD");
    EXPECT_EQ(text_at(r->payload, 8 + 64, 256), c.sees_password ? "s3cret" : "");
    // The second entry, I2, shows the token.
    EXPECT_EQ(text_at(r->payload, 8 + 320 + 64, 256), c.sees_token ? std::string(64, 'T') : "");
    EXPECT_EQ(text_at(r->payload, 8 + 640 + 64, 256), "KEY_ON");
    EXPECT_EQ(std::count(fake_.keys_seen_by_get.begin(), fake_.keys_seen_by_get.end(),
                         "KEY_PASSWORD"),
              c.sees_password ? 1 : 0)
        << "a hidden password is never even fetched";

    ASSERT_EQ(request(*connection, viewer, 83,
                      set_items({{"KEY_PASSWORD", "hijack"}, {"KEY_ALARM", "KEY_OFF"}})),
              kHandlerGoOn);
    // Lists which keys reached the fake's set_items.
    std::vector<std::string> set;
    for (const ConfigItem& item : fake_.last_set_items) set.push_back(item.key);
    std::vector<std::string> expected;
    if (c.sets_password) expected.push_back("KEY_PASSWORD");
    if (c.sets_others) expected.push_back("KEY_ALARM");
    EXPECT_EQ(set, expected);

    // Control 3 reaches device_control only for the password logins.
    ASSERT_EQ(request(*connection, viewer, 77, control(3, 1)), kHandlerGoOn);
    EXPECT_EQ(fake_.count("device_control") - controls_before, c.controls_device ? 1 : 0);
    EXPECT_TRUE(silent_for(viewer, 20));
    // The request buffer no longer holds what was set.
    const uint8_t* received = connection->receive.get();
    // After the set, the value "hijack" is gone from the receive buffer, whatever the login type.
    EXPECT_EQ(std::search(received, received + kNvBufferSize, "hijack", "hijack" + 6),
              received + kNvBufferSize);
  }
  // No password, set value or token text appears in any log line.
  for (const char* secret : {"s3cret", "hijack", "TTTT"})
    EXPECT_EQ(all_logs().find(secret), std::string::npos) << secret;
}

// The password block of a login, checked or ignored, is not left in the
// connection's buffer.
TEST_F(CommandHandlersTest, LoginLeavesNoPasswordBlockBehind) {
  Bytes login(104, 0);
  // The 64-byte password block is filled with 0xAB.
  std::fill(login.begin() + 4, login.begin() + 68, 0xAB);  // the block, whatever it says
  std::memcpy(login.data() + 68, "P0A1B2C3D4E5F", 13);
  for (bool logged_in : {true, false}) {
    SCOPED_TRACE(logged_in);
    connection_->logged_in = logged_in;
    // The handler's result does not matter here; only what is left in the buffer does, whether or
    // not the connection is logged in.
    request(65, login);
    const uint8_t* block = nv_payload(connection_->receive.get()) + 4;
    EXPECT_TRUE(std::all_of(block, block + 64, [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(CommandHandlersTest, SetItemsTerminatesFieldsAndRefusesBadLengths) {
  // A 64-character key and a 256-character value with no terminator arrive cut to 63 and 255
  // characters.
  Bytes items = set_items({{std::string(64, 'k'), std::string(256, 'v')}});
  ASSERT_EQ(request(83, items), kHandlerGoOn);
  ASSERT_EQ(fake_.last_set_items.size(), 1u);
  EXPECT_EQ(std::string(fake_.last_set_items[0].key), std::string(63, 'k'));
  EXPECT_EQ(std::string(fake_.last_set_items[0].value), std::string(255, 'v'));
  EXPECT_TRUE(no_reply());

  // One byte short of a set-items payload, or one byte too many on a get-items payload, gets
  // close-now. The fake's set_items count stays at 1.
  items.pop_back();
  EXPECT_EQ(request(83, items), kHandlerCloseNow);
  Bytes keys = get_items(1, {"KEY_ALARM"});
  keys.push_back(0);
  EXPECT_EQ(request(82, keys), kHandlerCloseNow);
  EXPECT_EQ(fake_.count("set_items"), 1);
}

TEST_F(CommandHandlersTest, CodesWithoutHandlerAreIgnored) {
  for (int code : {65, 66, 70, 90, 255}) {
    // Login and login-reply codes come with their full 104 and 74 bytes; the other codes carry 2
    // bytes.
    EXPECT_EQ(request(code, code == 65 ? Bytes(104) : code == 66 ? Bytes(74) : Bytes(2)),
              kHandlerGoOn);
  }
  EXPECT_TRUE(no_reply());
  // None of these codes made any call to the fake.
  EXPECT_EQ(fake_.call_total(), 0u);
}

TEST_F(CommandHandlersTest, RetiredChannelGetsNoFurtherCallbacks) {
  // After retire, play sends nothing, history open answers 1 and get-items returns an empty value,
  // all without a single callback.
  copy_->retire(std::chrono::milliseconds(1000));
  EXPECT_EQ(request(67, play(1, 1)), kHandlerGoOn);
  ASSERT_EQ(request(74, history_open()), kHandlerGoOn);
  EXPECT_EQ(u32_at(reply(72).payload, 0), 1u);  // as if the open failed
  ASSERT_EQ(request(82, get_items(1, {"KEY_ALARM"})), kHandlerGoOn);
  EXPECT_EQ(text_at(reply(85).payload, 8 + 64, 256), "");
  EXPECT_EQ(fake_.call_total(), 0u);
}

}  // namespace

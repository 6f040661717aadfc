// What a viewer sees and hears: live main and sub pictures with sound from
// the program's own encoders (through its remote sink into
// tarnwick_datacallback), and a recording made by the program's recorder
// played back by time through the store's playback, paced across a gap, to
// its end frame. Pictures and sound are decoded with FFmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

#include "capture/channel_runtime.h"
#include "capture/remote_sink.h"
#include "capture/stream_encoder.h"
#include "store/playback.h"
#include "store/recorder.h"
#include "tests/capture/stream_encoder_decoder.h"
#include "tests/pinewell/connection_fixture.h"
#include "tests/support/temp_dir.h"

using namespace pinewell;
using namespace pinewell_test;
using testing_support::H264Decoder;

namespace {

constexpr int kMainResolution = 2;  // 640 x 480
constexpr int kSubResolution = 0;   // 320 x 240
constexpr int kSoundSamples = 400;

// A moving chequerboard with noise, so that every picture is coded.
std::vector<uint8_t> picture(int width, int height, int i) {
  // The generator is static and seeded once, so the noise depends on how many pictures were made
  // before, across both tests; the noise keeps every picture from coding like the previous one.
  static std::mt19937 random(11);
  // Sized as a full-size luma plane followed by two quarter-size chroma planes, all filled with
  // the neutral 128; only the luma plane is then drawn.
  std::vector<uint8_t> p(size_t(width) * height * 3 / 2, 128);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p[size_t(y) * width + x] = uint8_t(((x + 6 * i) / 16 + y / 16) % 2 * 90 + 50 + random() % 16);
  return p;
}

// A 440 Hz tone at a quarter of full scale, as 16-bit PCM.
std::vector<uint8_t> tone_block() {
  std::vector<uint8_t> pcm(kSoundSamples * 2);
  for (int i = 0; i < kSoundSamples; ++i) {
    // 8192 is a quarter of the 16-bit range, so the peak stays near 8192; the test later requires
    // a decoded peak above 6000. With 8000 samples a second, 400 samples are 50 ms.
    int16_t s = int16_t(8192 * std::sin(2 * M_PI * 440 * i / 8000.0));
    // Low byte first, then high byte: little-endian PCM.
    pcm[size_t(2 * i)] = uint8_t(s);
    pcm[size_t(2 * i + 1)] = uint8_t(s >> 8);
  }
  return pcm;
}

// The program's main and sub encoders of one channel, driven picture by
// picture, handing their frames to the recorder and the remote sink.
class Producer {
 public:
  // With live false there is no remote sink, so frames reach only the recorder; with a null
  // recorder they reach only the sink.
  Producer(int channel, Recorder* recorder, bool live) {
    fanout_.recorder = recorder;
    fanout_.remote_sink = live ? remote_sink_create(channel) : nullptr;
    StreamSettings main{kMainResolution, 25, 1, 2};
    StreamSettings sub{kSubResolution, 25, 1, 0};
    // Both encoders share fanout_ and dispatch_encoded_frame, so main and sub frames leave through
    // the same recorder and sink.
    main_ = encoder_create_unpaced(kStreamMain, 1, &fanout_, &main, dispatch_encoded_frame);
    sub_ = encoder_create_unpaced(kStreamSub, 0, &fanout_, &sub, dispatch_encoded_frame);
  }
  // The encoders are destroyed before the sink they feed through fanout_.
  ~Producer() {
    for (StreamEncoder* e : {main_, sub_}) {
      e->destroy(e->state);
      std::free(e);
    }
    if (RemoteSink* s = fanout_.remote_sink) {
      s->destroy(s->state);
      std::free(s);
    }
  }

  // One picture on each stream (and a sound block when asked): the frames
  // handed on, main first.
  std::pair<int, int> step(int i, bool sound) {
    std::vector<uint8_t> m = picture(640, 480, i), s = picture(320, 240, i);
    main_->push_frame(main_->state, 640, 480, m.data(), int(m.size()));
    sub_->push_frame(sub_->state, 320, 240, s.data(), int(s.size()));
    // Each call returns how many frames were handed on; the tests expect 1 from the main stream
    // per step.
    int main_frames = encoder_encode_newest(main_->state);
    int sub_frames = encoder_encode_newest(sub_->state);
    // Sound goes to the main encoder only, after its picture has been encoded.
    if (sound) main_->push_audio(main_->state, tone_.data(), int(tone_.size()));
    return {main_frames, sub_frames};
  }

  void request_key_frame(int stream) {
    StreamEncoder* e = stream == 0 ? main_ : sub_;
    e->request_key_frame(e->state);
  }

 private:
  EncodedFanout fanout_{};
  StreamEncoder* main_ = nullptr;
  StreamEncoder* sub_ = nullptr;
  std::vector<uint8_t> tone_ = tone_block();
};

// FFmpeg's A-law decoder: the loudest sample of a block.
int loudest_sample(const Bytes& alaw) {
  // A-law takes one byte per sample, hence the check that a 400-byte block decodes to 400 samples.
  // If no frame decodes, -1 is returned and every loudness check fails.
  testing_support::FfmpegDecoder decoder(AV_CODEC_ID_PCM_ALAW);
  int loudest = -1;
  decoder.decode(alaw, [&](const AVFrame& frame) {
    EXPECT_EQ(frame.nb_samples, int(alaw.size()));
    const int16_t* samples = reinterpret_cast<const int16_t*>(frame.data[0]);
    for (int i = 0; i < frame.nb_samples; ++i) loudest = std::max(loudest, std::abs(int(samples[i])));
  });
  return loudest;
}

struct Decoded {
  int pictures = 0;
  int width = 0;
  int height = 0;
};

// Only kind 0 entries are fed to the decoder; width and height are those of the last decoded
// picture.
Decoded decode_video(const std::deque<MediaFrameSeen>& media) {
  H264Decoder decoder;
  Decoded d;
  for (const MediaFrameSeen& m : media) {
    if (m.kind != 0) continue;
    for (const auto& p : decoder.decode(m.data)) {
      ++d.pictures;
      d.width = p.width;
      d.height = p.height;
    }
  }
  return d;
}

int count_kind(const std::deque<MediaFrameSeen>& media, int kind) {
  return int(std::count_if(media.begin(), media.end(), [&](const MediaFrameSeen& m) { return m.kind == kind; }));
}

class ConnectionMediaTest : public ConnectionFixture {};

TEST_F(ConnectionMediaTest, LiveMainSubAndSoundDecode) {
  constexpr int kChannel = 1;
  FakeChannel& fake = register_channel(kChannel);
  // No recorder: the frames go only to the remote sink and on to the viewer.
  Producer producer(kChannel, nullptr, true);
  // The library's key-frame requests reach the fake channel; forwarding them to the real encoders
  // makes the next encoded picture a key frame, which the frame_type check below relies on.
  fake.inside = [&](const std::string& call) {
    if (call == "request_key_frame 0") producer.request_key_frame(0);
    if (call == "request_key_frame 1") producer.request_key_frame(1);
  };
  auto v = logged_in(kChannel);

  v->play(1, 1);
  ASSERT_TRUE(v->sync());
  int main_frames = 0, sound_blocks = 0;
  // Sound on even i gives 13 blocks over 25 pictures, so 38 media frames are awaited.
  for (int i = 0; i < 25; ++i) {
    bool sound = i % 2 == 0;
    main_frames += producer.step(i, sound).first;
    sound_blocks += sound ? 1 : 0;
  }
  ASSERT_EQ(main_frames, 25);
  ASSERT_TRUE(v->collect_media(size_t(main_frames + sound_blocks), 5000));
  // A 200 ms wait that collects nothing more shows that no sub frames were sent on this selection.
  EXPECT_FALSE(v->collect_media(size_t(main_frames + sound_blocks + 1), 200));
  EXPECT_EQ(count_kind(v->media(), 0), main_frames);
  EXPECT_EQ(count_kind(v->media(), 1), sound_blocks);
  auto first_video = std::find_if(v->media().begin(), v->media().end(),
                                  [](const MediaFrameSeen& m) { return m.kind == 0; });
  EXPECT_EQ(first_video->frame_type, 3) << "the stream starts at the key frame it asked for";
  Decoded main = decode_video(v->media());
  EXPECT_EQ(main.pictures, main_frames);
  EXPECT_EQ(main.width, 640);
  EXPECT_EQ(main.height, 480);
  for (const MediaFrameSeen& m : v->media()) {
    if (m.kind != 1) continue;
    EXPECT_EQ(m.frame_type, 10);
    EXPECT_EQ(m.data.size(), size_t(kSoundSamples));
    EXPECT_GT(loudest_sample(m.data), 6000) << "the tone, not silence";
  }

  // The sub stream alone.
  v->media().clear();
  // Sound is still pushed on the main encoder from here on, yet none may arrive.
  v->play(2, 0);
  ASSERT_TRUE(v->sync());
  EXPECT_EQ(fake.count("request_key_frame 1"), 1);
  int sub_frames = 0;
  // Picture numbers continue from 25 so that the chequerboard keeps moving.
  for (int i = 25; i < 40; ++i) sub_frames += producer.step(i, true).second;
  ASSERT_TRUE(v->collect_media(size_t(sub_frames), 5000));
  EXPECT_FALSE(v->collect_media(size_t(sub_frames + 1), 200));
  EXPECT_EQ(count_kind(v->media(), 1), 0);
  EXPECT_EQ(v->media().front().frame_type, 3);
  Decoded sub = decode_video(v->media());
  EXPECT_EQ(sub.pictures, sub_frames);
  EXPECT_EQ(sub.width, 320);
  EXPECT_EQ(sub.height, 240);
}

// ---- playback through the store -----------------------------------------

std::string record_root;
constexpr int kHistoryChannel = 2;

// Adapts the channel's playback-open callback to the store, copying the five request words into a
// PlaybackTimeRequest. It reads record_root, so that must be set before the history is opened.
uintptr_t store_open(void*, const int32_t w[5], int stream, int audio) {
  PlaybackTimeRequest request{w[0], w[1], w[2], uint32_t(w[3]), uint32_t(w[4])};
  PlaybackHandle* h = playback_open_time_below(record_root.c_str(), kHistoryChannel, &request,
                                               stream, audio);
  // The handle travels as an integer, so a null handle comes back as 0.
  return reinterpret_cast<uintptr_t>(h);
}
PinewellHandle store_spans(PinewellHandle h) {
  return playback_get_spans(static_cast<PlaybackHandle*>(h));
}
int store_set_audio(PinewellHandle h, int on) {
  return playback_set_audio(static_cast<PlaybackHandle*>(h), on);
}
int store_set_stream(PinewellHandle h, int stream) {
  return playback_set_stream(static_cast<PlaybackHandle*>(h), stream);
}
int store_seek(PinewellHandle h, uint32_t ms) { return playback_seek(static_cast<PlaybackHandle*>(h), ms); }
// Every read is bounded by PINEWELL_PLAYBACK_FRAME_CAPACITY, whatever buffer the caller passes.
int store_read(PinewellHandle h, uint8_t* buffer, int32_t* type, uint32_t* time) {
  return playback_read_frame(static_cast<PlaybackHandle*>(h), buffer,
                             PINEWELL_PLAYBACK_FRAME_CAPACITY, type, time);
}
int store_close(PinewellHandle h) { return playback_close(static_cast<PlaybackHandle*>(h)); }

// 2024-03-05 at the given local time, as the test clock takes it.
int64_t local_epoch_ms(int hour, int minute) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return int64_t(std::mktime(&t)) * 1000;
}

struct Recorded {
  std::vector<uint32_t> main_times;  // ms of the day
  int sound_blocks = 0;
};

// One second of recording at 10:00, ten minutes of nothing, 0.4 s at 10:10.
// Amid the first second lies a stored frame too long for any viewer.
Recorded record_with_a_gap(const std::string& root) {
  // An always schedule makes the recorder store every frame it is handed.
  RecordSchedule always{};
  always.mode = kScheduleAlways;
  Recorder* recorder = recorder_create(kHistoryChannel, root.c_str(), &always);
  Recorded recorded;
  {
    Producer producer(kHistoryChannel, recorder, false);
    // Frames are 40 ms apart on the test clock: 25 frames make 1 s and 10 frames make 0.4 s. A
    // main time is kept only when a main frame was actually handed on.
    auto record = [&](int64_t start, int count, int first) {
      for (int i = 0; i < count; ++i) {
        platform::set_test_clock(start + 40 * i);
        // Every fourth picture carries sound: 7 blocks in the first run and 3 in the second, 10 in
        // all.
        bool sound = i % 4 == 0;
        if (producer.step(first + i, sound).first == 1)
          recorded.main_times.push_back(platform::local_now().ms_of_day());
        recorded.sound_blocks += sound ? 1 : 0;
        // This is true only in the first run, since the second starts at 25. The frame is stamped
        // 20 ms after picture 12, between two real frames, and goes straight to the recorder. It
        // is not in main_times, so playback must leave it out.
        if (first + i == 12) {
          platform::set_test_clock(start + 40 * i + 20);
          std::vector<uint8_t> oversized(0x20000 - 5, 0x55);
          recorder->write_frame(recorder->state, kStreamMain, kFrameOther, oversized.data(),
                                int(oversized.size()), platform::local_now().ms_of_day());
        }
      }
    };
    // The second run starts at picture 25 and ten minutes later on the clock.
    record(local_epoch_ms(10, 0), 25, 0);
    record(local_epoch_ms(10, 10), 10, 25);
  }
  // The producer is already gone here; its fanout_ held this recorder.
  recorder->destroy(recorder->state);
  std::free(recorder);
  // Later tests get the real clock back.
  platform::clear_test_clock();
  return recorded;
}

TEST_F(ConnectionMediaTest, PlaybackByTimeIsPacedAcrossAGapToTheEnd) {
  testing_support::TempDir dir;
  Recorded recorded = record_with_a_gap(dir.path());
  // 25 main frames from the first run plus 10 from the second.
  ASSERT_EQ(recorded.main_times.size(), 35u);
  record_root = dir.path() + "/record";

  // The fake channel's record is kept, but its playback callbacks are replaced by the store
  // adapters above.
  fakes_.push_back(std::make_unique<FakeChannel>(kHistoryChannel));
  ChannelRecord record = fakes_.back()->record();
  record.playback_open = store_open;
  record.playback_spans = store_spans;
  record.playback_set_audio = store_set_audio;
  record.playback_set_stream = store_set_stream;
  record.playback_seek = store_seek;
  record.playback_read = store_read;
  record.playback_close = store_close;
  ASSERT_NE(tarnwick_startchl(&record), nullptr);

  auto v = logged_in(kHistoryChannel);
  // The last word is the number of ms in a day, so the request spans the whole day from its start.
  const int32_t day[5] = {2024, 3, 5, 0, 86400000};
  HistoryReply reply = v->open_history(day, 0, 1);
  ASSERT_EQ(reply.result, 0u);
  EXPECT_EQ(reply.echo1, 7u);
  EXPECT_EQ(reply.echo2, 9u);
  ASSERT_FALSE(reply.spans.empty());
  EXPECT_LE(reply.spans.front().first, recorded.main_times.front());
  EXPECT_GE(reply.spans.back().second, recorded.main_times.back());
  // Opening the history alone delivers nothing.
  EXPECT_FALSE(v->collect_media(1, 200)) << "frames flow after a resume or a seek";

  // Resumed: the recording at its own pace, the ten minutes skipped.
  v->control(22);
  // This waits for the kind 2 end frame. Played at its own pace the recording takes about 1.4 s,
  // so a ten-minute gap that was not skipped would exceed the 20 s wait.
  ASSERT_TRUE(v->media_until_kind(2, 20000));
  std::vector<uint32_t> video_times;
  for (const MediaFrameSeen& m : v->media()) {
    if (m.kind == 0) video_times.push_back(m.timestamp);
    if (m.kind == 1) {
      EXPECT_EQ(m.frame_type, 0);
      EXPECT_GT(loudest_sample(m.data), 6000);
    }
  }
  // Equal lists mean every recorded main frame arrived, in order, with its own time, and the
  // oversized frame did not.
  EXPECT_EQ(video_times, recorded.main_times);
  EXPECT_EQ(count_kind(v->media(), 1), recorded.sound_blocks);
  EXPECT_EQ(v->media().back().kind, 2);
  EXPECT_EQ(v->media().back().data.size(), 1u);
  Decoded decoded = decode_video(v->media());
  EXPECT_EQ(decoded.pictures, 35);
  EXPECT_EQ(decoded.width, 640);

  // A seek past the gap plays the last part again, to the end.
  v->media().clear();
  // main_times[25] is the first frame of the 10:10 run, so frames 25 to 34 should follow.
  v->control(20, 0, recorded.main_times[25]);
  ASSERT_TRUE(v->media_until_kind(2, 10000));
  video_times.clear();
  for (const MediaFrameSeen& m : v->media())
    if (m.kind == 0) video_times.push_back(m.timestamp);
  EXPECT_EQ(video_times, std::vector<uint32_t>(recorded.main_times.begin() + 25, recorded.main_times.end()));

  // Live selection closes the history.
  v->play(1, 0);
  // Choosing live again must close the store handle, which the log line shows.
  ASSERT_TRUE(v->sync());
  EXPECT_TRUE(logged("CMD:ed handle is closed,cc=0\n"));
}

}  // namespace

// Addresses: which answer's service address is trusted, the RTSP port a
// found camera reports, the puller's stream URL, and how key frames are cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "onvif/onvif_stream.h"
#include "onvif/onvif_stream_url.h"
#include "onvif/onvif_uri.h"

namespace {

TEST(OnvifUri, TrustedServiceAddressNamesTheResponder) {
  const struct {
    const char* xaddrs;
    const char* responder;
    const char* chosen;
  } cases[] = {
      {"http://192.168.1.64/onvif/device_service", "192.168.1.64",
       "http://192.168.1.64/onvif/device_service"},
      {"http://192.168.1.64:8080/onvif/device_service", "192.168.1.64",
       "http://192.168.1.64:8080/onvif/device_service"},
      // Another host than the sender: not believed.
      {"http://10.0.0.9/onvif/device_service", "192.168.1.64", ""},
      {"http://192.168.1.640/onvif/device_service", "192.168.1.64", ""},
      // Several addresses: the IPv4 one of the sender, whatever the order.
      {"http://[fe80::1]/onvif/device_service \t http://192.168.1.64/onvif/device_service",
       "192.168.1.64", "http://192.168.1.64/onvif/device_service"},
      {"https://192.168.1.64/x  HTTP://192.168.1.64/y", "192.168.1.64", "HTTP://192.168.1.64/y"},
      {"http://user@192.168.1.64/onvif", "192.168.1.64", "http://user@192.168.1.64/onvif"},
      {"", "192.168.1.64", ""},
      {nullptr, "192.168.1.64", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(select_xaddr(c.xaddrs, c.responder), c.chosen) << (c.xaddrs ? c.xaddrs : "(null)");
  }
}

TEST(OnvifUri, RtspPortAfterTheCamerasAddress) {
  const struct {
    const char* uri;
    const char* ip;
    int port;
  } cases[] = {
      {"rtsp://10.0.0.1/live", "10.0.0.1", 554},
      {"rtsp://10.0.0.1:8554/live", "10.0.0.1", 8554},
      {"rtsp://10.0.0.1:8554", "10.0.0.1", 8554},
      {"rtsp://admin:pw@10.0.0.1:8554/live", "10.0.0.1", 8554},
      {"rtsp://110.0.0.1:8554/live", "10.0.0.1", 554},   // not the camera, only alike
      {"rtsp://10.0.0.12:8554/live", "10.0.0.1", 554},
      {"rtsp://10.0.0.2:8554/live", "10.0.0.1", 554},    // another host
      {"rtsp://10.0.0.1:99999/live", "10.0.0.1", 554},   // out of range
      {"rtsp://10.0.0.1:/live", "10.0.0.1", 554},
      {"rtsp://10.0.0.1:85x4/live", "10.0.0.1", 554},
      {"garbage", "10.0.0.1", 554},
  };
  for (const auto& c : cases) EXPECT_EQ(rtsp_port_for(c.uri, c.ip), c.port) << c.uri;
}

TEST(OnvifUri, CredentialsNeverReachALogLine) {
  EXPECT_EQ(uri_without_credentials("rtsp://admin:s3cret@10.0.0.1:554/ch1/main/av_stream"),
            "rtsp://10.0.0.1:554/ch1/main/av_stream");
  EXPECT_EQ(uri_without_credentials("rtsp://a%40b:p%40ss@host/x"), "rtsp://host/x");
  EXPECT_EQ(uri_without_credentials("rtsp://host/path@odd"), "rtsp://host/path@odd");
  EXPECT_EQ(uri_without_credentials("rtsp://host"), "rtsp://host");
}

TEST(OnvifUri, SameHostComparesAddressesAsBytes) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.1", "10.0.0.10", false},
      {"::ffff:10.0.0.1", "10.0.0.1", true},
      {"FE80::1", "fe80:0:0::1", true},
      {"[fe80::1]", "fe80::1", true},
      {"fe80::1%eth0", "fe80::1", true},
      {"fe80::1", "fe80::2", false},
      {"::1", "127.0.0.1", false},
      {"Camera.local", "camera.LOCAL", true},
      {"camera", "10.0.0.1", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_host(c.a, c.b), c.same) << c.a << " " << c.b;
  EXPECT_EQ(uri_host_text("fe80::1"), "[fe80::1]");
  EXPECT_EQ(uri_host_text("[fe80::1]"), "[fe80::1]");
  EXPECT_EQ(uri_host_text("10.0.0.1"), "10.0.0.1");
  EXPECT_EQ(select_xaddr("http://[FE80::1]:80/onvif/device_service", "fe80::1"),
            "http://[FE80::1]:80/onvif/device_service");
  EXPECT_EQ(rtsp_port_for("rtsp://[fe80::1]:8554/live", "FE80:0::1"), 8554);
}

struct UrlCase {
  const char* uri;
  const char* user;
  const char* password;
  const char* url;
  const char* log;
};

TEST(StreamUrl, OpensTheAddressAsTheCameraGaveIt) {
  const char* camera = "10.0.0.1";
  const UrlCase cases[] = {
      {"rtsp://10.0.0.1:554/x", "u", "p", "rtsp://u:p@10.0.0.1:554/x", ""},
      {"RTSP://10.0.0.1/x", "u", "p", "rtsp://u:p@10.0.0.1/x", ""},
      // Most makers' addresses carry a query string: it stays as it is.
      {"rtsp://10.0.0.1:554/cam/realmonitor?channel=1&subtype=0", "u", "p",
       "rtsp://u:p@10.0.0.1:554/cam/realmonitor?channel=1&subtype=0", ""},
      {"rtsp://10.0.0.1/Streaming/Channels/101?transportmode=unicast&profile=Profile_1", "", "",
       "rtsp://10.0.0.1/Streaming/Channels/101?transportmode=unicast&profile=Profile_1",
       "username or password is empty!\n"},
      {"rtsp://a:b@10.0.0.1/x", "u", "p", "rtsp://a:b@10.0.0.1/x",
       "already have username and password!\n"},
      {"rtsp://10.0.0.1/x", nullptr, "p", "rtsp://10.0.0.1/x", "username or password is NULL!\n"},
      {"rtsp://10.0.0.1/x", "u", "", "rtsp://10.0.0.1/x", "username or password is empty!\n"},
      {"rtsp://10.0.0.1/x\n", "u", "p", "rtsp://u:p@10.0.0.1/x", ""},
      // Characters with a meaning in URLs are percent-encoded; FFmpeg decodes them.
      {"rtsp://10.0.0.1/x", "ad@min", "p@ss:w/rd%", "rtsp://ad%40min:p%40ss%3Aw%2Frd%25@10.0.0.1/x", ""},
      // No "rtsp://" to replace: the credentials cannot be put in.
      {"http://10.0.0.1/x", "u", "p", "http://10.0.0.1/x", ""},
      // Another host (a relay, or a forged answer) never gets the password.
      {"rtsp://10.0.0.99/x", "u", "p", "rtsp://10.0.0.99/x",
       "stream address names another host, no credentials put in (camera 10.0.0.1)\n"},
      {"rtsp://10.0.0.1.evil.example/x", "u", "p", "rtsp://10.0.0.1.evil.example/x",
       "stream address names another host, no credentials put in (camera 10.0.0.1)\n"},
      {"rtsp://[::ffff:10.0.0.1]:554/x", "u", "p", "rtsp://u:p@[::ffff:10.0.0.1]:554/x", ""},
  };
  for (const UrlCase& c : cases) {
    std::string url;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(onvif_build_stream_url(c.uri, camera, c.user, c.password, &url));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log) << c.uri;
    EXPECT_EQ(url, c.url);
  }
}

TEST(StreamUrl, TooLongAnAddressIsRefused) {
  std::string url;
  // "rtsp://u:p@" (11) + "h/" + path: with a path of 498 the URL has 511
  // bytes and fits, one more does not.
  const std::string fits = "rtsp://h/" + std::string(498, 'p');
  EXPECT_TRUE(onvif_build_stream_url(fits.c_str(), "h", "u", "p", &url));
  EXPECT_EQ(url.size(), 511u);
  const std::string too_long = fits + "p";
  EXPECT_FALSE(onvif_build_stream_url(too_long.c_str(), "h", "u", "p", &url));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(onvif_stream_open_url((std::string("file:") + std::string(600, 'x')).c_str(), {}),
            nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("stream address too long"),
            std::string::npos);
}

std::vector<uint8_t> packet(std::initializer_list<uint8_t> head, size_t size) {
  std::vector<uint8_t> bytes(head);
  bytes.resize(size, 0xAB);
  return bytes;
}

TEST(KeyFrameSplit, CutsBeforeTheIdrSlice) {
  std::vector<uint8_t> sps_idr = packet({0, 0, 0, 1, 0x67}, 200);
  const uint8_t idr_code[] = {0, 0, 0, 1, 0x65};
  std::copy(std::begin(idr_code), std::end(idr_code), sps_idr.begin() + 30);
  EXPECT_EQ(onvif_key_frame_split(sps_idr.data(), sps_idr.size()), 30u);

  std::vector<uint8_t> low_priority = packet({0, 0, 0, 1, 0x27}, 100);
  const uint8_t idr_25[] = {0, 0, 0, 1, 0x25};
  std::copy(std::begin(idr_25), std::end(idr_25), low_priority.begin() + 12);
  EXPECT_EQ(onvif_key_frame_split(low_priority.data(), low_priority.size()), 12u);

  // The IDR start code beyond the first 50 bytes: delivered whole.
  std::vector<uint8_t> late = packet({0, 0, 0, 1, 0x67}, 200);
  std::copy(std::begin(idr_code), std::end(idr_code), late.begin() + 50);
  EXPECT_EQ(onvif_key_frame_split(late.data(), late.size()), 0u);

  // A short packet whose IDR code would run past its end (ASan watches).
  std::vector<uint8_t> short_packet = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1};
  std::vector<uint8_t> exact(short_packet.begin(), short_packet.end());
  EXPECT_EQ(onvif_key_frame_split(exact.data(), exact.size()), 0u);
  exact.push_back(0x65);
  EXPECT_EQ(onvif_key_frame_split(exact.data(), exact.size()), 6u);

  const std::vector<uint8_t> slice = packet({0, 0, 0, 1, 0x41}, 100);
  EXPECT_EQ(onvif_key_frame_split(slice.data(), slice.size()), 0u) << "not a parameter set";
  EXPECT_EQ(onvif_key_frame_split(nullptr, 0), 0u);
}

// The stream's parameter sets as an avcC record or already in start-code
// form come out behind four-byte start codes; a broken record gives none
// and is never read past its end.
TEST(ParameterSets, ComeOutInStartCodeForm) {
  const std::vector<uint8_t> sps = {0x67, 0x42, 0xC0, 0x1E}, pps = {0x68, 0xCE, 0x3C, 0x80};
  std::vector<uint8_t> annexb = {0, 0, 0, 1};
  annexb.insert(annexb.end(), sps.begin(), sps.end());
  annexb.insert(annexb.end(), {0, 0, 0, 1});
  annexb.insert(annexb.end(), pps.begin(), pps.end());
  std::vector<uint8_t> avcc = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0, 4};
  avcc.insert(avcc.end(), sps.begin(), sps.end());
  avcc.insert(avcc.end(), {1, 0, 4});
  avcc.insert(avcc.end(), pps.begin(), pps.end());
  std::vector<uint8_t> three_byte_codes = {0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68, 0xCE};
  struct Case {
    const char* what;
    std::vector<uint8_t> extradata, expected;
  } cases[] = {
      {"avcC", avcc, annexb},
      {"start codes already", annexb, annexb},
      {"three-byte start codes", three_byte_codes, three_byte_codes},
      {"avcC cut inside a set", std::vector<uint8_t>(avcc.begin(), avcc.end() - 2), {}},
      {"avcC with a length past its end", {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE1, 0x7F, 0xFF, 0x67}, {}},
      {"avcC without its picture set count", std::vector<uint8_t>(avcc.begin(), avcc.begin() + 12), {}},
      {"neither", {2, 3, 4, 5, 6, 7, 8}, {}},
      {"too short", {0, 0}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(onvif_parameter_sets_annexb(c.extradata.data(), c.extradata.size()), c.expected) << c.what;
  EXPECT_TRUE(onvif_parameter_sets_annexb(nullptr, 0).empty());
}

struct Seen {
  std::vector<std::pair<int, int>> calls;  // {kind, length}
};

TEST(StreamDispatch, RoutesByType) {
  Seen seen;
  OnvifStreamCallbacks callbacks{};
  callbacks.user = &seen;
  callbacks.video = [](const uint8_t*, int length, void* user) {
    static_cast<Seen*>(user)->calls.push_back({1, length});
  };
  callbacks.audio = [](const uint8_t*, int length, int kind, void* user) {
    static_cast<Seen*>(user)->calls.push_back({kind * 10, length});
  };
  const uint8_t data[4] = {};
  EXPECT_EQ(onvif_stream_dispatch(data, 4, 1, &callbacks), 0);
  EXPECT_EQ(onvif_stream_dispatch(data, 3, 2, &callbacks), 0);
  EXPECT_EQ(onvif_stream_dispatch(data, 2, 3, &callbacks), 0);
  EXPECT_EQ(onvif_stream_dispatch(data, 2, 1, nullptr), 0);
  EXPECT_EQ(seen.calls, (std::vector<std::pair<int, int>>{{1, 4}, {20, 3}}));
}

}  // namespace

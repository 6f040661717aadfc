// The multicast search against simulated cameras on the loopback interface.
// The probe goes to the WS-Discovery group on a port of the test's own and
// out of the loopback interface only: nothing leaves this machine.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "onvif/onvif_search.h"
#include "onvif/onvif_tuning.h"
#include "tests/onvif/camera_simulator.h"

namespace {

using onvif_test::CameraSimulator;
using onvif_test::MulticastResponder;
using onvif_test::SimCameraConfig;

SimCameraConfig camera_at(const std::string& ip, const std::string& stream_uri) {
  SimCameraConfig config;
  config.ip = ip;
  config.profiles = {{"P1", "main", "H264", 1920, 1080}, {"P2", "sub", "H264", 640, 360}};
  config.stream_uri = stream_uri;
  return config;
}

struct Found {
  std::string ip;
  int port;
};

class DeviceSearch : public ::testing::Test {
 protected:
  void TearDown() override {
    responder_.reset();
    cameras_.clear();
    onvif_tuning() = OnvifTuning();
  }

  void add(SimCameraConfig config) {
    cameras_.push_back(std::make_unique<CameraSimulator>(std::move(config)));
  }

  // Starts the group responder for the cameras so far; false (the test is
  // skipped) when multicast cannot work here.
  bool listen() {
    std::vector<CameraSimulator*> cameras;
    for (auto& camera : cameras_) cameras.push_back(camera.get());
    responder_ = std::make_unique<MulticastResponder>(cameras);
    if (!responder_->ok()) return false;
    OnvifTuning& tuning = onvif_tuning();
    tuning.discovery_port = responder_->port();
    tuning.multicast_interface = "127.0.0.1";
    tuning.multicast_ttl = 1;
    tuning.search_quiet_ms = 700;
    tuning.device_timeout_ms = 3000;
    return true;
  }

  // Runs the search into `capacity` entries filled with 0xAA beforehand.
  std::vector<Found> search(int capacity, int* count = nullptr, const char* user = nullptr,
                            const char* password = nullptr) {
    entries_.assign(size_t(capacity) * kSearchEntrySize + kSearchEntrySize, 0xAA);
    const int reported = user ? onvif_search_devices_as(capacity, entries_.data(), user, password)
                              : onvif_search_devices(capacity, entries_.data());
    if (count) *count = reported;
    std::vector<Found> found;
    for (int i = 0; i < reported; ++i) {
      const unsigned char* entry = entries_.data() + size_t(i) * kSearchEntrySize;
      int32_t port = 0;
      std::memcpy(&port, entry + kSearchEntryPortOffset, sizeof port);
      found.push_back({reinterpret_cast<const char*>(entry + kSearchEntryIpOffset), port});
    }
    return found;
  }

  std::map<std::string, int> ports_by_ip(const std::vector<Found>& found) {
    std::map<std::string, int> ports;
    for (const Found& entry : found) ports[entry.ip] = entry.port;
    return ports;
  }

  std::vector<std::unique_ptr<CameraSimulator>> cameras_;
  std::unique_ptr<MulticastResponder> responder_;
  std::vector<unsigned char> entries_;
};

#define LISTEN_OR_SKIP()                                                                       \
  if (!listen()) GTEST_SKIP() << "multicast is not available on the loopback interface here: " \
                              << responder_->reason()

TEST_F(DeviceSearch, ReportsEachCameraWithItsRtspPort) {
  add(camera_at("127.0.0.2", "rtsp://127.0.0.2/Streaming/Channels/102"));
  add(camera_at("127.0.0.3", "rtsp://127.0.0.3:8554/live"));
  add(camera_at("127.0.0.4", "rtsp://127.0.0.4:8554"));
  add(camera_at("127.0.0.5", "rtsp://127.0.0.55:8554/live"));  // names another host
  LISTEN_OR_SKIP();
  const std::vector<Found> found = search(8);
  EXPECT_EQ(ports_by_ip(found), (std::map<std::string, int>{
                                    {"127.0.0.2", 554}, {"127.0.0.3", 8554}, {"127.0.0.4", 8554},
                                    {"127.0.0.5", 554}}));
  EXPECT_EQ(found.size(), 4u) << "one entry per camera";
  // The probe went out twice, from the one socket the answers come to, and
  // asks for ONVIF cameras only.
  EXPECT_EQ(responder_->probes_received(), 2);
  const std::vector<int> ports = responder_->probe_source_ports();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], ports[1]);
  for (const std::string& probe : cameras_[0]->probes()) {
    EXPECT_EQ(onvif_test::element_text(probe, "Types"), "dn:NetworkVideoTransmitter");
    EXPECT_NE(probe.find("xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\""), std::string::npos)
        << probe;
  }
  // Each camera was asked without credentials, for the profile of 360 lines.
  for (auto& camera : cameras_) {
    const auto requests = camera->requests();
    ASSERT_EQ(camera->operations(),
              (std::vector<std::string>{"GetCapabilities", "GetProfiles", "GetStreamUri"}));
    for (const auto& request : requests) EXPECT_FALSE(request.has_security);
    EXPECT_EQ(onvif_test::element_text(requests[2].body, "ProfileToken"), "P2");
  }
  // Bytes other than the IP text and the port are the caller's.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const size_t offset = i % kSearchEntrySize;
    const bool ours = i < found.size() * kSearchEntrySize &&
                      ((offset >= kSearchEntryIpOffset && offset < kSearchEntryIpOffset + 10) ||
                       (offset >= kSearchEntryPortOffset && offset < kSearchEntryPortOffset + 4));
    if (!ours) {
      ASSERT_EQ(entries_[i], 0xAA) << "byte " << i;
    }
  }
}

TEST_F(DeviceSearch, ArrayCapacityLimitsTheReports) {
  for (const char* ip : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    add(camera_at(ip, std::string("rtsp://") + ip + "/live"));
  }
  LISTEN_OR_SKIP();
  int count = 0;
  const std::vector<Found> found = search(2, &count);
  EXPECT_EQ(count, 2);
  // The third camera was still asked, and its report dropped.
  for (auto& camera : cameras_) EXPECT_EQ(camera->operations().size(), 3u);
  EXPECT_EQ(entries_[2 * kSearchEntrySize + kSearchEntryIpOffset], 0xAA);
}

TEST_F(DeviceSearch, CamerasWithoutAUsableStreamAreLeftOut) {
  SimCameraConfig locked = camera_at("127.0.0.2", "rtsp://127.0.0.2/live");
  locked.user = "admin";
  locked.password = "secret";
  add(locked);
  SimCameraConfig jpeg = camera_at("127.0.0.3", "rtsp://127.0.0.3/live");
  jpeg.profiles = {{"J", "mjpeg", "JPEG", 640, 480}};
  add(jpeg);
  SimCameraConfig broken = camera_at("127.0.0.4", "rtsp://127.0.0.4/live");
  broken.capabilities_fault = true;
  add(broken);
  // Answers twice, with junk first, and has a spoofer in front of it.
  SimCameraConfig good = camera_at("127.0.0.5", "rtsp://127.0.0.5/live");
  good.answers_per_probe = 2;
  good.garbage_first = true;
  good.spoof_from = "127.0.0.66";
  add(good);
  // Trickles its profiles a byte at a time, for longer than a device may take.
  SimCameraConfig trickling = camera_at("127.0.0.6", "rtsp://127.0.0.6/live");
  trickling.answer_style = onvif_test::SimAnswerStyle::kTrickle;
  trickling.misbehave_on = "GetProfiles";
  add(trickling);
  LISTEN_OR_SKIP();
  const std::vector<Found> found = search(8);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].ip, "127.0.0.5");
  EXPECT_EQ(found[0].port, 554);
  EXPECT_EQ(cameras_[3]->operations().size(), 3u) << "a repeated answer is asked once";
  EXPECT_EQ(cameras_[4]->operations().back(), "GetProfiles");
}

TEST_F(DeviceSearch, CredentialsGivenReachCamerasThatWantThem) {
  // One wants a token stamped with its clock (an hour off), one HTTP Digest
  // as well, one nothing.
  SimCameraConfig token = camera_at("127.0.0.2", "rtsp://127.0.0.2/live");
  token.user = "admin";
  token.password = "secret";
  token.clock_offset_s = 3600;
  token.token_window_s = 30;
  add(token);
  SimCameraConfig digest = token;
  digest.ip = "127.0.0.3";
  digest.stream_uri = "rtsp://127.0.0.3:8554/live";
  digest.http_digest = true;
  add(digest);
  add(camera_at("127.0.0.4", "rtsp://127.0.0.4/live"));
  LISTEN_OR_SKIP();
  EXPECT_EQ(ports_by_ip(search(8, nullptr, "admin", "secret")),
            (std::map<std::string, int>{{"127.0.0.2", 554}, {"127.0.0.3", 8554}, {"127.0.0.4", 554}}));

  // A wrong password: each refusal is logged naming the camera.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ports_by_ip(search(8, nullptr, "admin", "wrong")),
            (std::map<std::string, int>{{"127.0.0.4", 554}}));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("(camera 127.0.0.2)\n"), std::string::npos) << log;
  EXPECT_NE(log.find("(camera 127.0.0.3)\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("wrong"), std::string::npos);
}

TEST_F(DeviceSearch, NoCameraNoReport) {
  LISTEN_OR_SKIP();
  int count = -1;
  EXPECT_TRUE(search(4, &count).empty());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(responder_->probes_received(), 2) << "the probe did go out, twice";
}

}  // namespace

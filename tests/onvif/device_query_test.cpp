// The device queries against a simulated camera on loopback: probe,
// GetCapabilities, GetProfiles with the profile choice, GetStreamUri with
// the username token, and the PTZ nudge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "onvif/onvif_device_query.h"
#include "onvif/onvif_ptz.h"
#include "onvif/onvif_tuning.h"
#include "tests/onvif/camera_simulator.h"

namespace {

using onvif_test::CameraSimulator;
using onvif_test::element_attribute;
using onvif_test::element_text;
using onvif_test::SimCameraConfig;
using onvif_test::SimProfile;
using onvif_test::SimRequest;

constexpr const char* kCameraIp = "127.0.0.2";
constexpr const char* kStreamUri = "rtsp://127.0.0.2:554/Streaming/Channels/102";

SimCameraConfig camera_config() {
  SimCameraConfig config;
  config.ip = kCameraIp;
  config.profiles = {{"P1080", "main", "H264", 1920, 1080},
                     {"P720", "second", "H264", 1280, 720},
                     {"P360", "third", "H264", 640, 360}};
  config.stream_uri = kStreamUri;
  return config;
}

class DeviceQuery : public ::testing::Test {
 protected:
  void TearDown() override { onvif_tuning() = OnvifTuning(); }

  CameraSimulator& start(SimCameraConfig config) {
    camera_ = std::make_unique<CameraSimulator>(std::move(config));
    onvif_tuning().discovery_port = camera_->discovery_port();
    onvif_tuning().exchange_timeout_ms = 3000;
    return *camera_;
  }

  // getOnvifRTSPStream; the URI or "" on -1, with what it logged.
  std::string query(const char* user, const char* password, std::string* log = nullptr) {
    char* uri = nullptr;
    ::testing::internal::CaptureStdout();
    const int result = getOnvifRTSPStream(kCameraIp, 80, user, password, &uri);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (log) *log = printed;
    EXPECT_EQ(result == 0, uri != nullptr);
    std::string text = uri ? uri : "";
    std::free(uri);
    return text;
  }

  std::unique_ptr<CameraSimulator> camera_;
};

TEST_F(DeviceQuery, WholeSequenceWithDigestAuthentication) {
  SimCameraConfig config = camera_config();
  config.user = "admin";
  config.password = "Pa55:word";
  CameraSimulator& camera = start(config);

  std::string log;
  EXPECT_EQ(query("admin", "Pa55:word", &log), kStreamUri);

  // The probe: a fresh GUID as MessageID, the discovery To and Probe Action.
  ASSERT_EQ(camera.probes().size(), 1u);
  const std::string probe = camera.probes()[0];
  EXPECT_TRUE(std::regex_match(element_text(probe, "MessageID"),
                               std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << element_text(probe, "MessageID");
  EXPECT_EQ(element_text(probe, "To"), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
  EXPECT_EQ(element_text(probe, "Action"), "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
  EXPECT_NE(probe.find("Probe><wsdd:Types"), std::string::npos) << probe;

  const std::vector<SimRequest> requests = camera.requests();
  ASSERT_EQ(camera.operations(),
            (std::vector<std::string>{"GetCapabilities", "GetProfiles", "GetStreamUri"}));
  EXPECT_EQ(element_text(requests[0].body, "Category"), "Media");
  EXPECT_FALSE(requests[0].has_security);
  EXPECT_EQ(requests[1].path, "/onvif/media");
  for (const SimRequest& request : {requests[1], requests[2]}) {
    EXPECT_TRUE(request.digest_ok) << request.operation;
    EXPECT_FALSE(request.has_addressing) << "only the token goes in the header";
    EXPECT_EQ(request.username, "admin");
    EXPECT_TRUE(std::regex_match(request.created,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  }
  EXPECT_EQ(requests[1].created, requests[2].created) << "one time record per query";
  EXPECT_NE(requests[1].nonce, requests[2].nonce);
  EXPECT_EQ(element_text(requests[2].body, "ProfileToken"), "P720");
  EXPECT_EQ(element_text(requests[2].body, "Stream"), "RTP-Unicast");
  EXPECT_EQ(element_text(requests[2].body, "Protocol"), "UDP");

  EXPECT_NE(log.find("Media->XAddr:http://127.0.0.2:"), std::string::npos) << log;
  EXPECT_NE(log.find("profile 1 = second, resolution = 1280*720\n"), std::string::npos) << log;
  EXPECT_NE(log.find("profile name = second, resolution = 1280*720\n"), std::string::npos);
  EXPECT_EQ(log.find("Pa55:word"), std::string::npos);
  EXPECT_EQ(log.find(requests[1].digest), std::string::npos) << "no digest in the log";
}

TEST_F(DeviceQuery, ProfileChoice) {
  const struct {
    const char* name;
    std::vector<SimProfile> profiles;
    const char* token;  // the profile asked for, nullptr: none qualifies
  } cases[] = {
      {"the highest of at most 720 lines",
       {{"A", "a", "H264", 1920, 1080}, {"B", "b", "H264", 1280, 720}, {"C", "c", "H264", 640, 360}},
       "B"},
      {"two of 720: the first",
       {{"A", "a", "H264", 640, 360}, {"B", "b", "H264", 1280, 720}, {"C", "c", "H264", 960, 720}},
       "B"},
      {"721 lines is too many", {{"A", "a", "H264", 1280, 721}, {"B", "b", "H264", 704, 576}}, "B"},
      {"no encoder configuration is passed over",
       {{"A", "a", "", 0, 0}, {"B", "b", "H264", 640, 480}}, "B"},
      {"other encodings, even ones newer than the schema",
       {{"A", "a", "JPEG", 640, 480}, {"B", "b", "H265", 1280, 720}, {"C", "c", "H264", 320, 240}},
       "C"},
      {"only 1080", {{"A", "a", "H264", 1920, 1080}}, nullptr},
      {"JPEG only", {{"A", "a", "JPEG", 640, 480}}, nullptr},
      {"no profiles", {}, nullptr},
  };
  for (const auto& c : cases) {
    SimCameraConfig config = camera_config();
    config.profiles = c.profiles;
    CameraSimulator& camera = start(config);
    std::string log;
    const std::string uri = query("", "", &log);
    if (c.token) {
      EXPECT_EQ(uri, kStreamUri) << c.name;
      const std::vector<SimRequest> requests = camera.requests();
      ASSERT_EQ(requests.size(), 3u) << c.name;
      EXPECT_EQ(element_text(requests[2].body, "ProfileToken"), c.token) << c.name;
      EXPECT_FALSE(requests[1].has_security) << "no credentials, no token";
    } else {
      EXPECT_EQ(uri, "") << c.name;
      EXPECT_NE(log.find("could not find h264 resolution <= 720\n"), std::string::npos) << c.name;
      EXPECT_EQ(camera.operations().size(), 2u) << c.name;
    }
  }
}

TEST_F(DeviceQuery, RefusedCredentialsFailTheQuery) {
  SimCameraConfig config = camera_config();
  config.user = "admin";
  config.password = "right";
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("admin", "wrong", &log), "");
  EXPECT_NE(log.find("soap_call___trt__GetProfiles error: "), std::string::npos) << log;
  EXPECT_NE(log.find("Sender not Authorized"), std::string::npos) << log;
  EXPECT_EQ(camera.operations().size(), 2u);

  // An empty password sends no token at all; the camera refuses that too.
  EXPECT_EQ(query("admin", "", &log), "");
  EXPECT_NE(log.find("username or password is empty!\n"), std::string::npos);
  EXPECT_FALSE(camera.requests().back().has_security);
}

TEST_F(DeviceQuery, ChineseCredentialsGoOutInUtf8) {
  // The program's text is GBK; the camera's account is kept in UTF-8.
  SimCameraConfig config = camera_config();
  config.user = reinterpret_cast<const char*>(u8"管理员");
  config.password = reinterpret_cast<const char*>(u8"密码1");
  CameraSimulator& camera = start(config);
  const std::string gbk_user = "管理员";
  ASSERT_NE(gbk_user, config.user) << "compiled as GBK";
  EXPECT_EQ(query("管理员", "密码1"), kStreamUri);
  EXPECT_TRUE(camera.requests().back().digest_ok);
}

TEST_F(DeviceQuery, OnlyTheProbedCameraIsBelieved) {
  // A spoofed answer from another address arrives first and names a device
  // service that does not exist; the query must wait for the real camera.
  SimCameraConfig config = camera_config();
  config.spoof_from = "127.0.0.66";
  config.garbage_first = true;
  start(config);
  std::string log;
  EXPECT_EQ(query("", "", &log), kStreamUri) << log;
}

TEST_F(DeviceQuery, ServiceAddressOfTheResponderAmongSeveral) {
  SimCameraConfig config = camera_config();
  config.xaddrs =
      "http://[::1]:80/onvif/device_service http://127.0.0.9:1/onvif/device_service {self}";
  start(config);
  EXPECT_EQ(query("", ""), kStreamUri);

  // Only other hosts named: the answer is not used, nothing is asked.
  config.xaddrs = "http://127.0.0.9:1/onvif/device_service";
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("", "", &log), "");
  EXPECT_TRUE(camera.requests().empty());
}

TEST_F(DeviceQuery, NoAnswerOrNoMediaService) {
  SimCameraConfig config = camera_config();
  config.media_service = false;
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("", "", &log), "");
  EXPECT_NE(log.find("soap_call___tds__GetCapabilities error: "), std::string::npos) << log;
  EXPECT_EQ(camera.operations(), std::vector<std::string>{"GetCapabilities"});

  // Nobody answers the probe: -1 once the exchange time-out has passed.
  onvif_tuning().exchange_timeout_ms = 300;
  char* uri = nullptr;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(getOnvifRTSPStream("127.0.0.3", 80, "", "", &uri), -1);
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(uri, nullptr);
  EXPECT_NE(log.find("soap error 2: "), std::string::npos) << log;
}

class PtzNudge : public DeviceQuery {
 protected:
  CameraSimulator& start_ptz(bool ptz_service, std::vector<SimProfile> profiles) {
    SimCameraConfig config = camera_config();
    config.ptz_service = ptz_service;
    config.profiles = std::move(profiles);
    return start(config);
  }

  int nudge(int direction) {
    ::testing::internal::CaptureStdout();
    const int result = onvif_ptz_nudge(kCameraIp, direction);
    last_log_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  std::string last_log_;
};

TEST_F(PtzNudge, EachDirectionMovesThenStops) {
  const struct {
    int direction;
    const char* x;
    const char* y;
  } cases[] = {{kPtzLeft, "-0.5", "0"}, {kPtzUp, "0", "0.5"}, {kPtzRight, "0.5", "0"},
               {kPtzDown, "0", "-0.5"}};
  for (const auto& c : cases) {
    CameraSimulator& camera = start_ptz(true, camera_config().profiles);
    EXPECT_EQ(nudge(c.direction), 0) << last_log_;
    const std::vector<SimRequest> requests = camera.requests();
    ASSERT_EQ(camera.operations(), (std::vector<std::string>{"GetCapabilities", "GetProfiles",
                                                             "GetPresets", "ContinuousMove", "Stop"}));
    EXPECT_EQ(element_text(requests[0].body, "Category"), "PTZ");
    for (size_t i = 1; i < requests.size(); ++i) EXPECT_EQ(requests[i].path, "/onvif/ptz");
    for (const SimRequest& request : requests) EXPECT_FALSE(request.has_security);
    const std::string& move = requests[3].body;
    EXPECT_EQ(element_text(move, "ProfileToken"), "P1080") << "the first profile";
    EXPECT_EQ(element_attribute(move, "PanTilt", "x"), c.x) << c.direction;
    EXPECT_EQ(element_attribute(move, "PanTilt", "y"), c.y) << c.direction;
    EXPECT_EQ(element_attribute(move, "PanTilt", "space"), "");
    EXPECT_EQ(element_attribute(move, "Zoom", "x"), "0");
    EXPECT_EQ(move.find("Timeout"), std::string::npos);
    const std::string& stop = requests[4].body;
    EXPECT_EQ(element_text(stop, "ProfileToken"), "P1080");
    EXPECT_EQ(element_text(stop, "PanTilt"), "true");
    EXPECT_EQ(element_text(stop, "Zoom"), "false");
  }
}

TEST_F(PtzNudge, RefusedWithoutSendingOrWithoutService) {
  CameraSimulator& camera = start_ptz(true, camera_config().profiles);
  EXPECT_EQ(nudge(0), -1);
  EXPECT_EQ(nudge(5), -1);
  EXPECT_TRUE(camera.probes().empty()) << "nothing sent for a bad direction";

  CameraSimulator& no_ptz = start_ptz(false, camera_config().profiles);
  EXPECT_EQ(nudge(kPtzLeft), -1);
  EXPECT_NE(last_log_.find("soap_call___tds__GetCapabilities error: "), std::string::npos);
  EXPECT_EQ(no_ptz.operations(), std::vector<std::string>{"GetCapabilities"});

  CameraSimulator& no_profiles = start_ptz(true, {});
  EXPECT_EQ(nudge(kPtzUp), -1);
  EXPECT_EQ(no_profiles.operations(), (std::vector<std::string>{"GetCapabilities", "GetProfiles"}));
}

}  // namespace

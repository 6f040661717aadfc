// The device queries against a simulated camera on loopback: probe,
// GetCapabilities, GetProfiles with the profile choice, GetStreamUri with
// the username token, and the PTZ nudge.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>

#include "onvif/onvif_device_query.h"
#include "onvif/onvif_profile_uri.h"
#include "onvif/onvif_ptz.h"
#include "onvif/onvif_tuning.h"
#include "tests/onvif/camera_simulator.h"

namespace {

using onvif_test::CameraSimulator;
using onvif_test::SimAnswerStyle;
using onvif_test::element_attribute;
using onvif_test::element_text;
using onvif_test::SimCameraConfig;
using onvif_test::SimProfile;
using onvif_test::SimRequest;

constexpr const char* kCameraIp = "127.0.0.2";
// The simulator answers GetStreamUri with this text, and the tests compare the returned URI
// against it byte for byte.
constexpr const char* kStreamUri = "rtsp://127.0.0.2:554/Streaming/Channels/102";

// Three H264 profiles, given as token, name, encoding, width and height. With kMain the query
// picks P720, the highest of at most 720 lines. The PTZ nudge uses P1080 because it comes first.
SimCameraConfig camera_config() {
  SimCameraConfig config;
  config.ip = kCameraIp;
  config.profiles = {{"P1080", "main", "H264", 1920, 1080},
                     {"P720", "second", "H264", 1280, 720},
                     {"P360", "third", "H264", 640, 360}};
  config.stream_uri = kStreamUri;
  return config;
}

// A camera whose media calls want this login.
SimCameraConfig camera_with_login(const std::string& user, const std::string& password) {
  SimCameraConfig config = camera_config();
  config.user = user;
  config.password = password;
  return config;
}

// Only one simulator is alive at a time. Each call to start replaces camera_ and destroys the
// previous simulator, so a reference returned by an earlier start must not be used after the next
// one.
class DeviceQuery : public ::testing::Test {
 protected:
  // The tuning is process-wide, so the discovery port and time-outs a test sets are reset here and
  // do not carry into the next test.
  void TearDown() override { onvif_tuning() = OnvifTuning(); }

  // The probe is aimed at this simulator's own discovery port. Tests that need a shorter or longer
  // exchange time-out set it after calling start, which would otherwise leave it at 3000 ms.
  CameraSimulator& start(SimCameraConfig config) {
    camera_ = std::make_unique<CameraSimulator>(std::move(config));
    onvif_tuning().discovery_port = camera_->discovery_port();
    onvif_tuning().exchange_timeout_ms = 3000;
    return *camera_;
  }

  // getOnvifRTSPStream; the URI or "" on -1, with what it logged.
  std::string query(const char* user, const char* password, std::string* log = nullptr) {
    // Starting from null lets the check below tell whether the call handed back a string.
    char* uri = nullptr;
    ::testing::internal::CaptureStdout();
    // The library prints its progress and errors to standard output, so that output is captured
    // around the call, and the tests search the captured text.
    const int result = getOnvifRTSPStream(kCameraIp, 80, user, password, &uri);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (log) *log = printed;
    // A result of 0 must come with a URI, and any other result must leave uri null.
    EXPECT_EQ(result == 0, uri != nullptr);
    // The text is copied before the buffer the library allocated is released with std::free.
    std::string text = uri ? uri : "";
    std::free(uri);
    return text;
  }

  std::unique_ptr<CameraSimulator> camera_;
};

TEST_F(DeviceQuery, WholeSequenceWithDigestAuthentication) {
  SimCameraConfig config = camera_with_login("admin", "Pa55:word");
  CameraSimulator& camera = start(config);

  std::string log;
  // The password contains a colon. Later checks confirm that neither it nor any digest made from
  // it appears in the log.
  EXPECT_EQ(query("admin", "Pa55:word", &log), kStreamUri);

  // The probe: a fresh GUID as MessageID, the discovery To and Probe Action.
  ASSERT_EQ(camera.probes().size(), 1u);
  const std::string probe = camera.probes()[0];
  // MessageID must be an upper-case GUID in braces, that is 8-4-4-4-12 hex digits.
  EXPECT_TRUE(std::regex_match(element_text(probe, "MessageID"),
                               std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")))
      << element_text(probe, "MessageID");
  EXPECT_EQ(element_text(probe, "To"), "urn:schemas-xmlsoap-org:ws:2005:04:discovery");
  EXPECT_EQ(element_text(probe, "Action"), "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe");
  // The Types element must directly follow the opening Probe tag.
  EXPECT_NE(probe.find("Probe><wsdd:Types"), std::string::npos) << probe;

  // The camera's clock first (no login), then GetCapabilities without one.
  std::vector<SimRequest> requests = camera.requests();
  // Given credentials, the camera's clock is read before anything else, which makes four HTTP
  // requests in all.
  ASSERT_EQ(camera.operations(), (std::vector<std::string>{"GetSystemDateAndTime", "GetCapabilities",
                                                           "GetProfiles", "GetStreamUri"}));
  EXPECT_FALSE(requests[0].has_security);
  EXPECT_EQ(requests[0].path, "/onvif/device_service");
  // Dropping the clock request leaves requests in the order GetCapabilities, GetProfiles,
  // GetStreamUri for the indices below.
  requests.erase(requests.begin());
  // GetCapabilities asks for the Media category only, and it goes out without a security header.
  EXPECT_EQ(element_text(requests[0].body, "Category"), "Media");
  EXPECT_FALSE(requests[0].has_security);
  // GetProfiles goes to the media service's path, not the device service.
  EXPECT_EQ(requests[1].path, "/onvif/media");
  // Both media calls carry a UsernameToken for admin whose password digest the simulator verifies,
  // with Created in UTC to the second and ending in Z.
  for (const SimRequest& request : {requests[1], requests[2]}) {
    EXPECT_TRUE(request.digest_ok) << request.operation;
    EXPECT_FALSE(request.has_addressing) << "only the token goes in the header";
    EXPECT_EQ(request.username, "admin");
    EXPECT_TRUE(std::regex_match(request.created,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  }
  // Created is stamped once and reused, while each call gets a nonce of its own, so the two
  // digests still differ.
  EXPECT_EQ(requests[1].created, requests[2].created) << "one time record per query";
  EXPECT_NE(requests[1].nonce, requests[2].nonce);
  // P720 is chosen (1280x720 is the highest of at most 720 lines), requested as RTP-Unicast over
  // UDP.
  EXPECT_EQ(element_text(requests[2].body, "ProfileToken"), "P720");
  EXPECT_EQ(element_text(requests[2].body, "Stream"), "RTP-Unicast");
  EXPECT_EQ(element_text(requests[2].body, "Protocol"), "UDP");

  EXPECT_NE(log.find("Media->XAddr:http://127.0.0.2:"), std::string::npos) << log;
  // The profile index counts from zero: P1080 is profile 0 and P720 is profile 1.
  EXPECT_NE(log.find("profile 1 = second, resolution = 1280*720\n"), std::string::npos) << log;
  EXPECT_NE(log.find("profile name = second, resolution = 1280*720\n"), std::string::npos);
  EXPECT_EQ(log.find("Pa55:word"), std::string::npos);
  // The digest of the GetProfiles token must not be printed either.
  EXPECT_EQ(log.find(requests[1].digest), std::string::npos) << "no digest in the log";
}

// For kSmallest the winner has the fewest pixels. In the "fewest pixels" row, C has the fewest
// lines at 640x240=153600 pixels, but B wins with 352x288=101376. Ties keep the first profile: A
// and D are both 640x360, so A wins.
TEST_F(DeviceQuery, ProfileChoice) {
  const struct {
    const char* name;
    std::vector<SimProfile> profiles;
    const char* main;      // the profile asked for, nullptr: none qualifies
    const char* smallest;  // the sub stream's
  } cases[] = {
      {"the highest of at most 720 lines",
       {{"A", "a", "H264", 1920, 1080}, {"B", "b", "H264", 1280, 720}, {"C", "c", "H264", 640, 360}},
       "B", "C"},
      {"two of 720: the first; two smallest: the first",
       {{"A", "a", "H264", 640, 360}, {"B", "b", "H264", 1280, 720}, {"C", "c", "H264", 960, 720},
        {"D", "d", "H264", 640, 360}},
       "B", "A"},
      {"721 lines is too many", {{"A", "a", "H264", 1280, 721}, {"B", "b", "H264", 704, 576}}, "B",
       "B"},
      {"no encoder configuration is passed over",
       {{"A", "a", "", 0, 0}, {"B", "b", "H264", 640, 480}}, "B", "B"},
      {"other encodings, even ones newer than the schema",
       {{"A", "a", "JPEG", 160, 120}, {"B", "b", "H265", 1280, 720}, {"C", "c", "H264", 320, 240}},
       "C", "C"},
      {"fewest pixels, not fewest lines",
       {{"A", "a", "H264", 1280, 720}, {"B", "b", "H264", 352, 288}, {"C", "c", "H264", 640, 240}},
       "A", "B"},
      {"only 1080", {{"A", "a", "H264", 1920, 1080}}, nullptr, "A"},
      {"JPEG only", {{"A", "a", "JPEG", 640, 480}}, nullptr, nullptr},
      {"no profiles", {}, nullptr, nullptr},
  };
  // Each case runs once per choice, each time against a fresh simulator, so the request counts
  // below belong to that run alone.
  for (const auto& c : cases) {
    for (const OnvifStreamChoice choice : {OnvifStreamChoice::kMain, OnvifStreamChoice::kSmallest}) {
      const char* expected = choice == OnvifStreamChoice::kMain ? c.main : c.smallest;
      const std::string label = std::string(c.name) +
                                (choice == OnvifStreamChoice::kMain ? " (main)" : " (smallest)");
      SimCameraConfig config = camera_config();
      config.profiles = c.profiles;
      CameraSimulator& camera = start(config);
      char* uri = nullptr;
      ::testing::internal::CaptureStdout();
      // Empty credentials: no clock request and no token, so a successful run makes exactly three
      // requests.
      const int result = onvif_query_stream_uri(kCameraIp, "", "", choice, &uri);
      const std::string log = ::testing::internal::GetCapturedStdout();
      // Only the request's ProfileToken is checked, so the URI is released unread.
      std::free(uri);
      if (expected) {
        EXPECT_EQ(result, 0) << label << log;
        const std::vector<SimRequest> requests = camera.requests();
        ASSERT_EQ(requests.size(), 3u) << label;
        EXPECT_EQ(element_text(requests[2].body, "ProfileToken"), expected) << label;
        EXPECT_FALSE(requests[1].has_security) << "no credentials, no token";
      } else {
        // When no profile qualifies, the query stops after GetProfiles without asking for a URI,
        // and the message depends on the choice.
        EXPECT_EQ(result, -1) << label;
        const char* why = choice == OnvifStreamChoice::kMain
                              ? "could not find h264 resolution <= 720 (camera 127.0.0.2)\n"
                              : "could not find h264 profile (camera 127.0.0.2)\n";
        EXPECT_NE(log.find(why), std::string::npos) << label << log;
        EXPECT_EQ(camera.operations().size(), 2u) << label;
      }
    }
  }
}

TEST_F(DeviceQuery, RefusedCredentialsFailTheQuery) {
  SimCameraConfig config = camera_with_login("admin", "right");
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("admin", "wrong", &log), "");
  EXPECT_NE(log.find("soap_call___trt__GetProfiles error: "), std::string::npos) << log;
  EXPECT_NE(log.find("Sender not Authorized (camera 127.0.0.2)\n"), std::string::npos) << log;
  // The wrong password is refused at GetProfiles, after the clock and capabilities requests, so
  // GetStreamUri is never sent.
  EXPECT_EQ(camera.operations().size(), 3u);
  EXPECT_EQ(log.find("wrong"), std::string::npos) << "no password in the log";

  // An empty password sends no token at all; the camera refuses that too.
  EXPECT_EQ(query("admin", "", &log), "");
  // An empty password is logged as such, but the query still reaches the camera, and the last
  // request carries no token.
  EXPECT_NE(log.find("username or password is empty!\n"), std::string::npos);
  EXPECT_FALSE(camera.requests().back().has_security);
}

TEST_F(DeviceQuery, ChineseCredentialsGoOutInUtf8) {
  // The program's text is GBK; the camera's account is kept in UTF-8.
  SimCameraConfig config = camera_config();
  // The simulator keeps the account as UTF-8 bytes.
  config.user = reinterpret_cast<const char*>(u8"管理员");
  config.password = reinterpret_cast<const char*>(u8"密码1");
  CameraSimulator& camera = start(config);
  // Without u8 the literal is in the execution character set.
  const std::string gbk_user = "管理员";
  // This holds only when the source is compiled as GBK, so the library has to convert the
  // credentials to UTF-8 before hashing them.
  ASSERT_NE(gbk_user, config.user) << "compiled as GBK";
  EXPECT_EQ(query("管理员", "密码1"), kStreamUri);
  // The digest verifies only if both the username and the password went out as UTF-8.
  EXPECT_TRUE(camera.requests().back().digest_ok);
}

// The camera checks Created against its own clock; ours is an hour off
// from it (or it keeps its own time zone's time in the answer only).
TEST_F(DeviceQuery, TokenStampedWithTheCamerasClock) {
  const struct {
    int offset_s;
    bool utc_in_answer;
    bool found;
    int year_answered;  // 0: the camera's true year
  } cases[] = {
      {3600, true, true, 0}, {-3600, true, true, 0}, {0, true, true, 0},
      {-86400 * 400, true, true, 0},
      // Without a UTC time the token carries ours, which the camera refuses.
      {3600, false, false, 0},
      // A year no clock can show is no UTC time either (and no overflow).
      {0, true, true, 2147483647}, {0, true, true, -2147483647},
  };
  // The token window is 30 s. With a UTC clock answer the token is stamped with the camera's time,
  // so offsets of an hour or of 400 days still land inside the window. Without one it carries our
  // time, 3600 s outside, and GetProfiles is refused.
  for (const auto& c : cases) {
    SimCameraConfig config = camera_with_login("admin", "pw");
    config.clock_offset_s = c.offset_s;
    config.token_window_s = 30;
    config.utc_in_clock_answer = c.utc_in_answer;
    config.clock_year = c.year_answered;
    CameraSimulator& camera = start(config);
    std::string log;
    EXPECT_EQ(query("admin", "pw", &log), c.found ? kStreamUri : "") << c.offset_s << log;
    const std::vector<SimRequest> requests = camera.requests();
    // Even on refusal there are at least three requests: clock, capabilities and profiles.
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].operation, "GetSystemDateAndTime");
    EXPECT_EQ(requests[2].operation, "GetProfiles");
    EXPECT_EQ(requests[2].created_in_window, c.found) << c.offset_s << " " << requests[2].created;
    // A missing UTC time and an impossible year both take the fallback. With a zero offset our own
    // time still falls inside the window, so those rows succeed.
    if (!c.utc_in_answer || c.year_answered != 0) {
      EXPECT_NE(log.find("GetSystemDateAndTime gave no UTC time, tokens carry ours (camera 127.0.0.2)\n"),
                std::string::npos)
          << log;
    }
  }
}

TEST_F(DeviceQuery, HttpDigestWhenTheCameraAsksForIt) {
  SimCameraConfig config = camera_with_login("admin", "Pa55:word");
  config.http_digest = true;
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("admin", "Pa55:word", &log), kStreamUri) << log;
  // The first refusal brings the challenge; from then on every call
  // carries the digest, and the token beside it.
  std::vector<int> statuses;
  for (const SimRequest& request : camera.requests()) statuses.push_back(request.status);
  EXPECT_EQ(camera.operations(),
            (std::vector<std::string>{"GetSystemDateAndTime", "GetCapabilities", "GetCapabilities",
                                      "GetProfiles", "GetStreamUri"}));
  // The clock request is answered before any challenge. The first GetCapabilities draws the 401
  // challenge and is sent again with the digest.
  EXPECT_EQ(statuses, (std::vector<int>{200, 401, 200, 200, 200}));
  for (const SimRequest& request : camera.requests()) {
    // Every accepted call after the challenge carries both the HTTP digest and the WS-Security
    // token.
    if (request.status == 200 && request.operation != "GetSystemDateAndTime") {
      EXPECT_TRUE(request.http_digest_ok) << request.operation;
      EXPECT_TRUE(request.digest_ok) << request.operation;
    }
  }
  EXPECT_EQ(log.find("Pa55"), std::string::npos) << "no password in the log";

  // A wrong password: one retry, then the failure, logged.
  CameraSimulator& refusing = start(config);
  EXPECT_EQ(query("admin", "wrong", &log), "");
  // A wrong password is retried only once after the challenge, then GetCapabilities fails with the
  // 401 that is logged.
  EXPECT_EQ(refusing.operations(), (std::vector<std::string>{"GetSystemDateAndTime",
                                                             "GetCapabilities", "GetCapabilities"}));
  EXPECT_NE(log.find("soap_call___tds__GetCapabilities error: 401"), std::string::npos) << log;
  EXPECT_NE(log.find("(camera 127.0.0.2)\n"), std::string::npos) << log;

  // A camera that moves to a new nonce after two requests: challenged
  // afresh once, the query still goes through.
  config.digest_nonce_uses = 2;
  CameraSimulator& rotating = start(config);
  EXPECT_EQ(query("admin", "Pa55:word", &log), kStreamUri) << log;
  statuses.clear();
  for (const SimRequest& request : rotating.requests()) statuses.push_back(request.status);
  // The clock and the first challenge come first, then two requests are accepted under the first
  // nonce. After that come two refusals before the last request is accepted.
  EXPECT_EQ(statuses, (std::vector<int>{200, 401, 200, 200, 401, 401, 200})) << log;
  // The rotation is set back to 0 before the anonymous run.
  config.digest_nonce_uses = 0;

  // No credentials: nothing to answer the challenge with, no retry.
  CameraSimulator& anonymous = start(config);
  EXPECT_EQ(query("", "", &log), "");
  // With empty credentials there is no clock request and no retry: the single GetCapabilities is
  // refused and the query ends.
  EXPECT_EQ(anonymous.operations(), std::vector<std::string>{"GetCapabilities"});
}

TEST_F(DeviceQuery, CapabilitiesAskedAgainWithATokenWhenRefused) {
  SimCameraConfig config = camera_with_login("admin", "pw");
  config.capabilities_need_token = true;
  CameraSimulator& camera = start(config);
  EXPECT_EQ(query("admin", "pw"), kStreamUri);
  const std::vector<SimRequest> requests = camera.requests();
  ASSERT_EQ(camera.operations(),
            (std::vector<std::string>{"GetSystemDateAndTime", "GetCapabilities", "GetCapabilities",
                                      "GetProfiles", "GetStreamUri"}));
  // The first GetCapabilities goes out without a token and is refused with 400, then it is
  // repeated with a verified token.
  EXPECT_FALSE(requests[1].has_security);
  EXPECT_EQ(requests[1].status, 400);
  EXPECT_TRUE(requests[2].digest_ok);
  EXPECT_EQ(requests[2].status, 200);
}

TEST_F(DeviceQuery, ServicesOnlyAtTheirOwnPaths) {
  SimCameraConfig config = camera_config();
  config.services_at_own_paths = true;
  CameraSimulator& camera = start(config);
  EXPECT_EQ(query("", ""), kStreamUri);
  // The simulator answers 200 only on a service's own path, so every call went to the path of its
  // service.
  for (const SimRequest& request : camera.requests()) EXPECT_EQ(request.status, 200) << request.path;
}

TEST_F(DeviceQuery, Ipv6LiteralIsProbedNotPrinted) {
  // Unbracketed, gSOAP found no host in the endpoint and wrote the probe to
  // standard output. Nobody answers on ::1 here: -1 after the time-out.
  onvif_tuning().exchange_timeout_ms = 300;
  for (const char* ip : {"::1", "fe80::1"}) {
    char* uri = nullptr;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(getOnvifRTSPStream(ip, 80, "", "", &uri), -1);
    const std::string log = ::testing::internal::GetCapturedStdout();
    // No SOAP envelope may reach standard output, and the failure names the camera as the caller
    // spelled it.
    EXPECT_EQ(log.find("Envelope"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("(camera ") + ip + ")"), std::string::npos) << log;
  }
}

TEST_F(DeviceQuery, Ipv6CameraAnswersUnderAnySpelling) {
  SimCameraConfig config = camera_with_login("admin", "pw");
  config.ip = "::1";
  config.stream_uri = "rtsp://[::1]:8554/live";
  // The same address in two spellings must reach the one camera. Each spelling gets a fresh
  // simulator, so the four operations (clock included, since credentials are given) belong to that
  // spelling alone.
  for (const char* spelling : {"::1", "0:0::1"}) {
    try {
      start(config);
    } catch (const std::exception& error) {
      // start throws when no IPv6 loopback is available, and then the test is skipped rather than
      // failed.
      GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    char* uri = nullptr;
    ::testing::internal::CaptureStdout();
    const int result = getOnvifRTSPStream(spelling, 80, "admin", "pw", &uri);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << spelling << log;
    EXPECT_STREQ(uri ? uri : "", "rtsp://[::1]:8554/live");
    std::free(uri);
    EXPECT_EQ(camera_->operations().size(), 4u) << spelling;
  }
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
  // {self} is the simulator's own service address. It is listed last, after an IPv6 host and an
  // address with no service, and the query must still choose it.
  config.xaddrs =
      "http://[::1]:80/onvif/device_service http://127.0.0.9:1/onvif/device_service {self}";
  start(config);
  EXPECT_EQ(query("", ""), kStreamUri);

  // Only other hosts named: the answer is not used, nothing is asked.
  config.xaddrs = "http://127.0.0.9:1/onvif/device_service";
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("", "", &log), "");
  // When every address names some other host, not even GetCapabilities is sent.
  EXPECT_TRUE(camera.requests().empty());
}

TEST_F(DeviceQuery, NoAnswerOrNoMediaService) {
  SimCameraConfig config = camera_config();
  config.media_service = false;
  CameraSimulator& camera = start(config);
  std::string log;
  EXPECT_EQ(query("", "", &log), "");
  EXPECT_NE(log.find("soap_call___tds__GetCapabilities error: "), std::string::npos) << log;
  // Without a media service the query stops at GetCapabilities, the only request.
  EXPECT_EQ(camera.operations(), std::vector<std::string>{"GetCapabilities"});

  // Nobody answers the probe: -1 once the exchange time-out has passed.
  onvif_tuning().exchange_timeout_ms = 300;
  char* uri = nullptr;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(getOnvifRTSPStream("127.0.0.3", 80, "", "", &uri), -1);
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(uri, nullptr);
  // The log carries soap error 2 for the unanswered probe.
  EXPECT_NE(log.find("soap error 2: "), std::string::npos) << log;
}

TEST_F(DeviceQuery, AnAnswerThatStallsOrNeverEndsIsGivenUp) {
  // Each wait of the trickle is short, and so is each read of the flood:
  // only a bound on the whole answer, in time and in size, ends them.
  const struct {
    const char* camera;
    SimAnswerStyle style;
    const char* operation;
    size_t uri_padding;
    int timeout_ms;  // the flood is given all the time it could want
  } cases[] = {
      {"never answers GetProfiles", SimAnswerStyle::kSilent, "GetProfiles", 0, 1000},
      {"trickles GetStreamUri", SimAnswerStyle::kTrickle, "GetStreamUri", 0, 1000},
      {"sends a 32 MiB stream address", SimAnswerStyle::kNormal, "GetStreamUri", size_t(32) << 20,
       30000},
  };
  for (const auto& row : cases) {
    SimCameraConfig config = camera_config();
    config.answer_style = row.style;
    config.misbehave_on = row.operation;
    config.stream_uri_padding = row.uri_padding;
    CameraSimulator& camera = start(config);
    // Set after start, which would otherwise put it back to 3000 ms.
    onvif_tuning().exchange_timeout_ms = row.timeout_ms;
    std::string log;
    const std::string uri = query("", "", &log);
    // On failure the message gives the returned URI's size rather than its text, which may be 32
    // MiB.
    EXPECT_TRUE(uri.empty()) << row.camera << ": a URI of " << uri.size() << " bytes";
    EXPECT_NE(log.find(std::string("soap_call___trt__") + row.operation + " error: "),
              std::string::npos)
        << row.camera << ": " << log.substr(0, 2000);
    // The misbehaving operation is the last one asked, so the query gave up instead of going on.
    EXPECT_EQ(camera.operations().back(), row.operation) << row.camera;
  }
}

// start_ptz builds the standard camera with or without a PTZ service. nudge calls without
// credentials and keeps whatever the library printed in last_log_.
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
    // Without credentials there is no clock request and no token on any call.
    const int result = onvif_ptz_nudge(kCameraIp, direction);
    last_log_ = ::testing::internal::GetCapturedStdout();
    return result;
  }

  std::string last_log_;
};

TEST_F(PtzNudge, EachDirectionMovesForAShortTime) {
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
    // Capabilities are asked for all categories. Profiles come from the media service, and
    // GetPresets and ContinuousMove go to the PTZ service.
    ASSERT_EQ(camera.operations(), (std::vector<std::string>{"GetCapabilities", "GetProfiles",
                                                             "GetPresets", "ContinuousMove"}));
    EXPECT_EQ(element_text(requests[0].body, "Category"), "All");
    EXPECT_EQ(requests[1].path, "/onvif/media") << "profiles are the media service's";
    EXPECT_EQ(requests[2].path, "/onvif/ptz");
    EXPECT_EQ(requests[3].path, "/onvif/ptz");
    for (const SimRequest& request : requests) EXPECT_FALSE(request.has_security);
    const std::string& move = requests[3].body;
    // The first profile is used even though it is the largest.
    EXPECT_EQ(element_text(move, "ProfileToken"), "P1080") << "the first profile";
    EXPECT_EQ(element_attribute(move, "PanTilt", "x"), c.x) << c.direction;
    EXPECT_EQ(element_attribute(move, "PanTilt", "y"), c.y) << c.direction;
    EXPECT_EQ(element_attribute(move, "PanTilt", "space"), "");
    EXPECT_EQ(element_attribute(move, "Zoom", "x"), "0");
    // PT1S is a one-second duration.
    EXPECT_EQ(element_text(move, "Timeout"), "PT1S") << "the camera stops by itself";
  }
}

TEST_F(PtzNudge, EveryCallCarriesTheLoginAtItsOwnService) {
  SimCameraConfig config = camera_with_login("admin", "pw");
  config.ptz_service = true;
  // The camera's clock is an hour behind, so the tokens pass the 30 s window only if they are
  // stamped with the time read from the camera.
  config.clock_offset_s = -3600;
  config.token_window_s = 30;
  config.services_at_own_paths = true;
  // Every service answers only on its own path.
  CameraSimulator& camera = start(config);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(onvif_ptz_nudge_as(kCameraIp, "admin", "pw", kPtzRight), 0);
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(camera.operations(), (std::vector<std::string>{"GetSystemDateAndTime", "GetCapabilities",
                                                           "GetProfiles", "GetPresets",
                                                           "ContinuousMove"}))
      << log;
  for (const SimRequest& request : camera.requests()) {
    EXPECT_EQ(request.status, 200) << request.operation;
    // The clock and capabilities requests go out without a login. Every later call must carry a
    // verified token stamped inside the window.
    if (request.operation != "GetSystemDateAndTime" && request.operation != "GetCapabilities") {
      EXPECT_TRUE(request.digest_ok && request.created_in_window) << request.operation;
    }
  }

  // Refused: the failing step and the camera are named.
  ::testing::internal::CaptureStdout();
  // The wrong password is refused at GetProfiles, so no move is sent.
  EXPECT_EQ(onvif_ptz_nudge_as(kCameraIp, "admin", "wrong", kPtzRight), -1);
  const std::string refused = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(refused.find("soap_call___trt__GetProfiles error: "), std::string::npos) << refused;
  EXPECT_NE(refused.find("Sender not Authorized (camera 127.0.0.2)\n"), std::string::npos);
  EXPECT_EQ(refused.find("wrong"), std::string::npos);
}

TEST_F(PtzNudge, RefusedWithoutSendingOrWithoutService) {
  CameraSimulator& camera = start_ptz(true, camera_config().profiles);
  // Invalid directions are refused before any probe goes out.
  EXPECT_EQ(nudge(0), -1);
  EXPECT_EQ(nudge(5), -1);
  EXPECT_TRUE(camera.probes().empty()) << "nothing sent for a bad direction";

  CameraSimulator& no_ptz = start_ptz(false, camera_config().profiles);
  EXPECT_EQ(nudge(kPtzLeft), -1);
  EXPECT_NE(last_log_.find("soap_call___tds__GetCapabilities error: no PTZ service (camera 127.0.0.2)\n"),
            std::string::npos)
      << last_log_;
  // Without a PTZ service the nudge stops after GetCapabilities and logs the reason.
  EXPECT_EQ(no_ptz.operations(), std::vector<std::string>{"GetCapabilities"});

  CameraSimulator& no_profiles = start_ptz(true, {});
  EXPECT_EQ(nudge(kPtzUp), -1);
  // With no profile to move, the nudge stops after GetProfiles.
  EXPECT_EQ(no_profiles.operations(), (std::vector<std::string>{"GetCapabilities", "GetProfiles"}));
}

}  // namespace

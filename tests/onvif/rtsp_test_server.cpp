#include "tests/onvif/rtsp_test_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace onvif_test {
namespace {

constexpr int kStartTimeoutMs = 30000;

}  // namespace

RtspTestServer::RtspTestServer(RtspServerOptions options) { start(options); }

RtspTestServer::~RtspTestServer() { kill_now(); }

void RtspTestServer::start(const RtspServerOptions& options) {
  std::vector<std::string> args = {RTSP_SERVER_PYTHON, RTSP_SERVER_SCRIPT,
                                   "--address", options.address,
                                   "--port", std::to_string(options.port),
                                   "--mount", options.mount};
  if (!options.user.empty()) {
    args.insert(args.end(), {"--user", options.user, "--password", options.password});
  }
  if (!options.audio) args.push_back("--no-audio");
  if (options.sdp_parameter_sets_only) args.push_back("--sdp-parameter-sets");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  if (spawned != 0) {
    pid_ = -1;
    error_ = std::string("cannot start ") + RTSP_SERVER_PYTHON;
    return;
  }

  // Its first line: "ready <port>".
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd entry{stdout_fd_, POLLIN, 0};
    char buffer[256];
    ssize_t n = 0;
    if (poll(&entry, 1, kStartTimeoutMs) <= 0 || (n = read(stdout_fd_, buffer, sizeof buffer)) <= 0) {
      error_ = "the RTSP server did not start (GStreamer's RTSP server and plugins installed?): " + line;
      return;
    }
    line.append(buffer, size_t(n));
  }
  if (line.rfind("ready ", 0) != 0) {
    error_ = "the RTSP server said: " + line;
    return;
  }
  port_ = std::stoi(line.substr(6));
}

void RtspTestServer::kill_now() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (stdin_fd_ >= 0) close(stdin_fd_);
  if (stdout_fd_ >= 0) close(stdout_fd_);
  stdin_fd_ = stdout_fd_ = -1;
}

void RtspTestServer::freeze() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void RtspTestServer::thaw() {
  if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace onvif_test

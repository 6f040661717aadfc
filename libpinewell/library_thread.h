// Threads of the library with a stack of a chosen size (the library's
// threads run small loops; 1 MiB each keeps many of them cheap).
#pragma once
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace pinewell {

constexpr size_t kLibraryThreadStack = 1 << 20;

class LibraryThread {
 public:
  LibraryThread() = default;
  ~LibraryThread();  // joins a thread still running
  LibraryThread(const LibraryThread&) = delete;
  LibraryThread& operator=(const LibraryThread&) = delete;

  // False when the thread could not be made.
  bool start(std::function<void()> body, size_t stack_bytes = kLibraryThreadStack);
  void join();
  bool running() const { return started_; }

 private:
  pthread_t thread_{};
  bool started_ = false;
};

// Starts a thread that nobody joins; false when it could not be made.
bool start_detached_thread(std::function<void()> body, size_t stack_bytes = kLibraryThreadStack);

}  // namespace pinewell

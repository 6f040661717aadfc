/*
 * Starts POSIX threads that run a std::function with a chosen stack size. A thread is either
 * joinable through LibraryThread, which joins in its destructor, or detached. The function is
 * moved to the heap and handed to the new thread, whose run_body owns it and frees it after the
 * call; when pthread_create fails, create frees it instead.
 */
#include "libpinewell/library_thread.h"

#include <memory>

namespace pinewell {
namespace {

void* run_body(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

bool create(pthread_t* thread, std::function<void()> body, size_t stack_bytes, bool detached) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, stack_bytes);
  if (detached) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* argument = new std::function<void()>(std::move(body));
  int result = pthread_create(thread, &attributes, run_body, argument);
  pthread_attr_destroy(&attributes);
  if (result != 0) delete argument;
  return result == 0;
}

}  // namespace

LibraryThread::~LibraryThread() { join(); }

bool LibraryThread::start(std::function<void()> body, size_t stack_bytes) {
  // A started thread must be joined before another start succeeds.
  if (started_) return false;
  started_ = create(&thread_, std::move(body), stack_bytes, false);
  return started_;
}

void LibraryThread::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

bool start_detached_thread(std::function<void()> body, size_t stack_bytes) {
  pthread_t thread;
  return create(&thread, std::move(body), stack_bytes, true);
}

}  // namespace pinewell

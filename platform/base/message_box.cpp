/*
 * Routes messages meant for the user through one replaceable handler, kept in a mutex-guarded
 * global. With no handler set, the text is printed to standard output; the terminal handler serves
 * runs without a display. A terminal question blocks in wait_for_answer until a y/n line arrives
 * on standard input or end_waiting_questions sets the shared questions_ended flag.
 * use_terminal_message_boxes clears that flag before installing the handler.
 */
#include "platform/base/message_box.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/base/text_codec.h"

namespace platform {

static std::mutex handler_lock;
static MessageBoxHandler handler;

void set_message_box_handler(MessageBoxHandler h) {
  std::lock_guard<std::mutex> guard(handler_lock);
  handler = std::move(h);
}

int show_message_box(const char* text, const char* caption, unsigned type) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> guard(handler_lock);
    // The handler is copied under the lock and called outside it, so a handler may itself replace
    // the handler.
    h = handler;
  }
  if (h) return h(text ? text : "", caption ? caption : "", type);
  std::printf("[message] %s\n", gbk_to_utf8(text ? text : "").c_str());
  std::fflush(stdout);
  // The low four bits hold the buttons: MB_YESNO|MB_ICONQUESTION is 0x24, masked to 4, so IDYES;
  // MB_OKCANCEL gets IDOK.
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

namespace {

std::mutex question_lock;
std::condition_variable question_ended;
bool questions_ended = false;

bool is_question(unsigned type) { return (type & 0xF) != MB_OK; }

int yes_answer(unsigned type) { return (type & 0xF) == MB_OKCANCEL ? IDOK : IDYES; }
int no_answer(unsigned type) { return (type & 0xF) == MB_OKCANCEL ? IDCANCEL : IDNO; }

// Only a program in the terminal's foreground may read it: a background one
// would be stopped by the terminal for trying.
bool terminal_can_answer() { return isatty(0) && tcgetpgrp(0) == getpgrp(); }

// 1 yes, 0 no, -1 neither.
int read_answer(const std::string& line) {
  std::string word;
  // All whitespace is dropped, not only at the ends, and case is folded: " Y e s " reads as "yes".
  for (char c : line)
    if (!std::isspace(static_cast<unsigned char>(c))) word.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  if (word == "y" || word == "yes") return 1;
  if (word == "n" || word == "no") return 0;
  return -1;
}

// Waits until the question is answered on the terminal or the program ends.
int wait_for_answer(unsigned type) {
  // Characters collect here across polls until a newline ends the line.
  std::string line;
  // The lock is held only while questions_ended is checked or waited on, and released around
  // terminal reads so end_waiting_questions is never kept waiting.
  std::unique_lock<std::mutex> guard(question_lock);
  while (!questions_ended) {
    if (terminal_can_answer()) {
      guard.unlock();
      pollfd p{0, POLLIN, 0};
      // The 200 ms limit lets the loop recheck questions_ended and the foreground between
      // keystrokes.
      if (poll(&p, 1, 200) > 0) {
        char c = 0;
        ssize_t n = read(0, &c, 1);
        if (n <= 0) {
          // The terminal is gone: nobody can answer any more.
          guard.lock();
          // Waits for end_waiting_questions, then the loop's end answers No or Cancel.
          question_ended.wait(guard, [] { return questions_ended; });
          break;
        }
        if (c == '\n') {
          int answer = read_answer(line);
          line.clear();
          if (answer >= 0) return answer ? yes_answer(type) : no_answer(type);
          std::fputs("Please answer y or n.\n", stderr);
        } else {
          line.push_back(c);
        }
      }
      guard.lock();
    } else {
      // In the background the question is rechecked every 500 ms, so it becomes answerable once
      // the program is brought to the foreground.
      question_ended.wait_for(guard, std::chrono::milliseconds(500));
    }
  }
  return no_answer(type);
}

int terminal_box(const char* text, const char* caption, unsigned type) {
  std::string shown = gbk_to_utf8(caption) + ": " + gbk_to_utf8(text);
  while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
  if (!is_question(type)) {
    std::fprintf(stderr, "[Tarnwick] %s\n", shown.c_str());
    return IDOK;
  }
  {
    std::lock_guard<std::mutex> guard(question_lock);
    // A question asked after the program began ending is answered No or Cancel at once, without
    // being printed.
    if (questions_ended) return no_answer(type);
  }
  std::fprintf(stderr,
               "[Tarnwick] question: %s\n"
               "  There is no display to ask it on, so Tarnwick waits for an answer. Meanwhile the cameras\n"
               "  already started go on recording and remote viewers can connect.\n"
               "  %s"
               "Ctrl+C (or kill %d) answers No and ends Tarnwick: the cameras stop and their\n"
               "  recordings are finished.\n",
               shown.c_str(), terminal_can_answer() ? "Type y (yes) or n (no) and Enter to answer. " : "",
               int(getpid()));
  return wait_for_answer(type);
}

}  // namespace

void use_terminal_message_boxes() {
  {
    std::lock_guard<std::mutex> guard(question_lock);
    questions_ended = false;
  }
  set_message_box_handler(terminal_box);
}

void end_waiting_questions() {
  std::lock_guard<std::mutex> guard(question_lock);
  questions_ended = true;
  // Wakes every waiter: those pausing in the background and those whose terminal is gone.
  question_ended.notify_all();
}

}  // namespace platform

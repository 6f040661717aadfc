/*
 * Numbers come from one process-wide atomic counter starting at 1; each thread keeps its own
 * current number, initially 0.
 */
#include "capture/raw_picture_number.h"

#include <atomic>

namespace {

std::atomic<uint64_t> last_number{0};
thread_local uint64_t current_number = 0;

}  // namespace

uint64_t raw_picture_number_new() { return last_number.fetch_add(1) + 1; }

void raw_picture_number_set(uint64_t number) { current_number = number; }

uint64_t raw_picture_number() { return current_number; }

/*
 * Implements the bounded sound queue: push copies a block before taking the lock, then appends it,
 * dropping the oldest block when full; pop hands blocks out oldest first. total_ always equals the
 * sum of the held blocks' lengths.
 */
#include "capture/audio_queue.h"

#include <new>

bool AudioQueue::push(const uint8_t* data, int length) {
  if (length < 0 || (length > 0 && !data)) return false;
  std::unique_ptr<AudioBlock> block(new (std::nothrow) AudioBlock);
  if (!block) return false;
  // The copy is made before taking the lock, so the lock covers only the deque update.
  try {
    block->data.assign(data, data + length);
  } catch (const std::bad_alloc&) {
    return false;
  }
  block->length = length;
  std::lock_guard<std::mutex> guard(lock_);
  // At a capacity of 100 blocks of 800 bytes, a push removes 800 and adds 800, so total_ stays at
  // 80000 and dropped_ grows by one.
  if (int(blocks_.size()) >= capacity_) {
    total_ -= blocks_.front()->length;
    blocks_.pop_front();
    ++dropped_;
  }
  total_ += length;
  blocks_.push_back(std::move(block));
  return true;
}

std::unique_ptr<AudioBlock> AudioQueue::pop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (blocks_.empty()) return nullptr;
  std::unique_ptr<AudioBlock> block = std::move(blocks_.front());
  blocks_.pop_front();
  total_ -= block->length;
  return block;
}

void AudioQueue::clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // dropped_ is not reset.
  blocks_.clear();
  total_ = 0;
}

int AudioQueue::count() const {
  std::lock_guard<std::mutex> guard(lock_);
  return int(blocks_.size());
}

long AudioQueue::total_bytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return total_;
}

long AudioQueue::dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

// The sound blocks of a PC camera between the sound driver's thread, which
// pushes each recorded block, and the capture thread, which pops one block
// per cycle. The queue is bounded: when the capture thread falls behind
// (a slow taker, a stalled cycle) the oldest blocks go, so that memory
// stays bounded and the sound stays close to the picture.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct AudioBlock {
  int length;  // bytes
  std::vector<uint8_t> data;
};

// 100 blocks of 800 bytes hold five seconds of sound.
constexpr int kAudioQueueCapacity = 100;

class AudioQueue {
 public:
  explicit AudioQueue(int capacity = kAudioQueueCapacity) : capacity_(capacity) {}

  // Appends a copy of the bytes (length 0 makes an empty block); drops the
  // oldest block when the queue is full. False when memory runs out.
  bool push(const uint8_t* data, int length);
  // The oldest block, or null when the queue is empty.
  std::unique_ptr<AudioBlock> pop();
  // Frees every block.
  void clear();

  int count() const;
  long total_bytes() const;
  long dropped() const;

 private:
  const int capacity_;
  mutable std::mutex lock_;
  std::deque<std::unique_ptr<AudioBlock>> blocks_;
  long total_ = 0;
  long dropped_ = 0;
};

// The AVI writer's buffered file output: a 1 MiB buffer in front of a C
// stream, with little-endian and four-character-code stores. Small chunks
// cost one copy; a block that would leave 32 KiB or less of the buffer goes
// to the file directly after the buffered bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

class AviOutput {
 public:
  enum : int { kNoFile = -1, kIoError = -2 };
  static constexpr int kBufferSize = 0x100000;
  static constexpr int kDirectWriteMargin = 0x8000;

  // The output does not own the stream; a null stream fails every write.
  explicit AviOutput(FILE* file);

  void put_byte(uint8_t value);
  void put_block(const void* data, int length);
  void put_le16(uint16_t value);
  void put_le32(uint32_t value);
  void put_fourcc(const char* code);

  // Writes the buffered bytes and flushes the stream: 0, kNoFile or kIoError.
  int flush_buffer();
  // Flushes, then writes the block unbuffered: its length or an error code.
  int put_data_no_buf(const void* data, int length);
  // SEEK_SET or SEEK_CUR after a flush: 0 or an error code (other whence
  // values give kNoFile, as no file could be positioned that way).
  int seek(int64_t offset, int whence);
  // File position of the next byte written, -1 without a file.
  int64_t tell() const;

  // The first error any operation met, 0 while there was none. Puts return
  // nothing, so the writer checks this after each chunk.
  int error() const { return error_; }

 private:
  int space_left() const { return kBufferSize - int(used_); }
  int note(int result);  // keeps the first error, passes the result on

  FILE* file_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
  int64_t buffer_position_ = 0;  // file position of buffer_[0]
  int error_ = 0;
};

/*
 * Buffers the AVI writer's output in front of a C stream and keeps the first error any operation
 * met. Puts either copy into the buffer or go straight to the file. flush_buffer, put_data_no_buf
 * and seek all write the buffered bytes first, so buffer_position_ plus used_ stays the file
 * position that tell reports.
 */
#include "export/avi_output.h"

#include <cstring>

AviOutput::AviOutput(FILE* file) : file_(file), buffer_(kBufferSize) {}

int AviOutput::note(int result) {
  if (result < 0 && error_ == 0) error_ = result;
  return result;
}

void AviOutput::put_byte(uint8_t value) {
  // Flushing at one byte left, not zero, keeps used_ below kBufferSize.
  if (space_left() <= 1) flush_buffer();
  buffer_[used_++] = value;
}

void AviOutput::put_block(const void* data, int length) {
  if (length <= 0) return;
  int remaining = space_left() - length;
  // With an empty buffer, a 1000-byte block leaves 1047576 bytes, more than the margin, so it is
  // only copied. A block leaving 1 to 32767 bytes is copied and the buffer is then flushed. Any
  // other block goes to the file unbuffered.
  if (remaining > kDirectWriteMargin || (remaining > 0 && remaining < kDirectWriteMargin)) {
    memcpy(buffer_.data() + used_, data, size_t(length));
    used_ += size_t(length);
    if (remaining < kDirectWriteMargin) flush_buffer();
    return;
  }
  put_data_no_buf(data, length);
}

void AviOutput::put_le16(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  put_block(bytes, 2);
}

void AviOutput::put_le32(uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  put_block(bytes, 4);
}

void AviOutput::put_fourcc(const char* code) { put_block(code, 4); }

int AviOutput::flush_buffer() {
  if (!file_) {
    used_ = 0;  // nowhere to go: drop it rather than overrun the buffer
    return note(kNoFile);
  }
  size_t pending = used_;
  // used_ is cleared before the write, so a failed write drops these bytes while note keeps the
  // error.
  used_ = 0;
  buffer_position_ += int64_t(pending);
  if (pending && fwrite(buffer_.data(), 1, pending, file_) != pending) {
    perror("fwrite(flush_buffer)");
    return note(kIoError);
  }
  if (fflush(file_) != 0) {
    perror("fflush(flush_buffer)");
    return note(kIoError);
  }
  return 0;
}

int AviOutput::put_data_no_buf(const void* data, int length) {
  if (!file_) return note(kNoFile);
  int flushed = flush_buffer();
  if (flushed < 0) return flushed;
  buffer_position_ += length;
  if (fwrite(data, 1, size_t(length), file_) != size_t(length)) {
    perror("fwrite(put_data_no_buf)");
    return note(kIoError);
  }
  if (fflush(file_) != 0) {
    perror("fflush(put_data_no_buf)");
    return note(kIoError);
  }
  return length;
}

int AviOutput::seek(int64_t offset, int whence) {
  if (!file_) return note(kNoFile);
  if (whence != SEEK_SET && whence != SEEK_CUR) return kNoFile;
  int flushed = flush_buffer();
  if (flushed < 0) return flushed;
  if (fseek(file_, long(offset), whence) != 0) {
    perror("fseek(url_fseek)");
    return note(kIoError);
  }
  // Relative seeks land wherever the stream says, not at `offset`.
  buffer_position_ = ftell(file_);
  return 0;
}

int64_t AviOutput::tell() const {
  if (!file_) return -1;
  return buffer_position_ + int64_t(used_);
}

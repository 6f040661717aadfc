// Numbers of the pictures a capture thread hands to its raw fan-out.
//
// A capture whose camera delivered nothing new within the same stamped
// second hands on the very pictures it handed on the cycle before. It says
// so by handing them on under the same number: a taker on the capture's
// thread (an encoder storing its newest picture, the motion detector) that
// gets the number of the picture it took last knows the bytes are the same
// without looking at them. Numbers are unique in the process, so pictures
// of another capture never share one; 0 means "not numbered" and is never
// taken for a repeat.
#pragma once
#include <cstdint>

// A number no picture had before.
uint64_t raw_picture_number_new();
// The number of the pictures the calling thread hands on from now on.
void raw_picture_number_set(uint64_t number);
// The number of the picture being handed on on this thread, or 0.
uint64_t raw_picture_number();
// Whether a picture numbered `number` is the one numbered `before`.
inline bool raw_picture_repeats(uint64_t number, uint64_t before) {
  return number != 0 && number == before;
}

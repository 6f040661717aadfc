// The picture of a motion snapshot: a YV12 main picture turned into RGB and
// written as a baseline JPEG of quality 70 with libjpeg.
#pragma once
#include <cstdint>
#include <memory>

// Bytes of a YV12 picture of that size (Y, then V and U at half width and
// half height), or 0 for a size that is not a positive even one.
int yv12_picture_length(int width, int height);

// RGB (R, G, B per pixel, top row first) of a YV12 picture, with the
// limited-range BT.601 equations in 16.16 fixed point; each 2x2 block of
// pixels shares one U and one V sample. Null for a size that is not
// positive and even, a picture shorter than the size needs, or when memory
// runs out.
std::unique_ptr<uint8_t[]> yv12_to_rgb24(int width, int height, const uint8_t* yv12, int length);

// Writes `rgb` (top row first) as a JPEG file. 0, or -1 when the file cannot
// be created or written (a full disk included): libjpeg's errors come back
// here instead of ending the process. A file that failed part way stays as
// far as it got; the caller decides what to do with it.
int write_snapshot_jpeg(const char* path, const uint8_t* rgb, int width, int height);

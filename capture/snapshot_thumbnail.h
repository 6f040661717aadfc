// The 320x240 thumbnail of a motion snapshot, made by the external
// converter (FFmpeg's command-line program): the "ffmpeg" in the program
// folder when there is one, else the one on the search path.
#pragma once
#include <string>

constexpr int kThumbnailConverterTimeoutMs = 30000;

// The converter program to start.
std::string thumbnail_converter_program();

// Scales the picture into its thumbnail (thumbnail_path_of). The converter
// writes a file of its own beside it, which replaces the thumbnail only
// when the converter succeeded, so a viewer never reads a half-written
// thumbnail and a failure leaves the thumbnail as it was. A converter that
// overruns `timeout_ms` is killed. 0, or -1 (logged) when it could not run,
// failed or left nothing.
int make_snapshot_thumbnail(const std::string& picture_path, int timeout_ms);

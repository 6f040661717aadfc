// The motion detector of a channel. It sees every main picture (YV12) of
// the channel's capture. While the channel's motion schedule is active and
// the snapshot interval has passed, it compares the picture with the
// previous one and saves a JPEG snapshot with a thumbnail when enough of it
// changed. It also answers the remote viewers' snapshot queries (see
// snapshot_list.h).
//
// A still picture is not a stalled camera: a dark room or a digital source
// may send the same pixels for hours. Whether the camera still delivers is
// the capture's to tell, by the samples it receives (camera_capture.h).
#pragma once
#include <cstdint>

#include "capture/ops_object.h"
#include "capture/snapshot_list.h"
#include "store/config_files.h"

constexpr int kSnapshotRootSize = 512;
// The previous picture is kept in a buffer sized for the largest stream.
constexpr int kMotionPictureCapacity = 1920 * 1080 * 3;
// More files than this in a channel's folder make room before a snapshot
// (pictures and thumbnails both count: about 500 snapshots).
constexpr int kSnapshotFolderFileLimit = 1001;

// A MotionDetector for the channel, its snapshots below "<root>/md"; null
// for a null root or config, a root too long for the snapshot paths, or
// when memory runs out.
MotionDetector* motion_detector_create(int channel, const char* root, const MotionConfig* config);

// One main picture: 0, or -1 for a null state, no data, or a picture
// larger than kMotionPictureCapacity (then nothing is looked at). The
// first picture, and the first after a change of size, only primes the
// comparison. Runs on the capture thread, which only compares and copies:
// a snapshot's files (the picture, its full-size thumbnail, then the
// converter's 320x240 one) are written by the detector's own worker thread
// afterwards.
int detect_motion(void* state, int width, int height, const uint8_t* data, int length);
// A new recording root: 0; -1 (the old one kept) for a null or too long one.
int motion_set_root(void* state, const char* root);
int motion_get_config(void* state, MotionConfig* out);
int motion_set_config(void* state, const MotionConfig* config);
// The days of the month with snapshots; -1 for a null state or array.
int motion_month_calendar(void* state, int year, int month, int32_t days[31]);
// The snapshots between two times (seconds since 1970); null for a null
// state or when memory runs out.
SnapshotList* motion_open_snapshot_list(void* state, uint32_t start_time, uint32_t end_time);
// Returns once the files of every snapshot taken so far are written; -1
// for a null state.
int motion_wait_for_snapshots(void* state);
// Frees the state once the snapshots taken so far are saved.
int motion_detector_destroy(void* state);

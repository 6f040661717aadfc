// Building, rebuilding, renaming and tearing down a channel's pipeline: the
// only ways in which the rest of the program changes a channel's objects.
// Operations on one channel are serialised; different channels run freely.
#pragma once

#include <functional>

#include "capture/channel_runtime.h"
#include "libpinewell/pinewell.h"

// Builds and registers the pipeline of a configured channel: remote sink,
// recorder, main and sub encoder, motion detector, for a PC camera its
// capture, then the registration at the remote-access library. 0 also for
// an empty slot (nothing done), a slot that runs already (nothing done) and
// a refused registration (the user is told; the pipeline runs); -1 when the
// PC camera's capture cannot start (nothing stays built).
int start_channel(int channel);
// The same for the watchdog, without telling the user: -1 for an empty
// slot or a capture that cannot start, else 0 (also when only the
// registration was refused: the pipeline runs, restarting it again would
// only cut its recording).
int restart_channel(int channel);
// Unregisters the channel (waiting for its viewers to leave) and destroys
// its objects, producers first; 0.
int stop_channel(int channel);
// Restarts the capture so that the new name is drawn into the picture and
// gives the name to the library. -1 when the capture cannot restart: the
// channel's objects are gone then and its stall flag is set, so that the
// watchdog rebuilds it once the camera answers again.
int rename_channel(int channel);
// Gives every configured channel's motion detector and recorder the
// recording root of the system configuration; 0.
int apply_record_root();
// Runs `use` on the channel's objects while no start, restart, rename or
// stop can replace or free them (those wait for it, and it for them): the
// remote-access callbacks reach the live objects this way from the
// library's threads. `use` must not call a lifecycle operation. False, with
// nothing run, for a channel outside 0..15.
bool with_channel_objects(int channel, const std::function<void(ChannelRuntime&)>& use);

// The objects that start_channel creates besides the recorder and the
// remote sink, and the table of remote-access callbacks. Each unit plugs
// its create function in here; an entry that is null counts as a create
// that returned null: a null encoder or motion detector is skipped by the
// fan-outs, a null capture makes a PC camera fail to start, and without
// callbacks the library refuses the registration. Tests put their own
// objects in.
struct PipelineFactories {
  StreamEncoder* (*encoder_create)(int stream_kind, int audio, EncodedFanout* fanout,
                                   const StreamSettings* settings, EncodedFrameCallback callback);
  MotionDetector* (*motion_detector_create)(int channel, const char* root,
                                            const MotionConfig* config);
  CameraCapture* (*capture_start)(const PcCameraFields* camera, const StreamSizes* sizes,
                                  RawFanout* fanout, RawFrameCallback callback);
  void (*fill_channel_callbacks)(ChannelRecord* record);
};

PipelineFactories pipeline_factories();
void set_pipeline_factories(const PipelineFactories& factories);
// The factories the program is built with.
PipelineFactories default_pipeline_factories();

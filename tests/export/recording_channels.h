// What a channel's objects need in an export test process: the virtual
// camera with sound, the program folder (for the font and the converter),
// no remote viewers.
#pragma once

#include "capture/channel_lifecycle.h"
#include "capture/program_folder.h"
#include "store/config_files.h"
#include "tests/capture/channel_test_support.h"
#include "tests/export/export_support.h"
#include "tests/support/pinewell_double.h"

namespace export_support {

inline void prepare_recording_channels() {
  use_virtual_camera_with_sound();
  set_program_folder(TARNWICK_PROGRAM_FOLDER);
  sysconf_reset_cache_for_test();
  testing_support::PinewellDouble::instance().reset();
  PipelineFactories factories = default_pipeline_factories();
  factories.fill_channel_callbacks = channel_test_support::fill_idle_callbacks;
  set_pipeline_factories(factories);
}

}  // namespace export_support

// What the program says on its terminal at start: the device identifier,
// and for each channel whether it records and where, so that a headless
// run is never silent about doing nothing.
#pragma once

// "device identifier: P..." once.
void report_device_identifier(const char* uid);
// "channel N: <name> recording to <folder>", or the line saying why it
// does not run.
void report_channel_start(int channel, bool started);
// "no camera found: ..." when no channel is configured at all.
void report_no_camera();

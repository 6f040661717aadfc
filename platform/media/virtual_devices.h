// Cameras and a sound input made of FFmpeg lavfi graphs, so that the whole
// pipeline runs without hardware. They are listed by the environment:
//   TARNWICK_VIRTUAL_CAMERAS  entries separated by ';', each
//                             "friendly name=lavfi graph", listed after the
//                             real cameras in this order;
//   TARNWICK_VIRTUAL_AUDIO    a lavfi graph that replaces the sound input,
//                             or "none" for a PC without one.
// The variables are read at every enumeration and open.
//
// Tests steer the virtual cameras by friendly name (as written in the
// variable): unplug one, freeze its picture, make its name unreadable.
#pragma once
#include <string>
#include <vector>

namespace platform {

struct VirtualCamera {
  std::string name;   // UTF-8, as in the variable
  std::string graph;  // lavfi graph
};

// Parsed TARNWICK_VIRTUAL_CAMERAS; entries without a name or a graph are
// left out.
std::vector<VirtualCamera> virtual_cameras();

// The lavfi graph of TARNWICK_VIRTUAL_AUDIO; empty when unset.
std::string virtual_audio_graph();
// True when TARNWICK_VIRTUAL_AUDIO is "none": there is no sound input.
bool sound_input_disabled();

// Unplugged: left out of the enumeration; a running capture of it stops
// receiving pictures and reports the device lost.
void set_virtual_camera_present(const std::string& name, bool present);
// Frozen: the camera keeps its last picture.
void set_virtual_camera_frozen(const std::string& name, bool frozen);
// Its friendly name cannot be read: enumerated, but without a name.
void set_virtual_camera_name_readable(const std::string& name, bool readable);
// Every virtual camera present, live and readable again.
void reset_virtual_camera_controls();

bool virtual_camera_present(const std::string& name);
bool virtual_camera_frozen(const std::string& name);
bool virtual_camera_name_readable(const std::string& name);

}  // namespace platform

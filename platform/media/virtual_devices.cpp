/*
 * Reads the virtual camera list and the virtual audio graph from the environment on each call, so
 * a change to a variable shows at the next enumeration or open. It also keeps three name sets, all
 * guarded by one mutex, that tests use to unplug, freeze or hide the name of a virtual camera.
 * Each setter adds or removes a name, and each query checks whether the name is in a set. A name
 * that was never set therefore reads as present, live and readable.
 */
#include "platform/media/virtual_devices.h"

#include <mutex>
#include <set>

#include "platform/base/settings.h"

namespace platform {

namespace {

std::mutex controls_lock;
std::set<std::string> unplugged;
std::set<std::string> frozen;
std::set<std::string> unreadable;

void set_member(std::set<std::string>& set, const std::string& name, bool member) {
  std::lock_guard<std::mutex> guard(controls_lock);
  if (member)
    set.insert(name);
  else
    set.erase(name);
}

bool has_member(const std::set<std::string>& set, const std::string& name) {
  std::lock_guard<std::mutex> guard(controls_lock);
  return set.count(name) != 0;
}

}  // namespace

std::vector<VirtualCamera> virtual_cameras() {
  std::vector<VirtualCamera> cameras;
  std::string list = env_setting("TARNWICK_VIRTUAL_CAMERAS", "");
  size_t begin = 0;
  // The bound is <= so that the last entry, the one after the final ';', is also read. For
  // "A=x;;B=y" the entries are "A=x", "" and "B=y", and the empty one is dropped at the check
  // below; after the last entry, begin is one past the end, which ends the loop. An empty variable
  // gives one empty entry and no cameras.
  while (begin <= list.size()) {
    size_t end = list.find(';', begin);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(begin, end - begin);
    size_t equals = entry.find('=');
    // The string is split at the first '=', so the graph may itself contain '='. For example,
    // "Cam=testsrc=size=640x480" gives the name "Cam" and the graph "testsrc=size=640x480". An
    // entry with no name ("=x") or no graph ("Cam=") is dropped.
    if (equals != std::string::npos && equals > 0 && equals + 1 < entry.size())
      cameras.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    begin = end + 1;
  }
  return cameras;
}

std::string virtual_audio_graph() {
  std::string graph = env_setting("TARNWICK_VIRTUAL_AUDIO", "");
  // "none" means there is no sound input, so callers see the same empty graph as when the variable
  // is unset, and they tell the two apart with sound_input_disabled.
  return graph == "none" ? std::string() : graph;
}

bool sound_input_disabled() { return env_setting("TARNWICK_VIRTUAL_AUDIO", "") == "none"; }

void set_virtual_camera_present(const std::string& name, bool present) {
  set_member(unplugged, name, !present);
}
void set_virtual_camera_frozen(const std::string& name, bool is_frozen) {
  set_member(frozen, name, is_frozen);
}
void set_virtual_camera_name_readable(const std::string& name, bool readable) {
  set_member(unreadable, name, !readable);
}

void reset_virtual_camera_controls() {
  std::lock_guard<std::mutex> guard(controls_lock);
  unplugged.clear();
  frozen.clear();
  unreadable.clear();
}

bool virtual_camera_present(const std::string& name) { return !has_member(unplugged, name); }
bool virtual_camera_frozen(const std::string& name) { return has_member(frozen, name); }
bool virtual_camera_name_readable(const std::string& name) {
  return !has_member(unreadable, name);
}

}  // namespace platform

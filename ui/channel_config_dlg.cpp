/*
 * Edits one channel's main and sub stream settings on a config page. On opening, stored bit rate
 * levels that the lists do not offer are reset to their defaults. Each list is then filled and its
 * stored value selected by item index. Saving reads all eight lists in kChoices order, stops at
 * the first list with no choice, and writes the record. It then pushes the fixed sizes and the new
 * stream settings to the channel's running capture and encoders wherever those hooks exist.
 */
#include "ui/channel_config_dlg.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "capture/channel_lifecycle.h"
#include "capture/channel_runtime.h"
#include "ui/resource_ids.h"

namespace {

// The one size each stream offers: VGA (ResolutionIndex 2) and QVGA (0).
constexpr int kMainResolution = 2;
constexpr int kSubResolution = 0;
const char* const kMainResolutionNames[] = {"VGA"};
const char* const kSubResolutionNames[] = {"QVGA"};
constexpr int kMaxFps = 30;
constexpr int kMaxKeyInterval = 12;

// Bit rate items and the BitrateLevel each stands for.
const char* const kMainBitrateNames[] = {"256K", "512K", "768K", "1024K"};
// Item i of the names stands for the level at index i, so "768K" is item 2 and level 4.
constexpr int kMainBitrateLevels[] = {1, 3, 4, 5};
constexpr int kMainDefaultLevel = 3;
const char* const kSubBitrateNames[] = {"128K", "256K", "384K", "512K"};
// Sub levels run from 0 to 3, one per item.
constexpr int kSubBitrateLevels[] = {0, 1, 2, 3};
constexpr int kSubDefaultLevel = 1;

// "1" to "n"; item i stands for the value i + 1.
std::vector<std::string> counting_names(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back(std::to_string(i));
  return names;
}

int item_of_level(const int (&levels)[4], int level) {
  const int* found = std::find(std::begin(levels), std::end(levels), level);
  // Returns -1 when the level is not offered; for example, main level 2 is absent and gives -1.
  return found == std::end(levels) ? -1 : int(found - std::begin(levels));
}

// A level the list does not offer becomes the default (stored with the
// next save).
void correct_level(int32_t& level, const int (&levels)[4], int fallback) {
  if (item_of_level(levels, level) < 0) level = fallback;
}

// The lists in the order the save reads them, each with its refusal.
struct Choice {
  int id;
  const char* refusal;
};
// The order must match ChoiceIndex below, which indexes the items read from these lists.
constexpr Choice kChoices[] = {
    {IDC_MAIN_RESOLUTION, "请选择主码流分辨率!\n"}, {IDC_MAIN_FPS, "请选择主码流帧率!\n"},
    {IDC_MAIN_KEY_INTERVAL, "请选择主码流关键帧间隔!\n"}, {IDC_MAIN_BITRATE, "请选择主码流码率!\n"},
    {IDC_SUB_RESOLUTION, "请选择子码流分辨率!\n"}, {IDC_SUB_FPS, "请选择子码流帧率!\n"},
    {IDC_SUB_KEY_INTERVAL, "请选择子码流关键帧间隔!\n"}, {IDC_SUB_BITRATE, "请选择子码流码率!\n"}};
enum ChoiceIndex { kMainSize, kMainFps, kMainKeys, kMainRate, kSubSize, kSubFps, kSubKeys, kSubRate, kChoiceCount };

}  // namespace

ChannelConfigDlg::ChannelConfigDlg() : ConfigPage(IDD_CHANNEL_CONFIG, IDC_PAGE_SAVE, IDC_CHANNEL_BACK) {}

BOOL ChannelConfigDlg::OnInitDialog() {
  ConfigPage::OnInitDialog();
  CameraRecord& camera = camera_table[channel];
  // Corrected before filling, so each bit rate list always has an offered item to select.
  correct_level(camera.main_stream.bitrate_level, kMainBitrateLevels, kMainDefaultLevel);
  correct_level(camera.sub_stream.bitrate_level, kSubBitrateLevels, kSubDefaultLevel);

  std::vector<std::string> fps = counting_names(kMaxFps), keys = counting_names(kMaxKeyInterval);
  std::vector<const char*> fps_items, key_items;
  for (const auto& s : fps) fps_items.push_back(s.c_str());
  for (const auto& s : keys) key_items.push_back(s.c_str());

  FillChoices(IDC_MAIN_RESOLUTION, kMainResolutionNames, 1, 0);
  FillChoices(IDC_SUB_RESOLUTION, kSubResolutionNames, 1, 0);
  // Values count from 1, so a stored fps of 25 selects item 24.
  FillChoices(IDC_MAIN_FPS, fps_items.data(), kMaxFps, camera.main_stream.fps - 1);
  FillChoices(IDC_SUB_FPS, fps_items.data(), kMaxFps, camera.sub_stream.fps - 1);
  FillChoices(IDC_MAIN_KEY_INTERVAL, key_items.data(), kMaxKeyInterval, camera.main_stream.key_interval - 1);
  FillChoices(IDC_SUB_KEY_INTERVAL, key_items.data(), kMaxKeyInterval, camera.sub_stream.key_interval - 1);
  FillChoices(IDC_MAIN_BITRATE, kMainBitrateNames, 4, item_of_level(kMainBitrateLevels, camera.main_stream.bitrate_level));
  FillChoices(IDC_SUB_BITRATE, kSubBitrateNames, 4, item_of_level(kSubBitrateLevels, camera.sub_stream.bitrate_level));
  return TRUE;
}

bool ChannelConfigDlg::SaveStreamPage() {
  int item[kChoiceCount];
  for (int i = 0; i < kChoiceCount; ++i) {
    item[i] = ChosenItem(kChoices[i].id, kChoices[i].refusal);
    // A negative item ends the save before the record or the running channel is touched.
    if (item[i] < 0) return false;
  }
  CameraRecord& camera = camera_table[channel];
  StreamSettings& main = camera.main_stream;
  StreamSettings& sub = camera.sub_stream;
  // The resolutions are always the fixed ones, whatever the single-item lists show.
  main.resolution = kMainResolution;
  sub.resolution = kSubResolution;
  main.fps = item[kMainFps] + 1;
  main.key_interval = item[kMainKeys] + 1;
  main.bitrate_level = kMainBitrateLevels[item[kMainRate]];
  sub.fps = item[kSubFps] + 1;
  sub.key_interval = item[kSubKeys] + 1;
  sub.bitrate_level = kSubBitrateLevels[item[kSubRate]];
  // The record is written first; the running channel is then changed to match it.
  camera_record_save(channel, &camera);

  with_channel_objects(channel, [&](ChannelRuntime& rt) {
    if (CameraCapture* c = rt.camera_capture; c && c->set_stream_sizes) {
      // The last field, flip, stays 0 unless the capture reports its current sizes, in which case
      // the current flip is kept.
      StreamSizes sizes{kMainResolution, kSubResolution, 0};
      StreamSizes current{};
      if (c->get_stream_sizes && c->get_stream_sizes(c->state, &current) == 0) sizes.flip = current.flip;
      c->set_stream_sizes(c->state, &sizes);
    }
    // Each encoder and each hook is optional; a missing one is skipped.
    if (StreamEncoder* e = rt.main_stream_encoder; e && e->reconfigure) e->reconfigure(e->state, &main);
    if (StreamEncoder* e = rt.sub_stream_encoder; e && e->reconfigure) e->reconfigure(e->state, &sub);
  });
  return true;
}

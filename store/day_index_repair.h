// Mending a day folder after a crash or a full disk, before the recorder
// appends to its index, so that every recording on disk is found by every
// reader and none of them is an empty file:
//  - a torn last entry (the index is not a whole number of entries) is cut
//    off, and the recording it belonged to is entered again whole, as below;
//  - a recording file (HHMMSS.mda) that the index does not name is entered
//    again, in name order, at the index's end, from its own header: its
//    name, its start (the torn entry's start when that survived and names
//    the file's second, else the second of its name) and its duration (to
//    the latest time stamp of the frames its header counts);
//  - a recording file whose header counts no frame (or that is too short to
//    hold a header) is deleted, unless someone holds it open; its entry, if
//    any, stays and is skipped by the readers as any entry of a deleted file.
// Files that are not the recorder's (other names, other magic) are left
// alone. The format of both files is unchanged.
#pragma once
#include <cstdint>
#include <string>

#include "store/record_container.h"

// What a repair did, for its log line and for tests.
struct DayIndexRepair {
  bool torn_tail_cut = false;
  int entries_added = 0;
  int empty_files_removed = 0;
  bool changed() const { return torn_tail_cut || entries_added > 0 || empty_files_removed > 0; }
};

// Mends the day folder (ending in '/'); a folder that does not exist is
// left as it is. A change is logged in one line with the folder.
DayIndexRepair repair_day_folder(const std::string& day_folder);

// Mends the channel's newest day folder other than `today` ("YYYY-MM-DD"):
// the one a crash on an earlier day left behind.
void repair_latest_earlier_day(const char* record_root, int channel, const char* today);

// The recording file's index entry as its header and frame index give it;
// false when it holds no readable frame. `torn` holds the surviving bytes
// of a torn entry (`torn_length` < 28), whose start is taken when it names
// the same second as the file.
bool entry_from_recording(const std::string& path, const uint8_t* torn, uint32_t torn_length,
                          RecordIndexEntry* entry);

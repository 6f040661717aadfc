// Reconciling the stored cameras with the PC cameras that are present.
#pragma once

// 1 when a video input device of that friendly name is present, else 0.
int Tarnwick_FindPCCamera(const char* name);
// 1 when a video input device with that device number is present, else 0:
// the presence test for a configured camera, which is known by its number
// (its name is the user's to change).
int find_pc_camera_number(int device_number);
// Fills camera_table from the camera files and, when no PC camera is
// configured and one is plugged in, configures the first one present.
void LoadCameras();
// Zeroes the whole table and deletes every camera file.
void clear_all_cameras();

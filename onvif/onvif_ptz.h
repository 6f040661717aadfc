// Nudging a camera's pan-tilt head: a short continuous move, stopped at once.
#pragma once

enum OnvifPtzDirection : int { kPtzLeft = 1, kPtzUp = 2, kPtzRight = 3, kPtzDown = 4 };

// 0 when the camera took the move and the stop; -1 for a direction outside
// 1..4 (nothing is sent), a camera that does not answer the probe, has no
// PTZ service or refuses a call. The calls carry no credentials.
int onvif_ptz_nudge(const char* ip, int direction);

// Nudging a camera's pan-tilt head: a continuous move the camera ends by
// itself after a short time-out.
#pragma once

enum OnvifPtzDirection : int { kPtzLeft = 1, kPtzUp = 2, kPtzRight = 3, kPtzDown = 4 };

// How long a nudge moves, as the xs:duration ContinuousMove's Timeout takes.
inline constexpr const char* kPtzNudgeTimeout = "PT1S";

// 0 when the camera took the move; -1 for a direction outside 1..4 (nothing
// is sent), a camera that does not answer the probe, has no PTZ service or
// refuses a call (logged). Every PTZ call carries a username token (none
// without credentials); user and password are "ANSI" (GBK).
int onvif_ptz_nudge_as(const char* ip, const char* user, const char* password, int direction);

// The same without credentials.
int onvif_ptz_nudge(const char* ip, int direction);

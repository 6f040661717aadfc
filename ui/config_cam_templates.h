// The dialog templates of the camera settings sheet (163) and its pages
// (137 to 140).
#pragma once

void register_config_cam_templates();

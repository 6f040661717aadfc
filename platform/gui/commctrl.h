// What our code includes where it would include commctrl.h: every standard
// control of the layer and image lists. The window classes register
// themselves when the layer loads.
#pragma once
#include "platform/gui/button.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/date_time_picker.h"
#include "platform/gui/edit.h"
#include "platform/gui/header_control.h"
#include "platform/gui/image_list.h"
#include "platform/gui/list_box.h"
#include "platform/gui/list_view.h"
#include "platform/gui/month_calendar.h"
#include "platform/gui/notify_codes.h"
#include "platform/gui/progress_bar.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/static_control.h"
#include "platform/gui/tab_control.h"
#include "platform/gui/tooltip.h"
#include "platform/gui/trackbar.h"
#include "platform/gui/tree_view.h"

// Nothing to do: the controls are part of the layer.
inline void InitCommonControls() {}

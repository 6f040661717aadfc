// What our code includes where it would include windows.h: the window
// system, drawing, dialogs, resources, the named lock and profile reading.
// Everything is our own, written for what our code calls.
#pragma once
#include "platform/base/clock.h"
#include "platform/base/files.h"
#include "platform/base/message_box.h"
#include "platform/base/named_lock.h"
#include "platform/base/profile.h"
#include "platform/base/win_types.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/win_defs.h"
#include "platform/gdi/wingdi.h"
#include "platform/gui/dialog.h"
#include "platform/gui/resources.h"
#include "platform/gui/winuser.h"
// The parts of the window system that Windows declares with it: the
// button, static, edit, combo box, list box and scroll bar controls, the
// caret, menus, message boxes, the file dialogs and the shell's folder
// browser.
#include "platform/gui/button.h"
#include "platform/gui/caret.h"
#include "platform/gui/combo_box.h"
#include "platform/gui/edit.h"
#include "platform/gui/file_dialog.h"
#include "platform/gui/folder_browser.h"
#include "platform/gui/list_box.h"
#include "platform/gui/menu.h"
#include "platform/gui/message_box_window.h"
#include "platform/gui/scroll_bar.h"
#include "platform/gui/static_control.h"

// What our code includes where it would include afxwin.h: the framework's
// core (application, windows, dialogs, GDI classes, strings, collections).
#pragma once
#include "platform/gui/windows.h"
#include "platform/mfc/afx_app.h"
#include "platform/mfc/afx_coll.h"
#include "platform/mfc/afx_controls.h"
#include "platform/mfc/afx_dialog.h"
#include "platform/mfc/afx_combo_box.h"
#include "platform/mfc/afx_edit.h"
#include "platform/mfc/afx_list_box.h"
#include "platform/mfc/afx_gdi.h"
#include "platform/mfc/afx_msgmap.h"
#include "platform/mfc/afx_property_sheet.h"
#include "platform/mfc/afx_object.h"
#include "platform/mfc/afx_string.h"
#include "platform/mfc/afx_tooltip.h"
#include "platform/mfc/afx_types.h"
#include "platform/mfc/afx_wnd.h"

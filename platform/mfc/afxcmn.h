// What our code includes where it would include afxcmn.h: the common
// controls' classes of the framework. CImageList is here; the control
// classes (list control, header, tooltips...) join it with the controls.
#pragma once
#include "platform/gui/commctrl.h"
#include "platform/mfc/afx_date_time.h"
#include "platform/mfc/afx_imagelist.h"
#include "platform/mfc/afx_progress_ctrl.h"
#include "platform/mfc/afx_property_sheet.h"
#include "platform/mfc/afx_slider_ctrl.h"
#include "platform/mfc/afx_tab_ctrl.h"
#include "platform/mfc/afx_month_cal.h"
#include "platform/mfc/afx_tree_ctrl.h"
#include "platform/mfc/afxwin.h"

// The class library's windows: the application, windows, dialogs, menus and
// drawing, over the base of mfc/afx.h.
#pragma once
#include "mfc/afx.h"
#include "mfc/app.h"
#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "mfc/menu.h"
#include "mfc/wnd.h"

// The pages of the main menu and of the settings bar, for the main window that opens and
// closes them.
#pragma once

#include "prj/gui/client/cdlg_admin_feedback.h"
#include "prj/gui/client/cdlg_admin_sw_settings.h"
#include "prj/gui/client/cdlg_admin_sw_users.h"
#include "prj/gui/client/cdlg_evnt_monitor.h"
#include "prj/gui/client/cdlg_hw_cnfg.h"
#include "prj/gui/client/cdlg_hw_cntrl.h"
#include "prj/gui/client/cdlg_menu.h"
#include "prj/gui/client/cdlg_mrv.h"
#include "prj/gui/client/cdlg_pac.h"


// The hardware configuration in memory: the eight device lists of prj/hw and the
// access-object tree AO_Tree, emptied, loaded from the hardware files and linked (points to
// devices and objects, devices back to their points, ETH channels to their QX
// controllers), saved back, and the detaching of a device from its access point. Both
// programs load it; Wardesk's hardware pages edit and save it.
//
// The files are read and written by prj/dataexch (JSON, and the one-time migration of the
// older ".dat" files); this module gives it the lists and the access-object file's hooks.
// Inconsistent links never stop a load: each is reported by an internal check (log line and
// warning box) and the link concerned is left empty. No lock guards these globals.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "prj/dataexch/hw_ao.h"
#include "prj/hw/inc/dev_data.h"

// Empties AO_Tree (the points freed by OnDelAO), then the lists COM_PORT, ETH, QX_RS485,
// QX_UDP, PLX, ZRG, MRVT1, MRVT2; forgets the files a load could not read.
void ClearHW_Cnfg();
// ClearHW_Cnfg, then the device list files in the order COM, ETH, QX_RS485, QX_UDP, PLX,
// ZRG, MRVT1, MRVT2; false at the first file that cannot be read (no file is no failure),
// which is noted in HW_CnfgBadFiles.
bool LoadHW_list();
// The access-object file (kind 3) into AO_Tree: negative on error, 0 without a file,
// positive when loaded.
int LoadHW_AO();
// LoadHW_list, the ETH channel links, LoadHW_AO and the access-point links; true when the
// lists loaded (also without an access-object file).
bool LoadHW_Cnfg();
// The two link steps of LoadHW_Cnfg, for lists read otherwise (the data converter's check
// of the files it wrote): every ETH channel slot to its QX_UDP controller, then every access
// point of AO_Tree to its object and device and the device back to its point.
void HW_LinkEthChannels();
void HW_LinkAccessPoints();
// Writes the device list files in the LoadHW_list order; false at the first failure.
bool SaveHW_list();
// SaveHW_list and the access-object file; true when both were written. A configuration that
// did not load whole is not written at all (false, logged): the files hold more than it.
bool SaveHW_Cnfg();

// The files (as "Data\HW_ZRG.json") that the last load could not read, in load order; empty
// after a whole load and after ClearHW_Cnfg. While any is named, the configuration in memory
// is only a part of the one on disk.
const std::vector<std::string>& HW_CnfgBadFiles();
bool HW_CnfgWhole();

// The hooks of LoadDataFile for kind 3 (Data\HW_AO.dat, Data\HW_AO.json).
bool OnLoadAO_Dat(std::FILE* pF, int iFile, C_LIST* pList);
bool OnSaveAO_Json(int iFile, C_LIST* pList);
int OnLoadAO_Json(int iFile, C_LIST* pList);
// The element callbacks of the older file: the object's own access-point list follows each
// object record.
bool OnLoadAO_AP_Dat(std::FILE* pF, LIST_ELEM* pE);
bool OnSaveAO_AP_Dat(std::FILE* pF, LIST_ELEM* pE);

// ---- detaching devices -------------------------------------------------------------------

// The access-object page of Wardesk's hardware configuration while it is open: what the
// detaching needs of its tree control, whose items carry the objects and points. The page
// sets pDlg_HW_AO when it opens and clears it when it closes.
class HW_AO_PAGE {
 public:
  // The element bound to the parent item of the item, or null.
  virtual LIST_ELEM* GetParentElem(DWORD hItem) = 0;
  virtual void DeleteItem(DWORD hItem) = 0;

 protected:
  ~HW_AO_PAGE() = default;
};
extern HW_AO_PAGE* pDlg_HW_AO;

// The message box of a failed storage erase (kind 1 = error); installed by the client's
// toolkit (MsgBox). Without one the failure stays in the log.
using HW_MSG_BOX_FN = void (*)(int kind, const WCHAR* caption, const WCHAR* text, const WCHAR* hint);
void HW_SetMsgBox(HW_MSG_BOX_FN fn);

// Erases the identifier store of the point's device, clears the device's attachment and
// deletes the point from its access object (and its item from the open page). A point
// without a device is only deleted.
void DelDevFromAP(T_ELEM_AP_DEV* pE_AP_Dev);
// Deletes one device record of the list, detached first from the access point it is
// attached to.
void DelDev(DEV_DATA_LIST* pList, T_DEV_DATA* pE);

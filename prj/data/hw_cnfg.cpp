// The hardware configuration's load, links, save and device detaching (see hw_cnfg.h).
#include "prj/data/hw_cnfg.h"

#include "platform/fs/files.h"
#include "prj/dataexch/datafiles.h"
#include "prj/dataexch/hw_json.h"
#include "prj/funct/dbg_assert.h"
#include "prj/funct/log.h"
#include "prj/hw/inc/dev_sockets.h"

HW_AO_PAGE* pDlg_HW_AO = nullptr;

namespace {

HW_MSG_BOX_FN g_MsgBox = nullptr;
std::vector<std::string> g_BadFiles;

constexpr int MSG_KIND_ERR = 1;
constexpr LONG NO_PARENT = -1;

// One device list file and its list, in the order the configuration loads and saves them
// (PLX before ZRG).
struct T_HW_LIST {
  int iFile;
  DEV_LIST* pList;
};
const T_HW_LIST HW_Lists[] = {
    {HW_DATA_FILE_HW_COM, &DevList_COM_PORT}, {HW_DATA_FILE_HW_ETH, &DevList_ETH},
    {HW_DATA_FILE_HW_QX_RS485, &DevList_QX_RS485}, {HW_DATA_FILE_HW_QX_UDP, &DevList_QX_UDP},
    {HW_DATA_FILE_HW_PLX, &DevList_PLX}, {HW_DATA_FILE_HW_ZRG, &DevList_ZRG},
    {HW_DATA_FILE_HW_MRVT1, &DevList_MRVT1}, {HW_DATA_FILE_HW_MRVT2, &DevList_MRVT2},
};

// A failed link check: logged and shown as a warning under the check's own text; the
// caller goes on.
void CnfgCheck(bool ok, const char* func, int line, const char* text) {
  if (!ok && DbgAssertFailed(__FILE__, line, func, text, DBG_MODE_WARN)) DbgBreak();
}
#define CNFG_CHECK(ok, text) CnfgCheck((ok), __func__, __LINE__, (text))

// ---- ETH channel links ---------------------------------------------------------------------

// An ETH slot names a controller only with a serial number and an address both set.
bool SlotUsed(const T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& s) {
  return s.iDev != DEV_VAL_NONE && s.SN != DEV_VAL_NONE && s.iDev != 0 && s.SN != 0;
}

void LinkEthSlot(T_DEV_DATA_ETH* pETH, T_QX_DEV_REF<T_DEV_DATA_QX_UDP>& s) {
  if (!SlotUsed(s)) {
    s.pDevData = nullptr;
    return;
  }
  auto* pQX = static_cast<T_DEV_DATA_QX_UDP*>(DevList_QX_UDP.FindBySN(s.SN));
  s.pDevData = pQX;
  const bool ok = pQX && s.iDev == pQX->DevData.Vals_QX_ETH_CONN.I_DEV.Val;
  if (ok) return;
  CNFG_CHECK(false,
             "(pETH->DevData.ChData[i].QX_DevData[j].pDevData != 0) && "
             "(pETH->DevData.ChData[i].QX_DevData[j].iDev == "
             "pETH->DevData.ChData[i].QX_DevData[j].pDevData->DevData.Vals_QX_ETH_CONN.I_DEV.Val)");
  CNFG_CHECK(pETH->EDT == pETH->Data.Type, "pETH->EDT == pETH->Data.Type");
  // A controller that is not configured cannot stay on the channel; one found with another
  // bus address stays linked (the check reported it).
  if (!pQX) {
    s.SN = DEV_VAL_NONE;
    s.iDev = DEV_VAL_NONE;
  }
}

void LinkEthChannels() {
  for (LIST_ELEM* p = DevList_ETH.GetFirst(); p; p = p->pNE) {
    auto* pETH = static_cast<T_DEV_DATA_ETH*>(p);
    if (pETH->EDT != DEV_TYPE_ETH_UDP) pETH->EDT = DEV_TYPE_ETH_UDP;
    if (pETH->Data.Type != DEV_TYPE_ETH_UDP) pETH->Data.Type = DEV_TYPE_ETH_UDP;
    for (T_ETH_CH_DATA& ch : pETH->DevData.ChData) {
      if (ch.NumOfQX_Devs == 0) continue;
      for (auto& s : ch.QX_DevData) LinkEthSlot(pETH, s);
    }
  }
}

// ---- access-point links --------------------------------------------------------------------

// The list of the devices an access point of this EDT is bound to; null for any other.
DEV_LIST* ApDevList(DWORD edt) {
  return edt >= DEV_TYPE_QX_RS485 && edt <= DEV_TYPE_MRVT2_UDP ? DevListOfType(edt) : nullptr;
}

void NoDevice(T_ELEM_AP_DEV* pE_AP) {
  pE_AP->Data.iDev = 0;
  pE_AP->Data.pDev = nullptr;
}

void LinkAccessPoint(T_ELEM_AO* pAO, T_ELEM_AP_DEV* pE_AP) {
  if (pE_AP->EDT == HW_CNFG_IT_LOCATION || pE_AP->Data.iDev == 0) {
    CNFG_CHECK(false, "(pE_AP->EDT != HW_CNFG_IT_LOCATION) && (pE_AP->Data.iDev != 0)");
    NoDevice(pE_AP);
    return;
  }
  if (pAO->iE == pE_AP->Data.iAO) {
    pE_AP->Data.pAO = pAO;
  } else {
    CNFG_CHECK(false, "pAO->iE == pE_AP->Data.iAO");
    pE_AP->Data.pAO = nullptr;
  }
  DEV_LIST* pList = ApDevList(pE_AP->EDT);
  if (!pList) {
    NoDevice(pE_AP);
    return;
  }
  auto* pDev = static_cast<T_DEV_DATA*>(pList->Find(pE_AP->Data.iDev));
  pE_AP->Data.pDev = pDev;
  if (!pDev) return;
  pDev->pE_AP = pE_AP;
  // Against the object the point is filed under, which is known even when the point's
  // own object link was refused above.
  CNFG_CHECK(pDev->Data.iAO == pAO->iE, "pE_AP->Data.pDev->Data.iAO == pAO->iE");
  CNFG_CHECK(pDev->Data.iAP == pE_AP->iE, "pE_AP->Data.pDev->Data.iAP == pE_AP->iE");
}

void LinkAccessPoints() {
  for (LIST_ELEM* p = AO_Tree.GetFirst(); p; p = p->pNE) {
    auto* pAO = static_cast<T_ELEM_AO*>(p);
    for (LIST_ELEM* q = pAO->list_AP.GetFirst(); q; q = q->pNE)
      LinkAccessPoint(pAO, static_cast<T_ELEM_AP_DEV*>(q));
  }
}

// ---- detaching -------------------------------------------------------------------------------

// An element the page's tree names is used as an object only when it is one of AO_Tree.
T_ELEM_AO* AsTreeAO(LIST_ELEM* pE) {
  if (!pE || pE->EDT != HW_CNFG_IT_LOCATION || AO_Tree.Find(pE->iE) != pE) return nullptr;
  return static_cast<T_ELEM_AO*>(pE);
}

// The object of the point's item in the open page, or null.
T_ELEM_AO* PageParentAO(const T_ELEM_AP_DEV* pE_AP_Dev) {
  if (!pDlg_HW_AO || !pE_AP_Dev->TreeItemData.hItem) return nullptr;
  return AsTreeAO(pDlg_HW_AO->GetParentElem(pE_AP_Dev->TreeItemData.hItem));
}

void ClearStorage(T_DEV_DATA* pDev) {
  if (ClearDevStorage(pDev)) return;
  if (g_MsgBox)
    g_MsgBox(MSG_KIND_ERR, u"Системная ошибка", u"Ошибка обмена данными с устройством.",
             u"Ошибка очистки хранилища идентификаторов.");
}

void ClearAttachment(T_DEV_DATA* pDev) {
  pDev->Data.bAttached = 0;
  pDev->Data.iAP = 0;
  pDev->Data.iAO = 0;
  pDev->pE_AP = nullptr;
}

// Deletes the point from the object's list (which frees it) and its item from the page;
// a point the object does not hold is left alone.
void DeletePoint(T_ELEM_AO* pAO, T_ELEM_AP_DEV* pE_AP_Dev) {
  if (pAO->list_AP.Find(pE_AP_Dev->iE) != pE_AP_Dev) return;
  const DWORD hItem = pE_AP_Dev->TreeItemData.hItem;
  pAO->list_AP.Del(pE_AP_Dev);
  if (pDlg_HW_AO && hItem) pDlg_HW_AO->DeleteItem(hItem);
}

// A point whose device record is gone (the load leaves such points without a device): it
// has no store to erase and no device to clear, so only the point goes.
void DelPointWithoutDev(T_ELEM_AP_DEV* pE_AP_Dev) {
  T_ELEM_AO* pAO = pE_AP_Dev->Data.pAO;
  if (!pAO) pAO = PageParentAO(pE_AP_Dev);
  if (pAO) DeletePoint(pAO, pE_AP_Dev);
}

}  // namespace

// ---- clear, load, save -----------------------------------------------------------------------

void ClearHW_Cnfg() {
  AO_Tree.Clear();
  for (const T_HW_LIST& l : HW_Lists) l.pList->Clear();
  g_BadFiles.clear();
}

namespace {

// The file of the kind that a failed load read: the older one while it is there (it is
// read first and kept when bad), else the JSON file.
void NoteBadFile(int iFile) {
  char path[DATA_FILE_PATH_SIZE];
  const char* dat = DataFileNames_Dat[iFile];
  const bool hasDat = DataFilePath(path, sizeof path, dat) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
  g_BadFiles.emplace_back(hasDat ? dat : DataFileNames_Json[iFile]);
  LOG_MSSG("LoadHW_Cnfg. Файл не прочитан: %s", g_BadFiles.back().c_str());
}

}  // namespace

bool LoadHW_list() {
  ClearHW_Cnfg();
  for (const T_HW_LIST& l : HW_Lists) {
    if (LoadDevListFile(l.iFile, l.pList) < 0) {
      NoteBadFile(l.iFile);
      return false;
    }
  }
  return true;
}

int LoadHW_AO() {
  return LoadDataFile(HW_DATA_FILE_HW_AO, OnLoadAO_Dat, OnSaveAO_Json, OnLoadAO_Json, &AO_Tree);
}

void HW_LinkEthChannels() { LinkEthChannels(); }

void HW_LinkAccessPoints() { LinkAccessPoints(); }

bool LoadHW_Cnfg() {
  if (!LoadHW_list()) return false;
  LinkEthChannels();
  const int rslt = LoadHW_AO();
  if (rslt < 0) {
    NoteBadFile(HW_DATA_FILE_HW_AO);
    return false;
  }
  if (rslt == 0) return true;
  LinkAccessPoints();
  return true;
}

bool SaveHW_list() {
  for (const T_HW_LIST& l : HW_Lists) {
    if (!SaveHW_Json(l.iFile, l.pList)) return false;
  }
  return true;
}

const std::vector<std::string>& HW_CnfgBadFiles() { return g_BadFiles; }

bool HW_CnfgWhole() { return g_BadFiles.empty(); }

bool SaveHW_Cnfg() {
  // Written now, the part in memory would replace what the unread files hold and empty the
  // lists after them.
  if (!HW_CnfgWhole()) {
    LOG_MSSG("SaveHW_Cnfg. Конфигурация загружена не полностью (%s) - файлы не записаны", g_BadFiles.front().c_str());
    return false;
  }
  // The access-object file is written even when a device list was not: it holds the
  // user's edits of the objects whatever became of the lists.
  const bool lists = SaveHW_list();
  const bool objects = SaveAO_Json();
  return lists && objects;
}

// ---- the access-object file's hooks ---------------------------------------------------------

bool OnLoadAO_AP_Dat(std::FILE* pF, LIST_ELEM* pE) {
  auto* pAO = static_cast<T_ELEM_AO*>(pE);
  // The list head read with the object's record belongs to the process that wrote it.
  pAO->list_AP.Reinit(nullptr);
  T_ELEM_AP_DEV tmpl;
  if (!pAO->list_AP.LoadFromFile(pF, &tmpl, sizeof(T_ELEM_AP_DEV))) return false;
  for (LIST_ELEM* p = pAO->list_AP.GetFirst(); p; p = p->pNE) {
    auto* pAP = static_cast<T_ELEM_AP_DEV*>(p);
    // Every link slot of the image is another process's value; the points are no tree.
    pAP->pPrevE = nullptr;
    pAP->pPE = nullptr;
    pAP->pFChild = nullptr;
    pAP->TreeItemData.hItem = 0;
    pAP->TreeItemData.hParent = 0;
    pAP->Data.pAO = pAO;
    pAP->Data.pDev = nullptr;
  }
  return true;
}

bool OnSaveAO_AP_Dat(std::FILE* pF, LIST_ELEM* pE) {
  return static_cast<T_ELEM_AO*>(pE)->list_AP.SaveToFile(pF, sizeof(T_ELEM_AP_DEV));
}

bool OnLoadAO_Dat(std::FILE* pF, int, C_LIST* pList) {
  auto* pTree = static_cast<C_TREE_LIST*>(pList);
  if (!pTree) {
    std::fclose(pF);
    return false;
  }
  T_ELEM_AO tmpl;
  const bool ok = pTree->LoadFromFile(pF, &tmpl, sizeof(T_ELEM_AO), OnLoadAO_AP_Dat);
  // The template's list head holds the last record's file bytes: nothing of it to free.
  tmpl.list_AP.Reinit(nullptr);
  // Level and parentless iParent values as a freshly built tree has them (parents precede
  // their children in a stored tree).
  if (ok) pTree->Link();
  return ok;
}

bool OnSaveAO_Json(int, C_LIST*) { return SaveAO_Json(); }

int OnLoadAO_Json(int, C_LIST*) { return LoadAO_Json(); }

// ---- detaching devices ----------------------------------------------------------------------

void HW_SetMsgBox(HW_MSG_BOX_FN fn) { g_MsgBox = fn; }

void DelDevFromAP(T_ELEM_AP_DEV* pE_AP_Dev) {
  if (!pE_AP_Dev) return;
  T_DEV_DATA* pDev = pE_AP_Dev->Data.pDev;
  if (!pDev) {
    DelPointWithoutDev(pE_AP_Dev);
    return;
  }
  T_ELEM_AO* pAO = nullptr;
  T_ELEM_AP_DEV* pBack = pDev->pE_AP;
  if (pBack) {
    pAO = pBack->Data.pAO;
  } else {
    CNFG_CHECK(false, "(pE_AP_Dev->Data.pDev->pE_AP != NULL)");
    pAO = PageParentAO(pE_AP_Dev);
    if (!pAO) return;
  }
  ClearStorage(pDev);
  ClearAttachment(pDev);
  if (!pAO) {
    CNFG_CHECK(false, "pE_AP_Dev->Data.pDev->pE_AP->Data.pAO != NULL");
    return;
  }
  DeletePoint(pAO, pE_AP_Dev);
}

void DelDev(DEV_DATA_LIST* pList, T_DEV_DATA* pE) {
  if (!pList || !pE) return;
  // Detached whenever it is attached, shown in a tree or not: a point left with a deleted
  // device would keep naming it in the saved configuration.
  if (pE->pE_AP) DelDevFromAP(pE->pE_AP);
  pList->Del(pE);
}

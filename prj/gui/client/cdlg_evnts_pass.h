// cDlg_Evnts_Pass: the pass-control tab of the events monitor (created from dialog 160):
// the passes as they happen, written by the GUI thread's half of the events receiver
// (cdlg_evnt_monitor.cpp); this page resolves card numbers to the holders' short names from
// a dictionary of staff and visitors and reloads that dictionary and the device information
// on request, at most once every PASS_RELOAD_MS (timer 76, on the process clock).
//
// Threads: the GUI thread runs everything but GetPersonName, which the receiver thread also
// calls; the dictionary lock guards only the dictionary and no window call is made under it.
#pragma once

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>

#include <memory>

#include "prj/gui/cntrls/cdlg_form.h"
#include "prj/gui/cntrls/headerctrlex.h"
#include "prj/gui/cntrls/listctrlex.h"

enum : UINT { IDD_DLG_EVNTS_PASS = 262 };
constexpr UINT WM_EVNTS_RELOAD = WM_APP + 0x28;
constexpr UINT_PTR PASS_RELOAD_TIMER = 76;
constexpr DWORD PASS_RELOAD_MS = 3000;
enum : WPARAM { PASS_RELOAD_PERSONS = 1, PASS_RELOAD_DEV_INFO = 2 };

// The delay of the reload timer: what is left of PASS_RELOAD_MS since the last reload
// (unsigned tick difference), or 10 ms when that is over.
DWORD PassReloadDelay(std::uint64_t now, std::uint64_t lastReload);

class cDlg_Evnts_Pass : public cDlg_Form {
 public:
  cDlg_Evnts_Pass();
  ~cDlg_Evnts_Pass() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  LRESULT OnEvntsReload(WPARAM wParam, LPARAM);
  void OnTimer(UINT_PTR id);

  bool GetPersonName(DWORD card, std::u16string* name);
  int ReloadPersons(DWORD count);

  cExList m_List;
  std::unique_ptr<CHeaderCtrlEx> m_pHeader;  // made at the first window: it measures its font
  std::map<DWORD, std::u16string> m_Persons;  // card → short name, the first holder kept
  std::shared_mutex m_PersonsLock;
  DWORD m_Pending = 0;
  std::uint64_t m_LastReloadMs = 0;
  DWORD m_ReloadCnt = 0;
  DWORD m_TimerDelayMs = 0;  // the delay the reload timer was last started with

  DECLARE_MESSAGE_MAP()
};

extern cDlg_Evnts_Pass EvntsPassPage;
// The column-5 text colour of refused rows.
bool PassCellClr(int row, int col, DWORD_PTR data, HBRUSH* brush, COLORREF* text);

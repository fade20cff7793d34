// Device records: their defaults, the device operations of the lists, the legacy list
// files, and the fixed text tables completed at start-up. The lists themselves are global
// objects of dev_globals.cpp.
#include "dev_data.h"

#include <cstring>

// Builds device records and serves the lists that hold them. The adders fill a new record, or
// stamp the type into one the caller has filled, and pass it with its concrete size to the list's
// Add. From then on EDT tells the record's kind: FindBySN picks its cast by it and DelDevData
// picks the list. Loading a list file runs a hook on the records that clears their pointers. The
// mode and event text tables are complete only after InitQX_ModeTexts and InitEvntTexts have run.
const char DevTypeTxt[NUM_OF_DEV_TYPES][32] = {
    "UNDEFONED", "QX_RS485", "QX_UDP", "PLX_UDP", "ZRG_UDP", "MRVT1_UDP", "MRVT2_UDP", "ETH_UDP", "COM_PORT",
};

namespace {

constexpr DWORD kPZ_TypeDef = 1000;
constexpr DWORD kMRV_TypeTerminal = 3;
constexpr DWORD kDevPort = 7001;

// The network defaults of a newly added networked device.
template <class T_CONN>
void SetNetDefaults(T_CONN& c) {
  // Val holds what is known of the device and NewVal a pending edit. A new device has reported
  // nothing yet, so the four Val words stay DEV_VAL_NONE and the proposed settings go to NewVal
  // alone.
  c.IP_ADDR.Val = DEV_VAL_NONE;
  c.IP_MASK.Val = DEV_VAL_NONE;
  c.IP_GATEWAY.Val = DEV_VAL_NONE;
  c.IP_PORT.Val = DEV_VAL_NONE;
  c.IP_ADDR.NewVal = DEV_IPV4(192, 168, 1, 100);
  c.IP_MASK.NewVal = DEV_IPV4(255, 255, 255, 0);
  c.IP_GATEWAY.NewVal = DEV_IPV4(192, 168, 1, 1);
  c.IP_PORT.NewVal = kDevPort;
}

// Writes the type twice on purpose: EDT is read by the list code (SnMatches, DelDevData),
// Data.Type by the device code such as ClearDevStorage. The two must agree, or a record would be
// cast as one kind and commanded as another.
void SetType(T_DEV_DATA& r, DWORD type, DWORD mrvType) {
  r.EDT = type;
  r.Data.Type = type;
  r.Data.PZ_type = kPZ_TypeDef;
  r.Data.MRV_type = mrvType;
}

// Link slots read from a file are another process's values: they must never resolve here.
// One hook per record kind: the record's own EDT comes from the file and says nothing of
// the record's size.
bool ForgetDevLinks(std::FILE*, LIST_ELEM* pE) {
  // The cast relies on LoadDat pairing this hook with record kinds derived from T_DEV_DATA; a COM
  // port element is not one and has its own hook.
  static_cast<T_DEV_DATA*>(pE)->pE_AP = nullptr;
  return true;
}

bool ForgetEthLinks(std::FILE* pF, LIST_ELEM* pE) {
  // Clears the slots of all channels, whatever NumOfQX_Devs says. QxInUse follows any non-null
  // pDevData, so a pointer left over from the file would be dereferenced there.
  for (auto& ch : static_cast<T_DEV_DATA_ETH*>(pE)->DevData.ChData)
    for (auto& d : ch.QX_DevData) d.pDevData = nullptr;
  return ForgetDevLinks(pF, pE);
}

bool ForgetComLinks(std::FILE*, LIST_ELEM* pE) {
  for (auto& d : static_cast<T_ELEM_COM*>(pE)->arr_QX_Dev) d.pDevData = nullptr;
  return true;
}

}  // namespace

// ---- record defaults ---------------------------------------------------------------------

T_DEV_COMMON::T_DEV_COMMON()
    : iAP(0), SN(DEV_VAL_NONE), Type(DEV_TYPE_UNDEFINED), Reader_1(0), Reader_2(0), PassType(0),
      PZ_type(kPZ_TypeDef), APT(0), MRV_type(0), bAttached(0), Rsrv{}, iAO(0), lLocation(0) {}

// The derived constructors below set only Data.Type. EDT gets its value later, from SetType or
// from the ETH adders, so a record that is merely constructed is not yet ready for a list.
T_DEV_DATA::T_DEV_DATA() {
  ZeroHead();
  pE_AP = nullptr;
}

T_DEV_DATA_QX_RS485::T_DEV_DATA_QX_RS485() { Data.Type = DEV_TYPE_QX_RS485; }
T_DEV_DATA_QX_UDP::T_DEV_DATA_QX_UDP() { Data.Type = DEV_TYPE_QX_UDP; }
T_DEV_DATA_PLX::T_DEV_DATA_PLX() { Data.Type = DEV_TYPE_PLX_UDP; }
T_DEV_DATA_ZRG::T_DEV_DATA_ZRG() { Data.Type = DEV_TYPE_ZRG_UDP; }

T_ETH_CH_DATA::T_ETH_CH_DATA() : NumOfQX_Devs(0) {
  // Marks the slots as empty with DEV_VAL_NONE in both numbers; QxInUse skips a slot when either
  // one is 0 or DEV_VAL_NONE.
  for (auto& d : QX_DevData) {
    d.SN = DEV_VAL_NONE;
    d.iDev = DEV_VAL_NONE;
    d.pDevData = nullptr;
  }
}

T_ETH_DEV_DATA::T_ETH_DEV_DATA() {
  // No channel destination is known until ReplaceEthDst has read it from the converter.
  for (DWORD& a : arr_IP_DST_ADDR) a = DEV_VAL_NONE;
}

T_DEV_DATA_ETH::T_DEV_DATA_ETH() { Data.Type = DEV_TYPE_ETH_UDP; }

T_ELEM_COM::T_ELEM_COM() : iPort(0), FullName{} {
  ZeroHead();
  // Empty slots are all zero here, unlike the DEV_VAL_NONE marks of a converter channel. The cast
  // to void* keeps the compiler from warning about memset on a class type.
  std::memset(static_cast<void*>(arr_QX_Dev), 0, sizeof arr_QX_Dev);
}

// Gives the size of the concrete record, which a base pointer can't tell. Both MRVT types share
// one record. The result 0 means an unknown type, and SaveDat refuses to write on it. A new device
// type needs a case here, in DevListOfType and in LoadDat.
DWORD DevRecSize(DWORD type) {
  switch (type) {
    case DEV_TYPE_QX_RS485: return sizeof(T_DEV_DATA_QX_RS485);
    case DEV_TYPE_QX_UDP: return sizeof(T_DEV_DATA_QX_UDP);
    case DEV_TYPE_PLX_UDP: return sizeof(T_DEV_DATA_PLX);
    case DEV_TYPE_ZRG_UDP: return sizeof(T_DEV_DATA_ZRG);
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: return sizeof(T_DEV_DATA_MRVT);
    case DEV_TYPE_ETH_UDP: return sizeof(T_DEV_DATA_ETH);
    case DEV_TYPE_COM_PORT: return sizeof(T_ELEM_COM);
    default: return 0;
  }
}

// ---- adding ------------------------------------------------------------------------------

T_DEV_DATA_QX_RS485* DEV_DATA_LIST::AddDev_QX_RS485(DWORD iDev, DWORD SN) {
  T_DEV_DATA_QX_RS485 r;
  SetType(r, DEV_TYPE_QX_RS485, 0);
  // The serial number goes to Data.SN only. SnMatches has no case for this type, so FindBySN does
  // not find these records.
  r.DevData.Vals_QX_RS485_CONN.iDev = static_cast<LONG>(iDev);
  r.Data.SN = SN;
  r.DevData.TT.State = 0;
  r.DevData.TT.NumOfchedules = 0;
  return static_cast<T_DEV_DATA_QX_RS485*>(Add(&r, sizeof r));
}

T_DEV_DATA_QX_UDP* DEV_DATA_LIST::AddDev_QX_UDP(DWORD iDev, DWORD SN) {
  T_DEV_DATA_QX_UDP r;
  SetType(r, DEV_TYPE_QX_UDP, 0);
  r.Data.SN = SN;
  // The number is stored in both places that SnMatches compares, so the record is found by either
  // one even if the other changes later.
  r.DevData.Vals.SN.Val = SN;
  r.DevData.Vals_QX_ETH_CONN.SN.Val = SN;
  // The channel and the IP address are not set here, yet ClearQX_UDP needs both to reach the
  // controller, so they have to be filled in before commands are sent.
  r.DevData.Vals_QX_ETH_CONN.I_DEV.Val = iDev;
  return static_cast<T_DEV_DATA_QX_UDP*>(Add(&r, sizeof r));
}

T_DEV_DATA_PLX* DEV_DATA_LIST::AddDev_PLX_UDP(DWORD SN) {
  T_DEV_DATA_PLX r;
  SetType(r, DEV_TYPE_PLX_UDP, 0);
  r.Data.SN = SN;
  r.DevData.Vals_PLX_CONN.SN.Val = SN;
  // The connection's SN is known and goes to Val, while the network words get only proposals in
  // NewVal.
  SetNetDefaults(r.DevData.Vals_PLX_CONN);
  return static_cast<T_DEV_DATA_PLX*>(Add(&r, sizeof r));
}

T_DEV_DATA_ZRG* DEV_DATA_LIST::AddDev_ZRG_UDP(DWORD SN) {
  T_DEV_DATA_ZRG r;
  SetType(r, DEV_TYPE_ZRG_UDP, 0);
  r.Data.SN = SN;
  r.DevData.Vals_ZRG_CONN.SN.Val = SN;
  SetNetDefaults(r.DevData.Vals_ZRG_CONN);
  return static_cast<T_DEV_DATA_ZRG*>(Add(&r, sizeof r));
}

T_DEV_DATA_MRVT* DEV_DATA_LIST::AddDev_MRVT1_UDP(DWORD SN) {
  T_DEV_DATA_MRVT r;
  // Both MRVT adders build the same record, so the type written here is the only thing that later
  // separates MRVT1 from MRVT2 when a list or a command set is chosen.
  SetType(r, DEV_TYPE_MRVT1_UDP, kMRV_TypeTerminal);
  r.Data.SN = SN;
  r.DevData.Vals_MRVT_CONN.SN.Val = SN;
  SetNetDefaults(r.DevData.Vals_MRVT_CONN);
  return static_cast<T_DEV_DATA_MRVT*>(Add(&r, sizeof r));
}

T_DEV_DATA_MRVT* DEV_DATA_LIST::AddDev_MRVT2_UDP(DWORD SN) {
  T_DEV_DATA_MRVT r;
  SetType(r, DEV_TYPE_MRVT2_UDP, kMRV_TypeTerminal);
  r.Data.SN = SN;
  r.DevData.Vals_MRVT_CONN.SN.Val = SN;
  SetNetDefaults(r.DevData.Vals_MRVT_CONN);
  return static_cast<T_DEV_DATA_MRVT*>(Add(&r, sizeof r));
}

T_DEV_DATA_ETH* DEV_DATA_LIST::AddDev_ETH_UDP(DWORD SN) {
  T_DEV_DATA_ETH r;
  r.EDT = DEV_TYPE_ETH_UDP;
  r.Data.Type = DEV_TYPE_ETH_UDP;
  r.Data.SN = SN;
  r.DevData.Vals.SN.Val = SN;  // discovery matches converters by Val; the second word is a pending edit
  SetNetDefaults(r.DevData.Vals);
  return static_cast<T_DEV_DATA_ETH*>(Add(&r, sizeof r));
}

// The AddFoundDev methods change the caller's record in place: the type fields are overwritten,
// while the serial number and network values stay as the caller filled them. No network defaults
// are applied, since those would replace the filled-in values.
T_DEV_DATA_ZRG* DEV_DATA_LIST::AddFoundDev_ZRG_UDP(T_DEV_DATA_ZRG* pRec) {
  SetType(*pRec, DEV_TYPE_ZRG_UDP, 0);
  return static_cast<T_DEV_DATA_ZRG*>(Add(pRec, sizeof *pRec));
}

T_DEV_DATA_PLX* DEV_DATA_LIST::AddFoundDev_PLX_UDP(T_DEV_DATA_PLX* pRec) {
  SetType(*pRec, DEV_TYPE_PLX_UDP, 0);
  return static_cast<T_DEV_DATA_PLX*>(Add(pRec, sizeof *pRec));
}

T_DEV_DATA_MRVT* DEV_DATA_LIST::AddFoundDev_MRVT1_UDP(T_DEV_DATA_MRVT* pRec) {
  SetType(*pRec, DEV_TYPE_MRVT1_UDP, kMRV_TypeTerminal);
  return static_cast<T_DEV_DATA_MRVT*>(Add(pRec, sizeof *pRec));
}

T_DEV_DATA_MRVT* DEV_DATA_LIST::AddFoundDev_MRVT2_UDP(T_DEV_DATA_MRVT* pRec) {
  SetType(*pRec, DEV_TYPE_MRVT2_UDP, kMRV_TypeTerminal);
  return static_cast<T_DEV_DATA_MRVT*>(Add(pRec, sizeof *pRec));
}

T_DEV_DATA_ETH* DEV_DATA_LIST::AddFoundDev_ETH_UDP(T_DEV_DATA_ETH* pRec) {
  // Stamps only the two type fields; PZ_type and MRV_type keep what the caller's record holds,
  // unlike the other found devices, which go through SetType.
  pRec->EDT = DEV_TYPE_ETH_UDP;
  pRec->Data.Type = DEV_TYPE_ETH_UDP;
  return static_cast<T_DEV_DATA_ETH*>(Add(pRec, sizeof *pRec));
}

// ---- finding and deleting ----------------------------------------------------------------

namespace {

// EDT decides the cast, so it has to be the true kind of the record. Only the current Val is
// compared; a serial number pending in NewVal does not match.
bool SnMatches(const LIST_ELEM* pE, DWORD SN) {
  switch (pE->EDT) {
    case DEV_TYPE_QX_UDP: {
      const auto* r = static_cast<const T_DEV_DATA_QX_UDP*>(pE);
      return r->DevData.Vals.SN.Val == SN || r->DevData.Vals_QX_ETH_CONN.SN.Val == SN;
    }
    case DEV_TYPE_PLX_UDP: return static_cast<const T_DEV_DATA_PLX*>(pE)->DevData.Vals_PLX_CONN.SN.Val == SN;
    case DEV_TYPE_ZRG_UDP: return static_cast<const T_DEV_DATA_ZRG*>(pE)->DevData.Vals_ZRG_CONN.SN.Val == SN;
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: return static_cast<const T_DEV_DATA_MRVT*>(pE)->DevData.Vals_MRVT_CONN.SN.Val == SN;
    case DEV_TYPE_ETH_UDP: return static_cast<const T_DEV_DATA_ETH*>(pE)->DevData.Vals.SN.Val == SN;
    default: return false;  // QX_RS485 and COM_PORT records carry no connection serial number
  }
}

}  // namespace

// Searches from pStart inclusive to the end of the chain, and a null pStart gives null. To look
// for a further match, pass the pNE of the last hit; passing the hit itself returns it again.
T_DEV_DATA* DEV_DATA_LIST::FindBySN(DWORD SN, LIST_ELEM* pStart) const {
  for (LIST_ELEM* pE = pStart; pE != nullptr; pE = pE->pNE)
    if (SnMatches(pE, SN)) return static_cast<T_DEV_DATA*>(pE);
  return nullptr;
}

// MRVT1 and MRVT2 share a record type but live in separate lists, so the type number and not the
// C++ type has to choose.
DEV_LIST* DevListOfType(DWORD type) {
  switch (type) {
    case DEV_TYPE_QX_RS485: return &DevList_QX_RS485;
    case DEV_TYPE_QX_UDP: return &DevList_QX_UDP;
    case DEV_TYPE_PLX_UDP: return &DevList_PLX;
    case DEV_TYPE_ZRG_UDP: return &DevList_ZRG;
    case DEV_TYPE_MRVT1_UDP: return &DevList_MRVT1;
    case DEV_TYPE_MRVT2_UDP: return &DevList_MRVT2;
    case DEV_TYPE_ETH_UDP: return &DevList_ETH;
    case DEV_TYPE_COM_PORT: return &DevList_COM_PORT;
    default: return nullptr;
  }
}

void DelDevData(LIST_ELEM* pE) {
  if (pE == nullptr) return;
  // An element whose EDT names no list is left alone. The element must be in the list its EDT
  // points to, which holds if it was added through the adder for that list.
  if (DEV_LIST* pList = DevListOfType(pE->EDT)) pList->Del(pE);
}

// ---- legacy list files -------------------------------------------------------------------

bool DEV_DATA_LIST::LoadDat(std::FILE* pF, DWORD type) {
  // A missing file counts as success and leaves the list as it is. This test comes before the type
  // check, so a null file gives true even for an unknown type.
  if (pF == nullptr) return true;
  switch (type) {
    // A default-constructed record of the right kind goes along with its size, and the hook has to
    // fit that kind: ETH and COM records hold additional pointers of their own.
    case DEV_TYPE_QX_RS485: { T_DEV_DATA_QX_RS485 r; return LoadFromFile(pF, &r, sizeof r, ForgetDevLinks); }
    case DEV_TYPE_QX_UDP: { T_DEV_DATA_QX_UDP r; return LoadFromFile(pF, &r, sizeof r, ForgetDevLinks); }
    case DEV_TYPE_PLX_UDP: { T_DEV_DATA_PLX r; return LoadFromFile(pF, &r, sizeof r, ForgetDevLinks); }
    case DEV_TYPE_ZRG_UDP: { T_DEV_DATA_ZRG r; return LoadFromFile(pF, &r, sizeof r, ForgetDevLinks); }
    case DEV_TYPE_MRVT1_UDP:
    case DEV_TYPE_MRVT2_UDP: { T_DEV_DATA_MRVT r; return LoadFromFile(pF, &r, sizeof r, ForgetDevLinks); }
    case DEV_TYPE_ETH_UDP: { T_DEV_DATA_ETH r; return LoadFromFile(pF, &r, sizeof r, ForgetEthLinks); }
    case DEV_TYPE_COM_PORT: { T_ELEM_COM r; return LoadFromFile(pF, &r, sizeof r, ForgetComLinks); }
    default: return false;
  }
}

bool DEV_DATA_LIST::SaveDat(std::FILE* pF, DWORD type) {
  // The size must be the one LoadDat uses for the same type, as the records are read back by that
  // size. Changing a record's layout therefore changes its list file too.
  DWORD size = DevRecSize(type);
  if (size == 0) return false;
  return SaveToFile(pF, size, nullptr);
}

// ---- text tables -------------------------------------------------------------------------

namespace {

constexpr T_QX_MODE_TXT ModeTxt(const char16_t* s) {
  T_QX_MODE_TXT m{};
  LONG n = 0;
  // Copies at most QX_MODE_TXT_LEN - 1 characters, so the zero-filled last element remains as
  // terminator and a longer text is cut. For "тревога" the loop stops at n = 7, giving Len 7 and
  // Mark 0.
  while (s[n] != 0 && n < QX_MODE_TXT_LEN - 1) {
    m.Txt[n] = s[n];
    n++;
  }
  m.Len = n;
  m.Mark = 0;
  return m;
}

}  // namespace

T_QX_MODE_TXT QX_ModeTbl[NUM_OF_QX_MODES] = {
    ModeTxt(u"режим не определен"),
    ModeTxt(u"контроль"),
    ModeTxt(u"блокировка"),
    ModeTxt(u"акцепт"),
    ModeTxt(u"триггер"),
    ModeTxt(u"программирование \"пользовательский\""),
    ModeTxt(u"программирование \"блокирующий\""),
    ModeTxt(u"программирование времени работы замка двери"),
    ModeTxt(u"программирование режима работы замка двери"),
    ModeTxt(u"программирование режима работы функции \"антипассбэк\""),
    ModeTxt(u"комбинированный режим управления "),
    ModeTxt(u"выбор режима работы контроллера"),
    ModeTxt(u"тревога"),
    ModeTxt(u"возврат значений рабочих параметров к заводским значениям"),
};

void InitQX_ModeTexts() {
  // Entries 0 to 4 keep the Mark 0 from ModeTxt; from entry 5, the first programming mode, on it
  // becomes -1. The start index is tied to the order of the table, so inserting a mode before it
  // means adjusting the 5.
  for (int i = 5; i < NUM_OF_QX_MODES; i++) QX_ModeTbl[i].Mark = -1;
}

namespace {

const T_EVNT_STATE_TXT kStatesRtc[] = {
    {0, u"успешно"}, {1, u"общая ошибка"}, {2, u"ошибка запуска кварцевого резонатора 32768Гц"}};
const T_EVNT_STATE_TXT kStatesDoor[] = {
    {0, u"не определено"}, {1, u"___дверь закрыта"}, {2, u"дверь открыта"}};
const T_EVNT_STATE_TXT kStatesAlarm[] = {
    {0, u"сигнал датчика тревоги неактивен"}, {1, u"сигнал датчика тревоги активен"}};
const T_EVNT_STATE_TXT kStatesLock[] = {
    {0, u"не определено"}, {1, u"замок заблокирован"}, {2, u"замок разблокирован"}};
const T_EVNT_STATE_TXT kStatesRestart[] = {
    {0, u"не определено"}, {1, u"отложенный перезапуск"}, {2, u"немедленный перезапуск"}};
const T_EVNT_STATE_TXT kStatesPass[] = {{0, u"доступ запрещен"}, {1, u"доступ разрешен"}};

template <std::size_t N>
T_QX_EVNT_STATES States(const T_EVNT_STATE_TXT (&t)[N]) {
  // N is deduced from the array, so the count follows the table: kStatesRtc gives 3 and
  // kStatesAlarm gives 2. The result only points at the static table and owns nothing.
  return {t, static_cast<LONG>(N)};
}

}  // namespace

// The table is sparse. Groups that InitEvntTexts does not fill keep a null pointer and count 0, so
// readers have to go by the count.
T_QX_EVNT_STATES QX_EvntType1States[NUM_OF_QX_EVNT_GROUPS] = {};

void InitEvntTexts() {
  QX_EvntType1States[2] = States(kStatesRtc);
  QX_EvntType1States[5] = States(kStatesDoor);
  QX_EvntType1States[6] = States(kStatesAlarm);
  QX_EvntType1States[7] = States(kStatesLock);
  QX_EvntType1States[8] = States(kStatesRestart);
  // Groups 16 and 17 share one table, so a change to kStatesPass shows in both.
  QX_EvntType1States[16] = States(kStatesPass);
  QX_EvntType1States[17] = States(kStatesPass);
}

// The packed time range of a deviation and its end date.
#include "wtd_doc.h"

// Packs a start and an end time into one DWORD and takes them apart again; midnight to midnight
// packs to 0, the value that also stands for whole days.
DWORD WTD_PackTime(int startH, int startM, int endH, int endM) {
  return DWORD(BYTE(startH)) | (DWORD(BYTE(startM)) << 8) | (DWORD(BYTE(endH)) << 16) |
         (DWORD(BYTE(endM)) << 24);
}

void WTD_UnpackTime(DWORD t0, int* startH, int* startM, int* endH, int* endM) {
  if (startH) *startH = int(t0 & 0xFF);
  if (startM) *startM = int((t0 >> 8) & 0xFF);
  if (endH) *endH = int((t0 >> 16) & 0xFF);
  if (endM) *endM = int((t0 >> 24) & 0xFF);
}

int WTD_TimeMinutes(DWORD t0) {
  if (!t0) return 0;
  int sh, sm, eh, em;
  WTD_UnpackTime(t0, &sh, &sm, &eh, &em);
  int m = (eh * 60 + em) - (sh * 60 + sm);
  // 22:00 to 06:00 gives 360 - 1320 = -960 and counts as 0.
  return m > 0 ? m : 0;
}

std::int64_t WTD_EndDate(const T_WTD_DOC& d) { return d.D1 ? d.D1 : d.D0; }

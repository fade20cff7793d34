// The file of the events waiting for the database (see hw_evnt_kept.h).
#include "hw_evnt_kept.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
#include "log.h"
#include "platform/fs/atomic_file.h"

namespace {

// The records hold card numbers: the installation's group writes them (any member's Server goes
// on with the file another member's started), other users get nothing (as the logs).
constexpr int KEPT_FILE_MODE = 0660;

std::array<DWORD, 256> MakeCrcTable() {
  std::array<DWORD, 256> t{};
  for (DWORD i = 0; i < 256; ++i) {
    DWORD c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[i] = c;
  }
  return t;
}

T_EVNT_KEPT_HDR Header() {
  T_EVNT_KEPT_HDR h{};
  h.Magic = EVNT_KEPT_MAGIC;
  h.Version = EVNT_KEPT_VERSION;
  h.RecSize = sizeof(T_EVNT_KEPT_REC);
  return h;
}

T_EVNT_KEPT_REC MakeRec(WORD kind, DWORD count, const HW_EVNT_DATA& e) {
  T_EVNT_KEPT_REC r;
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.Kind = kind;
  r.Count = count;
  if (kind == EVNT_KEPT_EVNT) r.Evnt = e;
  r.Crc = EvntKeptCrc(&r, offsetof(T_EVNT_KEPT_REC, Crc));
  return r;
}

bool WriteAll(int fd, const void* data, std::size_t len) {
  const char* p = static_cast<const char*>(data);
  while (len) {
    const ssize_t n = ::write(fd, p, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

bool ReadFile(const std::string& path, std::vector<char>* out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->insert(out->end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

// What the reading of a file found besides its records.
struct T_REPLAY {
  std::size_t Read = 0;     // bytes up to the end of the last intact record
  std::size_t Damaged = 0;  // records failing their check or of an unknown kind, with an
                            // intact record after them (not a write a kill interrupted)
  std::size_t DamagedWaiting = 0;  // of those, the ones still waiting at the end
};

// What a record that fails its check was, by the three fields in which a DONE record and
// a waiting one always differ: the kind, the count (0 in a waiting record) and the event's
// magic (0 in a DONE record). Damage to one of them leaves the other two; a record that
// keeps fewer than two of a DONE record's is taken for a waiting one, since a record
// stored again is recognised while one left out would be lost.
bool DamagedDone(const T_EVNT_KEPT_REC& r) {
  const int votes = (r.Kind == EVNT_KEPT_DONE) + (r.Count != 0) + (r.Evnt.Magic != MSSG_MAGIC);
  return votes >= 2;
}

void PopWaiting(std::deque<std::optional<HW_EVNT_DATA>>* pWaiting, DWORD count) {
  for (DWORD i = 0; i < count && !pWaiting->empty(); ++i) pWaiting->pop_front();
}

// The records still waiting in the file's bytes; false when it is of another format.
// Records are of one size, so one that fails its check (or has an unknown kind) does not
// hide those after it: a damaged waiting record keeps its place among the waiting ones (a
// DONE record after it counts it) and is left out at the end; a damaged DONE record marks
// one record done, as every DONE record Server writes does. Damaged records with no intact
// one after them are the write a kill interrupted: not taken at all.
bool Replay(const std::vector<char>& bytes, std::deque<HW_EVNT_DATA>* pWaiting, T_REPLAY* pOut) {
  *pOut = T_REPLAY{};
  if (bytes.empty()) return true;
  T_EVNT_KEPT_HDR h{};
  if (bytes.size() < sizeof h) return false;
  std::memcpy(&h, bytes.data(), sizeof h);
  const T_EVNT_KEPT_HDR want = Header();
  if (h.Magic != want.Magic || h.Version != want.Version || h.RecSize != want.RecSize) return false;
  std::deque<std::optional<HW_EVNT_DATA>> waiting;  // empty: a damaged record's place
  std::vector<bool> damaged;  // since the last intact record: true for a DONE record
  pOut->Read = sizeof h;
  for (std::size_t at = sizeof h; at + sizeof(T_EVNT_KEPT_REC) <= bytes.size(); at += sizeof(T_EVNT_KEPT_REC)) {
    T_EVNT_KEPT_REC r;
    std::memcpy(static_cast<void*>(&r), bytes.data() + at, sizeof r);
    const bool intact = r.Crc == EvntKeptCrc(&r, offsetof(T_EVNT_KEPT_REC, Crc)) &&
                        (r.Kind == EVNT_KEPT_EVNT || r.Kind == EVNT_KEPT_DONE);
    if (!intact) {
      damaged.push_back(DamagedDone(r));
      continue;
    }
    for (const bool done : damaged) {
      if (done) PopWaiting(&waiting, 1);
      else waiting.emplace_back();
    }
    pOut->Damaged += damaged.size();
    damaged.clear();
    if (r.Kind == EVNT_KEPT_EVNT) waiting.emplace_back(r.Evnt);
    else PopWaiting(&waiting, r.Count);
    pOut->Read = at + sizeof r;
  }
  for (const std::optional<HW_EVNT_DATA>& e : waiting) {
    if (e) pWaiting->push_back(*e);
    else pOut->DamagedWaiting++;
  }
  return true;
}

}  // namespace

DWORD EvntKeptCrc(const void* data, std::size_t len) {
  static const std::array<DWORD, 256> table = MakeCrcTable();
  DWORD c = 0xFFFFFFFFu;
  const auto* p = static_cast<const BYTE*>(data);
  for (std::size_t i = 0; i < len; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool EVNT_KEPT_FILE::Open(const std::string& path, std::deque<HW_EVNT_DATA>* pWaiting) {
  Close();
  path_ = path;
  std::vector<char> bytes;
  if (!ReadFile(path, &bytes)) {
    LOG_ERRNO("EvntKept. %s", path.c_str());
    return false;
  }
  std::deque<HW_EVNT_DATA> found;
  T_REPLAY rp;
  const bool ours = Replay(bytes, &found, &rp);
  if (!ours) {
    // Not ours to read: kept for a look, never overwritten.
    LOG_MSSG("EvntKept. Файл другого формата отложен: %s.bad", path.c_str());
  } else if (rp.Damaged > 0) {
    // Damage a kill cannot leave: the intact records are taken, the file kept for a look.
    LOG_MSSG("EvntKept. Повреждённых записей в файле: %u (из них ждали записи в БД: %u); "
             "целые записи после них взяты, файл отложен: %s.bad",
             static_cast<unsigned>(rp.Damaged), static_cast<unsigned>(rp.DamagedWaiting), path.c_str());
  }
  if (ours && rp.Read < bytes.size())
    LOG_MSSG("EvntKept. Конец файла не прочитан (прерванная запись): %u байт",
             static_cast<unsigned>(bytes.size() - rp.Read));
  if ((!ours || rp.Damaged > 0) && ::rename(path.c_str(), (path + ".bad").c_str()) != 0) {
    LOG_ERRNO("EvntKept. rename %s", path.c_str());
    return false;
  }
  if (!found.empty())
    LOG_MSSG("EvntKept. События ждут записи в БД: %u", static_cast<unsigned>(found.size()));
  // An intact file of ours replays as it stands: only what follows its last whole record is
  // in the way.
  if (!Rewrite(found, ours && rp.Damaged == 0 ? rp.Read : 0)) return false;
  pWaiting->insert(pWaiting->end(), found.begin(), found.end());
  return true;
}

// The file written anew with the records waiting (one step: the old file or the new one). In
// the installation's sticky Server folder a file another member's Server made cannot be
// replaced, and written over in place a kill part-way would leave new records before old
// ones that a DONE record then counts: such a file is kept as it is, cut back only to its
// last whole record (`intact` bytes, which replay to `waiting`), and appended to.
bool EVNT_KEPT_FILE::Rewrite(const std::deque<HW_EVNT_DATA>& waiting, std::size_t intact) {
  if (intact >= sizeof(T_EVNT_KEPT_HDR) && !MayReplaceFile(path_)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) &&
        (static_cast<std::size_t>(st.st_size) == intact ||
         (::ftruncate(fd_, static_cast<off_t>(intact)) == 0 && ::fdatasync(fd_) == 0)))
      return true;
    LOG_ERRNO("EvntKept. %s", path_.c_str());
    Close();
    return false;
  }
  const T_EVNT_KEPT_HDR h = Header();
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  for (const HW_EVNT_DATA& e : waiting) {
    const T_EVNT_KEPT_REC r = MakeRec(EVNT_KEPT_EVNT, 0, e);
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
  }
  bool ok = false;
  if (MayReplaceFile(path_)) {
    AtomicFile f;
    ok = f.OpenNative(path_, KEPT_FILE_MODE) && f.Write(bytes.data(), bytes.size()) && f.Commit(true, true);
  } else {
    ok = WriteFileInPlace(path_, bytes.data(), bytes.size());  // nothing of it could be read
  }
  if (ok) fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (!ok || fd_ < 0) {
    LOG_ERRNO("EvntKept. %s", path_.c_str());
    fd_ = -1;
    return false;
  }
  return true;
}

bool EVNT_KEPT_FILE::Write(WORD kind, DWORD count, const HW_EVNT_DATA& e) {
  if (fd_ < 0) return false;
  const T_EVNT_KEPT_REC r = MakeRec(kind, count, e);
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  // A waiting record is on the disk before the caller goes on (the device is told next
  // that the event was taken); a lost DONE record only makes a stored record come back,
  // and the store recognises it.
  if (end >= 0 && WriteAll(fd_, &r, sizeof r) && (kind == EVNT_KEPT_DONE || ::fdatasync(fd_) == 0)) return true;
  LOG_ERRNO("EvntKept. write %s", path_.c_str());
  // A record written in part (a full disk) would shift every later one by its length, and
  // the next start would take them all for an interrupted write: the file is cut back to
  // its last whole record. Where even that fails, nothing more is written to it.
  if (end < 0 || ::ftruncate(fd_, end) != 0) {
    LOG_ERRNO("EvntKept. ftruncate %s", path_.c_str());
    Close();
  }
  return false;
}

bool EVNT_KEPT_FILE::Append(const HW_EVNT_DATA& e) { return Write(EVNT_KEPT_EVNT, 0, e); }

bool EVNT_KEPT_FILE::Done(DWORD count) { return Write(EVNT_KEPT_DONE, count, HW_EVNT_DATA{}); }

bool EVNT_KEPT_FILE::Clear() {
  if (fd_ < 0) return false;
  if (::ftruncate(fd_, sizeof(T_EVNT_KEPT_HDR)) == 0 && ::fdatasync(fd_) == 0) return true;
  LOG_ERRNO("EvntKept. ftruncate %s", path_.c_str());
  return false;
}

void EVNT_KEPT_FILE::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

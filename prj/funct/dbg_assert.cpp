// Failed internal checks: the log entry, the warning box through the toolkit's sink, and
// the developer dialog's trace list (see dbg_assert.h).
#include "log.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "log_text.h"

std::uint32_t hDbgList = 0;

namespace {

constexpr std::size_t BOX_TEXT_MAX = 2047;

std::atomic<DbgAssertBoxFn> AssertBox{nullptr};
std::atomic<DbgListClearFn> ListClear{nullptr};

const char* BaseName(const char* path) {
  if (!path) return "";
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

// A source text (UTF-8, or 1251 already) as the box shows it: through the ANSI page.
std::u16string Wide(const char* text) {
  if (!text) return {};
  std::string s(text);
  s.resize(LogTextTo1251(s.data(), s.size()));
  return Utf16FromCp1251(s);
}

std::u16string BoxText(const char* cond, const char* base, std::int32_t line, const char* func,
                       bool ask) {
  std::u16string text =
      u"Внутренняя проверка программы не прошла.\n\nПрограмма продолжит работу. Сообщите в "
      u"техническую поддержку: пришлите снимок этого окна и напишите, что делали перед ним."
      u"\n\nУсловие: ";
  text += Wide(cond);
  text += u"\nФайл: ";
  text += Wide(base);
  text += u", строка ";
  std::string num = std::to_string(line);
  text.append(num.begin(), num.end());
  text += u", функция ";
  text += Wide(func);
  if (ask) text += u"\n\nПродолжить? «Нет» - остановиться в отладчике.";
  if (text.size() > BOX_TEXT_MAX) text.resize(BOX_TEXT_MAX);
  return text;
}

}  // namespace

bool DbgAssertFailed(const char* file, std::int32_t line, const char* func, const char* cond,
                     std::int32_t mode) {
  const char* base = BaseName(file);
  // Written and flushed before any box: the log lock is never held while a box is up.
  if (LogGetProfile().AssertPlain)
    LogMssg("!!! %s: %i \r\n%s \r\n%s", base, line, func ? func : "", cond ? cond : "");
  else
    LogMssg("!!! Внутренняя проверка не прошла: %s. Файл %s, строка %i, функция %s",
          cond ? cond : "", base, line, func ? func : "");
  if (mode == DBG_MODE_LOG) return false;
  bool ask = mode == DBG_MODE_ASK;
  std::u16string text = BoxText(cond, base, line, func, ask);
  // A site that holds the log lock (a chained entry) gets no box: every other thread's
  // entry, the one showing the box included, would wait for it.
  DbgAssertBoxFn box = LogLock.HeldByThisThread() ? nullptr : AssertBox.load();
  bool yes = box ? box(text.c_str(), u"Внутренняя проверка", ask) : false;
  return ask && !yes;
}

void DbgSetAssertBox(DbgAssertBoxFn fn) { AssertBox.store(fn); }

bool DbgDebuggerPresent() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

void DbgBreak() {
  if (DbgDebuggerPresent()) std::raise(SIGTRAP);
}

void DbgSetListClear(DbgListClearFn fn) { ListClear.store(fn); }

void DbgListClear() {
  DbgListClearFn fn = ListClear.load();
  if (hDbgList != 0 && fn) fn(hDbgList);
}

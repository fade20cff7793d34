// The registry calls of the installation (HKEY_LOCAL_MACHINE only) over one store file,
// $VESTRAL_ROOT/etc/vestral/registry (UTF-8 text, readable by everyone, written by root).
//
// Gives: keys created with their missing parents or opened, typed values (REG_SZ, REG_DWORD,
// replaced whole), a key deleted only when it has no subkeys, a value deleted, the Windows
// result codes (0 success, 2 missing key or value, 5 a key with subkeys, 87 a bad argument).
// Key paths are literal ("SOFTWARE\Wow6432Node\..." is a path like any other, no registry
// views); compared without regard to the case of Latin letters. Every change is one
// read-modify-replace of the store under an exclusive file lock, so processes never see
// or leave a half-written store; a handle holds only the key's path.
// A REG_SZ value of the Run key ("SOFTWARE\Microsoft\Windows\CurrentVersion\Run") is also
// an XDG autostart entry, $VESTRAL_ROOT/etc/xdg/autostart/<name>.desktop, that starts the
// path at every desktop logon of a user who may run it (TryExec, and a check before the
// start: executable for that user); deleting the value removes the entry.
// Not given: other roots, security, notifications, other value types, enumeration.
#pragma once

#include <cstdint>
#include <string>
#include "platform/base/wintypes.h"

struct REG_KEY;
using HKEY = REG_KEY*;
using LSTATUS = LONG;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

enum : DWORD { REG_NONE = 0, REG_SZ = 1, REG_DWORD = 4 };
enum : DWORD { REG_OPTION_NON_VOLATILE = 0 };
enum : DWORD { KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_ALL_ACCESS = 0xF003F };
enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// Creates the key (and its missing parents) or opens it; *disposition (may be null) says
// which. Class, options, access and security are accepted and unused.
LSTATUS RegCreateKeyExA(HKEY root, const char* subKey, DWORD reserved, char* cls, DWORD options, DWORD sam,
                        const void* security, HKEY* result, DWORD* disposition);
LSTATUS RegCreateKeyExW(HKEY root, const WCHAR* subKey, DWORD reserved, WCHAR* cls, DWORD options, DWORD sam,
                        const void* security, HKEY* result, DWORD* disposition);
// Opens an existing key; 2 when it does not exist (never creates).
LSTATUS RegOpenKeyExW(HKEY root, const WCHAR* subKey, DWORD options, DWORD sam, HKEY* result);
// Writes a value. REG_SZ data of the A form are Windows-1251, of the W form UTF-16; `cb`
// bytes are taken, a terminator among them ends the text. REG_DWORD takes 4 bytes.
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD cb);
LSTATUS RegSetValueExW(HKEY key, const WCHAR* name, DWORD reserved, DWORD type, const BYTE* data, DWORD cb);
// Reads a value: REG_SZ as UTF-16 with its terminator. *cb in: the buffer's size, out: the
// size of the value; a buffer too small gives 234 (ERROR_MORE_DATA); data may be null.
LSTATUS RegQueryValueExW(HKEY key, const WCHAR* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cb);
// Deletes a key without subkeys, with its values.
LSTATUS RegDeleteKeyA(HKEY root, const char* subKey);
// Deletes a value of the key or of its subkey (subKey may be null).
LSTATUS RegDeleteKeyValueW(HKEY key, const WCHAR* subKey, const WCHAR* valueName);
LSTATUS RegCloseKey(HKEY key);

// The store file and the autostart folder under the current root.
std::string RegStorePath();
std::string RegAutostartFolder();

// Tests: the k-th registry call from now on (1 = the next one) returns `code` without doing
// anything; 0 turns the hook off. Every call but RegCloseKey counts.
void RegFailCall(int k, LSTATUS code = 5);

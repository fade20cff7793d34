// Shared memory blocks by name, as a named file mapping of the paging file gives them on
// Windows: one block for all processes of the user that open the name, zero-filled when
// created, gone when the last process closes it or ends. The block is a shared-memory
// object of kind "blk" (naming in handle.h) of exactly the created size. Not given:
// views of part of a block, growth.
#pragma once

#include "handle.h"

// Creates the block (zero-filled) or opens the existing one of that name, which must be
// at least `size` bytes (GetLastError() is then ERROR_ALREADY_EXISTS). *ppData: the
// mapping, valid until the handle is closed. Null on failure with the last error set.
HANDLE CreateSharedBlock(const char* name, DWORD size, void** ppData);
// Opens an existing block; null with ERROR_FILE_NOT_FOUND when none exists.
HANDLE OpenSharedBlock(const char* name, void** ppData, DWORD* pSize);
// Removes the name at once (mappings stay valid; a later create makes a new block).
// FALSE with ERROR_FILE_NOT_FOUND when there is no such block.
BOOL UnlinkSharedBlock(const char* name);

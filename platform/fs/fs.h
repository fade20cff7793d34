// The whole file layer in one include: paths, known folders, files and trees, listings,
// atomic replacement, exclusive opens and private temporary folders.
#pragma once

#include "platform/fs/atomic_file.h"
#include "platform/fs/exclusive_file.h"
#include "platform/fs/files.h"
#include "platform/fs/find.h"
#include "platform/fs/known_folders.h"
#include "platform/fs/path.h"
#include "platform/fs/temp_folder.h"

#pragma once

#include "core/Str.h"

// A running program file cannot be deleted. ScheduleSelfRemoval writes a
// small batch, "_DELETOR.BAT" in the Windows directory, and starts it
// hidden: it retries deleting the program until the program has ended,
// then removes the program's directory when asked (rd only removes an
// empty one) and deletes itself.
//
// True when there was nothing to remove or the batch was started; false
// when this process already made an attempt (one per process, failed or
// not), or writing or starting the batch failed.
bool ScheduleSelfRemoval(const Str& path, bool removeDirectory);

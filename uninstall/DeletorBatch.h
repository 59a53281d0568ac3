#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "streams/Stream.h"

// Writes the self-removal batch for the given short paths:
//
//   @echo off
//   (empty line)
//   :loop
//   del PROGRAM
//   if exist PROGRAM goto loop
//   (empty line)
//   rd DIRECTORY          only when directory is not null
//   rd ABOVE              one per folder of above, in its order, after
//                         the directory
//   del BATCH
//
// every line ending with CR LF. A path that cmd would not read as one plain
// word is written in quotes with "%" doubled; a plain one as it is.
// A path as the self-removal batch writes it: as it is when cmd reads it as
// one plain word, otherwise in double quotes with every "%" doubled.
Str BatchWord(const Str& path);

void WriteSelfRemovalBatch(Stream& batch, const Str& program, const Str* directory, const Str& batchPath,
                           const DynArray<Str>& above = DynArray<Str>());

#pragma once
// Small system services every layer may need: fresh temporary files and system error texts.
#include "base/QX_Str.h"

#include <functional>
#include <string>

// A new empty file "tlv…" in the system's temporary folder; "" on failure. The caller deletes it.
WStr MakeTempFileName();
// The system's text for an error code; "" when it has none.
WStr SystemErrorText(int code);

// Makes fileName (UTF-8) through a new file that write fills in a private work folder beside it,
// and that then takes fileName's place in one rename: readers see the old file or the complete new
// one, never half a file. write may leave further work files in temp's folder; the folder goes in
// every case. The new file keeps the replaced file's permission bits (a new name gets 0666 less the
// umask); a link at fileName stays, and the file it leads to is replaced. What write raises passes
// through. Raises "TFileQX.CreateNew. FileName=" + fileName when the work folder cannot be made or
// the file cannot be put in place or made durable (the last also after the rename, which then has
// happened).
void WriteFileReplacing(const std::string& fileName,
                        const std::function<void(const std::string& temp)>& write);

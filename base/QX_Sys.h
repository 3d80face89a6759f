#pragma once
// Small system services every layer may need: fresh temporary files and system error texts.
#include "base/QX_Str.h"

#include <functional>
#include <string>

// A new empty file "tlv…" in the system's temporary folder; "" on failure. The caller deletes it.
WStr MakeTempFileName();
// The system's text for an error code; "" when it has none.
WStr SystemErrorText(int code);

// Makes fileName (UTF-8) through a new temporary file "name.XXXXXX" beside it, which write fills
// and which then takes fileName's place in one rename: readers see the old file or the complete
// new one, never half a file. What write raises passes through; the temporary file is removed on
// any failure. Raises "TFileQX.CreateNew. FileName=" + fileName when the temporary file cannot be
// made or put in place. With sync false neither the file nor its folder is forced to the disk:
// for a caller writing many files that syncs them all at once afterwards (os::syncFileSystem).
void WriteFileReplacing(const std::string& fileName,
                        const std::function<void(const std::string& temp)>& write, bool sync = true);

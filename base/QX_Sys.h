#pragma once
// Small system services every layer may need: fresh temporary files and system error texts.
#include "base/QX_Str.h"

// A new empty file "tlv…" in the system's temporary folder; "" on failure. The caller deletes it.
WStr MakeTempFileName();
// The system's text for an error code; "" when it has none.
WStr SystemErrorText(int code);

#pragma once
// The desktop's trash (the freedesktop trash that file managers show), from where the user can put
// a file back.
#include <string>

// Moves a file to the user's trash, $XDG_DATA_HOME/Trash (else ~/.local/share/Trash): an info file
// "<name>.trashinfo" with its old path and the date is made first (exclusively, under the first free
// name, "<name>-0001" on), then the file is renamed into "files" under the same name, never over
// anything there. False when it could not be moved (no data folder, another disk, a failed write):
// the file then stays where it was and no info file is left.
bool MoveToTrash(const std::string& path);

#pragma once
// The desktop's trash (the freedesktop trash that file managers show), from where the user can put
// a file back.
#include <string>

// Moves a file to the user's trash: $XDG_DATA_HOME/Trash (else ~/.local/share/Trash), or the trash
// of the file's own disk. False when it could not be moved; the file then stays where it was.
bool MoveToTrash(const std::string& path);

#pragma once
// A game folder of the test's own: "zarvane.exe" and "PQuest", the folder as the program's value
// (TGameFolder), and helpers to make packages and the game's common package. The current folder
// of the process is left as it is. The user's data folder
// (XDG_DATA_HOME: copies of the connection files, the trash) is a folder of its own as well.
#include "base/QX_Buf.h"
#include "quest/GameDir.h"
#include "quest/Quest.h"
#include "support/TempDir.h"

#include <map>
#include <string>
#include <vector>

class GameFolder {
public:
    GameFolder();
    ~GameFolder();

    // The folder as the program's value; a GameFolder stands for it wherever one is asked for.
    const TGameFolder& folder() const { return folder_; }
    operator const TGameFolder&() const { return folder_; }

    std::string path() const { return dir_.path(); }
    std::string quests() const { return dir_.path() + "/PQuest"; }
    std::string game(const std::string& relative) const { return dir_.path() + "/" + relative; }
    // The bytes of a file of the game folder, "" when missing.
    std::string read(const std::string& relative) const { return TempDir::read(game(relative)); }
    void write(const std::string& relative, const std::string& bytes) const;

    // DATA\common.pkg with the given files in DATA\PQI (name -> bytes), plus any extra entries.
    void makeCommonPackage(const std::map<WStr, std::string>& pictures) const;

private:
    TempDir dir_;
    TGameFolder folder_{dir_.path()};
    std::string oldData_;
    bool hadData_ = false;
};

// The bytes of the next version of a package of the game's quest folder: the same quest Id, the
// name changed.
std::string NewVersion(const GameFolder& game, const std::string& file, const WStr& name);

// The names in a folder, sorted: the quests and whatever else is there (work folders left behind).
std::vector<std::string> FolderNames(const std::string& folder);

// Saves a quest of that name under the package path (relative to the game's quest folder), with
// quest logic or without.
void SaveQuest(const TGameFolder& game, const WStr& file, const WStr& name, bool logic = true);
// A package made entry by entry (path -> bytes), all packed, saved and compacted.
void MakePackage(const std::string& file, const std::map<WStr, std::string>& entries);
// The bytes of one package entry, or "<missing>".
std::string PackEntry(const std::string& file, WView path);
// The live file entries of a package, as "\"-joined paths, depth first in table order.
std::vector<WStr> PackFiles(const std::string& file);
// Bytes as a buffer.
void Fill(TBufQX& buf, const std::string& bytes);
std::string Bytes(const TBufQX& buf);
// A small JPEG (343 x 394 unless told) that differs by seed.
std::string Jpeg(unsigned seed, int width = 343, int height = 394);

#pragma once
// The game's own pictures, from the folder "DATA\PQI" of a game folder's "DATA\common.pkg": their
// bytes, names and decoded thumbnails once loaded, kept in ascending name order until the store is
// given another game folder. Before they are loaded, GetImage reads single entries from the package.
#include "base/QX_Buf.h"
#include "base/QX_Str.h"
#include "image/GraphBuf.h"
#include "quest/GameDir.h"

#include <cstdint>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One game picture taken from the store for a quest: its name as stored and a copy of its bytes.
struct TGamePicture {
    WStr Name;
    std::unique_ptr<TBufQX> Bytes;
};

class TGameImageStore {
public:
    explicit TGameImageStore(TGameFolder game = {}) : Game_(std::move(game)) {}
    std::vector<std::unique_ptr<TBufQX>> ImageBufs;
    std::vector<std::unique_ptr<TGraphBufGR>> ImageThumbs;  // decoded thumbnails, parallel to ImageBufs
    TStringsQX ImageNames;                                  // as stored in the package

    int32_t Count() const { return static_cast<int32_t>(ImageBufs.size()); }
    void ClearImages();
    // The game folder whose pictures the store holds.
    const TGameFolder& Game() const { return Game_; }
    // Makes the store one of game: the pictures of another folder go.
    void UseGame(const TGameFolder& game);
    // Reads every picture of "DATA\PQI" with a thumbnail of thumbWidth x thumbHeight (mode 5).
    // Any failure (no package, no folder, an unreadable or undecodable picture) leaves the store
    // empty, so that the next call tries again, with LoadError saying why.
    void LoadImages(int32_t thumbWidth, int32_t thumbHeight);
    // Why the last LoadImages read no pictures, in the user's words with the file and the cause; ""
    // after a load that succeeded (or before any).
    std::string LoadError;
    // buf := the bytes of the game picture called name; empty when there is none. Once loaded,
    // names compare ignoring ASCII case and the characters 0 to 32 at both ends.
    void GetImage(WView name, TBufQX& buf) const;
    // The loaded picture at index as a value; false, and picture untouched, when index names none.
    bool Pick(int32_t index, TGamePicture& picture) const;
    // The loaded picture that GetImage gives for name; -1 when there is none (or none is loaded).
    int32_t Find(WView name) const;

private:
    TGameFolder Game_;
    std::unordered_map<WStr, int32_t> Keys_;  // lookup key -> first loaded picture with it
};

// Why the game's pictures cannot be read, in the user's words with the file: "DATA\common.pkg" is
// missing, does not open as a package, or has no folder "DATA\PQI"; "" when it has that folder
// (or there is no game folder). Reads only the package's folder tables, not the pictures.
std::string GamePicturesProblem(const TGameFolder& game);

// The process's one store, of the game folder the windows work in.
TGameImageStore& GameImages();

// Reads one package entry whole into buf (position 0) and returns its size; raises what the
// package raises (naming the entry, the package and the cause). An entry larger than maxSize is not
// read: buf stays empty and its size is returned, for the caller to refuse.
class TPackFileQX;
int32_t ReadPackEntry(TPackFileQX& pack, WView path, TBufQX& buf, int32_t maxSize = INT32_MAX);

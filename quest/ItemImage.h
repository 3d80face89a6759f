#pragma once
// The reward item picture: the two game images a quest stores (32 x 32 as "_2.gi", 25 x 25 as
// "_1.gi") made from a picture file with the editor's checks, and the 32 x 32 picture read back.
#include <cstdint>
#include <string>

class TBufQX;
class TGraphBufGR;

// An item picture is 32 x 32 (the "_2.gi" image) or 25 x 25 (the "_1.gi" image); game images that
// declare anything wider or higher are not item pictures.
constexpr int32_t kItemImageMaxSide = 32;

enum class ItemImageResult {
    Ok,
    Unreadable,   // no picture the program reads ("FormEdit.ErrorImagePng")
    NotSize32,    // not exactly 32 x 32 pixels ("FormEdit.ErrorImage32")
    NoAlpha,      // alpha uniform 0 or uniform 255 ("FormEdit.ErrorImageAlpha")
    BuildFailed,  // a game image could not be built; the editor drops this without a message
};

// Reads the picture file (UTF-8 name) as 32-bit and checks it, its size from the file's header
// before any pixel is decoded; a refused picture leaves both buffers as they were. Then image2 :=
// the game image of the picture, and image1 := that of the picture scaled to 25 x 25 (mode 5). Both are built aside and replaced together: when building
// fails, neither changes and BuildFailed is returned. Never raises.
ItemImageResult MakeItemImages(const std::string& fileName, TBufQX& image2, TBufQX& image1);

// The language table key of the message for a refused picture; "" for Ok and BuildFailed.
const char16_t* ItemImageMessageKey(ItemImageResult result);

// picture := the picture of an item's game image; empty when the image cannot be read or declares
// a picture larger than an item picture, which is refused before any pixel memory is taken.
void LoadItemImage(const TBufQX& gameImage, TGraphBufGR& picture);

// Writes the picture of an item's game image as a PNG file with straight alpha. False, and nothing written,
// when the game image cannot be read or holds no picture; a failed write raises
// "Error save file:" + fileName.
bool ItemImageToPng(const TBufQX& gameImage, const std::string& fileName);

#pragma once
// The reward item's picture: a 32 x 32 PNG with a real alpha channel becomes the two game images
// a quest stores (32 x 32 as "_2.gi", 25 x 25 as "_1.gi").
#include "base/QX_Buf.h"

#include <string>

enum class ItemImageCheck {
    Ok,
    NotPng,  // the file cannot be read as a picture
    Not32,   // not exactly 32 x 32 pixels
    NoAlpha, // alpha 255 everywhere or 0 everywhere
};

// Reads the picture file (UTF-8 name) and checks it. When it passes, image2 and image1 receive
// the 32 x 32 game image and the one rescaled to 25 x 25 (mode 5); both are replaced together or,
// if a game image cannot be built, neither is. A refused picture leaves both untouched.
ItemImageCheck ItemImageFromPng(const std::string& fileName, TBufQX& image2, TBufQX& image1);

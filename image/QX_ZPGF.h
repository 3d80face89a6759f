#pragma once
// The graphics library: picture reading (JPEG, PNG), resampling, PNG writing, and the three layer
// kinds of the game image container with their 5658 work picture.
//
// Plain functions with C-compatible arguments. None of them throws: failures are reported by the
// result (0 or a null handle). The byte layout of every encoding is written down in
// docs/game-image-layers.md.
//
// Pixels of 4 bytes are one little-endian word: blue bits 0-7, green 8-15, red 16-23, alpha 24-31,
// colour not multiplied by alpha. A 5658 pixel is 3 bytes: a little-endian 16-bit colour word
// (red bits 11-15, green 5-10, blue 0-4) followed by an alpha byte.
#include <cstdint>

// Pictures larger than this are refused by the readers before any pixel memory is allocated:
// at most 32,767 pixels a side and 64 Mi pixels in all (256 MiB as 4-byte pixels).
constexpr int32_t ZPGF_MaxSide = 32767;
constexpr int64_t ZPGF_MaxPixels = int64_t{1} << 26;
// Picture files larger than this are not read (256 MiB).
constexpr int64_t ZPGF_MaxFileSize = int64_t{1} << 28;

// A started read: the picture's format and size are known, its pixels not yet decoded.
struct ZPGF_Reader;
using ZPGF_Handle = ZPGF_Reader*;

// Reads the whole file (UTF-8 name, "\" or "/" separators) and its picture header. Returns null
// when the file cannot be read, is not a JPEG or PNG picture, or is larger than the limits above.
ZPGF_Handle ZPGF_ReadStart_File(const char* fileName, int32_t* width, int32_t* height);
// The same for the bytes of a picture file in memory. The bytes are not copied: they must stay
// unchanged until ZPGF_Read or ZPGF_ReadFree has been called with the handle.
ZPGF_Handle ZPGF_ReadStart_Buf(const void* data, int32_t size, int32_t* width, int32_t* height);
// Decodes the whole picture into dst (top row first, rows lineLen bytes apart). Each channel is
// one byte placed by its mask (0xFF shifted by whole bytes, inside bytesPerPixel bytes); alpha mask
// 0 drops the alpha channel (colour is kept as stored, not composed over anything) and bytes named
// by no mask are set to 0. A picture without alpha gives alpha 255. Damaged data, including a file
// cut short, fails. Returns non-zero on success. The handle is released in every case.
int32_t ZPGF_Read(ZPGF_Handle handle, void* dst, int32_t lineLen, uint32_t redMask, uint32_t greenMask,
                  uint32_t blueMask, uint32_t alphaMask, int32_t bytesPerPixel);
// Releases a handle that will not be passed to ZPGF_Read.
void ZPGF_ReadFree(ZPGF_Handle handle);
// Prepares a read whose picture will be shrunk to width x height: a JPEG is then decoded at the
// smaller of TurboJPEG's fast scales (1/4, 1/2) whose picture still covers that size, or
// whole, with plain chroma upsampling. decodeWidth and decodeHeight get the size ZPGF_Read gives;
// other pictures, and pictures that do not shrink, keep theirs.
void ZPGF_ReadForThumbnail(ZPGF_Handle handle, int32_t width, int32_t height, int32_t* decodeWidth,
                           int32_t* decodeHeight);

// Resamples src into dst, same pixel layout (1 to 4 bytes a pixel). Along an axis that shrinks,
// each output pixel is the exact area average of the source pixels it covers; along an axis that
// grows, a Catmull-Rom bicubic filter interpolates. With 4-byte pixels colour is weighted by alpha,
// so fully transparent pixels lend no colour to their neighbours. Every mode uses this filter (the
// program passes 5). Returns non-zero on success, 0 for bad arguments or when scratch memory is short.
int32_t ZPGF_Rescale(void* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstLineLen, const void* src,
                     int32_t srcWidth, int32_t srcHeight, int32_t srcLineLen, int32_t bytesPerPixel,
                     int32_t mode);

// Writes an 8-bit PNG file: RGBA from 4-byte pixels when alpha is 1, RGB from 3-byte pixels when
// alpha is 0. level 0 compresses fastest; any other value gives zlib's default (the program passes
// 1). The picture is encoded in memory first; a failed write removes the file. Non-zero on success.
int32_t ZPGF_Write_PNG_File(const char* fileName, const void* pixels, int32_t lineLen, int32_t width,
                            int32_t height, int32_t alpha, int32_t level);

// Layer builders. Given the top-left pixel of a rectangle in a 4-byte picture, its row length and the
// rectangle's size: with out null, the size of the layer data in bytes (below 1 when the rectangle
// cannot be encoded); with out an area of that size, fills it and returns the size again.
//   Trans:      pixels with alpha 255, as 16-bit colour;
//   TransAlpha: pixels with alpha 1-254 whose 16-bit colour is not black, as colour and alpha;
//   Alpha:      pixels with alpha 1-254 whose 16-bit colour is black (shadows), as alpha alone.
// Each pixel of alpha above 0 so belongs to exactly one layer.
int32_t ZPGR_TransBuf_BuildFromRGBA_16(const void* pixels, int32_t lineLen, int32_t width, int32_t height,
                                       void* out);
int32_t ZPGR_TransAlphaBuf_BuildFromRGBA_16(const void* pixels, int32_t lineLen, int32_t width,
                                            int32_t height, void* out);
int32_t ZPGR_AlphaBuf_BuildFromRGBA(const void* pixels, int32_t lineLen, int32_t width, int32_t height,
                                    void* out);

// Layer checks: non-zero when data holds a well-formed layer of that kind, no longer than size
// bytes, covering exactly width x height pixels. Data that passes can be drawn safely.
int32_t ZPGR_TransBuf_Check(const void* data, int64_t size, int32_t width, int32_t height);
int32_t ZPGR_TransAlphaBuf_Check(const void* data, int64_t size, int32_t width, int32_t height);
int32_t ZPGR_AlphaBuf_Check(const void* data, int64_t size, int32_t width, int32_t height);

// Layer drawing: each pixel the layer holds replaces the 5658 pixel under it (dst is where the
// layer's top-left corner goes, lineLen the 5658 row length); other pixels are left alone. The data
// must have passed the layer's check. Non-zero on success.
int32_t ZPGR_TransBuf_Draw_5658(void* dst, int32_t lineLen, const void* data);
int32_t ZPGR_TransAlphaBuf_Draw_5658(void* dst, int32_t lineLen, const void* data);
int32_t ZPGR_AlphaBuf_Draw_5658(void* dst, int32_t lineLen, const void* data);

// Converts a 5658 picture into 4-byte pixels, colour widened by repeating its top bits, alpha as
// it is (colour not multiplied by alpha). Non-zero on success.
int32_t ZPGF_Convert5658toBGRA(const void* src, int32_t srcLineLen, void* dst, int32_t dstLineLen,
                               int32_t width, int32_t height);

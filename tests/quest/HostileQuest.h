#pragma once
// Quest packages written byte by byte, for what the program's own writer never makes: entries that
// inflate far beyond their stored size (zeros: one zlib block repeated), pictures named many times,
// long picture and link lists. The description is sound, so a load gets as far as the content.
#include "base/QX_Str.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The Id of every hostile quest.
extern const char* const kHostileId;

struct HostileQuest {
    std::string name = "Hostile";
    std::string logic;                                       // the logic's bytes, unless logicZeros is set
    int64_t logicZeros = 0;                                  // a logic of that many zero bytes
    std::vector<std::string> images;                         // values of "Images", in order
    std::vector<std::pair<std::string, std::string>> links;  // "Links": key, line
    std::map<std::string, std::string> pictures;             // own picture entry name (no ".jpg") -> bytes
    std::map<std::string, int64_t> zeroPictures;             // own picture entry name -> that many zero bytes
};

// The package's bytes.
std::string HostilePackage(const HostileQuest& quest);
// Writes the package to file.
void WriteHostileQuest(const std::string& file, const HostileQuest& quest);

#pragma once
// Makes a folder the current folder for a scope and puts the previous one back at its end.
#include "platform/Path.h"

#include <string>

struct CurrentFolder {
    std::string old = os::currentFolder();
    explicit CurrentFolder(const std::string& path) { os::setCurrentFolder(path); }
    ~CurrentFolder() { os::setCurrentFolder(old); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
};

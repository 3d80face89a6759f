#pragma once
// The game folder as a value: the folder that holds the game ("zarvane.exe"), and the paths of
// what the program uses in it. Nothing here depends on the current folder of the process: every
// path is made from the value, which the start-up makes once (and anew when the File menu changes
// the folder), and each command of tolvarin-cli makes for itself.
//
// Package paths. TQuest::PackagePath holds a package's path as the game's connection list
// "Tolvarin.txt" holds it: for a package in the quest folder its bare file name ("name.pkg"),
// which the game looks up in its quest folder "PQuest"; a package elsewhere (a file the tool is
// told to load) has an absolute path. What the connection list stores is PackagePath as it is;
// every file access resolves it with Package().
#include "base/QX_Str.h"

#include <string>

class TGameFolder {
public:
    // No folder: the connection files and the game's pictures are none, package paths stay as
    // they are.
    TGameFolder() = default;
    // The folder's path, UTF-8, absolute, without a trailing separator ("\" or "/").
    explicit TGameFolder(std::string path) : path_(std::move(path)) {}
    static TGameFolder FromWide(WView path);

    bool Empty() const { return path_.empty(); }
    // The path as it was given.
    const std::string& Path() const { return path_; }
    WStr WidePath() const;

    // path + "\" + relative as a disk path (the system's separators); "" for no folder.
    std::string File(WView relative) const;
    // The quest folder "PQuest", where the packages lie.
    std::string Quests() const { return File(u"PQuest"); }
    // The connection list "Tolvarin.txt" and its history "Tolvarin.hst".
    std::string ConnectionList() const { return File(u"Tolvarin.txt"); }
    std::string ConnectionHistory() const { return File(u"Tolvarin.hst"); }
    // The game's common package "DATA\common.pkg", which holds its pictures.
    std::string CommonPackage() const { return File(u"DATA\\common.pkg"); }
    // The disk path of a package path: an absolute one as it is, another one in the quest folder
    // (with no folder: as it is).
    std::string Package(WView packagePath) const;
    // A disk path as messages name it: a file of the quest folder by its path there, any other
    // path whole.
    std::string Shown(const std::string& diskPath) const;

    bool operator==(const TGameFolder& other) const = default;

private:
    std::string path_;
};

// True when path starts at a root of this system ("/x"; on Windows also "\x", "C:\x", "\\server\x").
bool IsAbsolutePath(WView path);

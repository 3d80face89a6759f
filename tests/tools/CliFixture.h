#pragma once
// A test of tolvarin-cli: its own game folder (the tool is started in its PQuest, unless the test
// says otherwise), its own run guard folder, and quests made with the program's own code.
#include "../quest/GameFolder.h"
#include "RunCli.h"

#include "base/QX_Buf.h"
#include "quest/Quest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class CliTest : public ::testing::Test {
protected:
    GameFolder game;
    TempDir runtime;
    TempDir work;  // a folder outside the game folder
    std::string from = game.quests();  // where the tool is started

    CliResult cli(const std::vector<std::string>& args) const { return RunCli(args, runtime.path(), from); }
    std::string pkg(const std::string& name) const { return game.quests() + "/" + name; }
};

// The test item picture as a PNG file's bytes, and its two game images as the editor makes them.
std::string ItemPng();
void ItemImages(TBufQX& image2, TBufQX& image1);

// A quest with logic, an item picture, three own pictures and two game pictures ("GameA.jpg",
// which DATA\common.pkg of the test's game folder has when made with MakeGamePictures, and
// "Lost.jpg", which it never has), links on pictures 0 and 3; saved as the editor saves it.
std::unique_ptr<TQuest> SaveFullQuest(const TGameFolder& game, const std::string& packagePath,
                                      const WStr& name = u"Поиск «Орла»");
void MakeGamePictures(const GameFolder& game);

// Lines of text split at "\n".
std::vector<std::string> Lines(const std::string& text);

// Installing a file from elsewhere: what the check says of it by its name and its content.
#include "GameFolder.h"

#include "platform/CodePage.h"
#include "quest/QuestInstall.h"
#include "quest/QuestList.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

// A package is taken whatever script its name is in (the game's code page holds Cyrillic), and a
// file that is no .pkg is refused as such.
TEST(QuestInstall, TheCheckTakesAPackageByItsNameInAnyScript) {
    GameFolder game, made;
    SaveQuest(made, u"q.pkg", u"Квест");
    const std::string package = made.read("PQuest/q.pkg");
    const struct {
        const char* name;
        InstallRefusal refusal;
    } cases[] = {
        {"q.pkg", InstallRefusal::None},
        {"Новый квест.pkg", InstallRefusal::None},
        {"readme.txt", InstallRefusal::NotPackage},
    };
    TQuestList listed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir downloads;
        const TInstallCheck check = CheckInstall(game, downloads.write(c.name, package), listed);
        EXPECT_EQ(check.Refusal, c.refusal);
        EXPECT_EQ(check.FileName, os::fromUtf8(c.name));
        if (c.refusal == InstallRefusal::None) {
            EXPECT_EQ(check.QuestName, u"Квест");
        }
    }
}

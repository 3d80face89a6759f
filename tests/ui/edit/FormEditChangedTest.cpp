// Ok in the editor on a quest whose package another program wrote since the editor opened asks
// before it replaces that file (No by default); No leaves the other program's file and the editor
// open, Yes saves. A file put in its place by a rename is another file, which Ok refuses.
#include "EditFixture.h"

#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/Quest.h"

#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {
const char* const kAsked =
    "Файл a.pkg изменён другой программой после того, как редактор открыл квест. Заменить его "
    "сохраняемым квестом? Изменения другой программы будут потеряны.";
}  // namespace

TEST_F(EditorTest, OkAsksBeforeItReplacesAPackageAnotherProgramWrote) {
    GameFolder other;
    SaveQuest(other, u"a.pkg", u"Written by another program, longer");
    const std::string theirs = TempDir::read(other.quests() + "/a.pkg");
    const std::string path = game.quests() + "/a.pkg";
    const struct {
        const char* what;
        std::function<void()> write;
        MsgResult answer;
        bool saved;
        const char* message;  // the first message
    } cases[] = {
        {"written in place, No", [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << theirs; },
         MsgResult::No, false, kAsked},
        {"written in place, Yes", [&] { std::ofstream(path, std::ios::binary | std::ios::trunc) << theirs; },
         MsgResult::Yes, true, kAsked},
        {"replaced by a rename, No",
         [&] {
             std::filesystem::copy_file(other.quests() + "/a.pkg", path + ".new");
#ifdef _WIN32
             // Windows renames nothing over the open package: it is moved aside first.
             std::filesystem::rename(path, path + ".old");
             std::filesystem::remove(path + ".old");
#endif
             std::filesystem::rename(path + ".new", path);
         },
         MsgResult::No, false, "файл уже есть и не относится к этому квесту"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        // The editor holds the package shared for reading only: Windows lets no other program
        // write into it meanwhile.
        if (std::string(c.what).rfind("written in place", 0) == 0) continue;
#endif
        std::filesystem::remove(path);
        SaveQuest(game, u"a.pkg", u"A");
        TQuest quest(game);
        quest.LoadFromPack(u"a.pkg");
        ASSERT_FALSE(quest.PackagePath.empty());
        Open(quest);
        Line("EditQuestName")->setText("Edited");
        c.write();
        dialogs.messages.clear();
        dialogs.answers = {c.answer};
        Ok();
        ASSERT_GE(dialogs.messages.size(), 1u);
        EXPECT_TRUE(dialogs.messages[0].text.contains(QString::fromUtf8(c.message)))
            << dialogs.messages[0].text.toStdString();
        EXPECT_EQ(dialogs.messages[0].buttons,
                  c.message == kAsked ? MsgButtons::YesNoDefaultNo : MsgButtons::Ok);
        EXPECT_EQ(form->isVisible(), !c.saved);
        if (c.saved) {
            EXPECT_NE(TempDir::read(path), theirs);
            quest.Clear();
            TQuest again(game);
            again.LoadFromPack(u"a.pkg");
            EXPECT_EQ(again.Name, u"Edited");
        } else {
            EXPECT_EQ(TempDir::read(path), theirs) << "the other program's file stays";
            Cancel();
        }
    }
}

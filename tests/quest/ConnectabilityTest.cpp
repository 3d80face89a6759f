// Whether quests may be connected, and why not.
#include "GameFolder.h"

#include "params/QX_BlockPar.h"
#include "quest/Connectability.h"
#include "quest/LangTable.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using R = ConnectRefusal;

// A quest record as the list holds it: a package file, logic, not connected.
std::unique_ptr<TQuest> Quest(const char16_t* path = u"a.pkg", const char* logic = "logic",
                              bool connected = false) {
    auto q = std::make_unique<TQuest>();
    q->PackagePath = path;
    Fill(q->Logic, logic);
    q->Connected = connected;
    return q;
}

std::unique_ptr<TQuest> Unsaved() {
    return Quest(u"");
}
std::unique_ptr<TQuest> NoLogic() {
    return Quest(u"a.pkg", "");
}
std::unique_ptr<TQuest> Connected() {
    return Quest(u"a.pkg", "logic", true);
}
// A record whose last load failed: cleared, without a package path.
std::unique_ptr<TQuest> LoadFailed() {
    auto q = Quest(u"");
    // The path stays empty, yet the cases expect Unreadable, so a load error outranks the missing
    // package.
    q->LoadError = QuestLoadError::Description;
    return q;
}

}  // namespace

// For one quest the cases fix an order: a load error first, then an empty path, then a bad name,
// then missing logic. Connected outranks missing logic.
TEST(Connectability, OneQuest) {
    struct Case {
        const char* what;
        std::unique_ptr<TQuest> quest;
        R expected;
    };
    Case cases[] = {
        {"saved with logic", Quest(), R::None},
        {"a path into another folder", Quest(u"sub/a.pkg"), R::Name},
        {"never saved", Unsaved(), R::NoPackage},
        {"never saved, no logic either", Quest(u"", ""), R::NoPackage},
        {"its load failed", LoadFailed(), R::Unreadable},
        {"a brace in the name", Quest(u"a{b.pkg"), R::Name},
        {"a name outside the code page", Quest(u"\u4E2D.pkg"), R::Name},
        {"a blank at the end of the name", Quest(u"a.pkg "), R::Name},
        {"no logic", NoLogic(), R::NoLogic},
        {"a bad name and no logic", Quest(u"a}.pkg", ""), R::Name},
        {"connected", Connected(), R::Connected},
        {"connected without logic", Quest(u"a.pkg", "", true), R::Connected},
    };
    // Each case's text is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(ConnectRefusalOf(*c.quest), c.expected) << c.what;
}

// Any quest that can be connected makes the selection None, and Connected comes only when every
// quest is connected. Otherwise the cases rank NoPackage, Unreadable, Name, NoLogic, each with the
// stronger reason placed later, and an empty selection gives NoQuest.
TEST(Connectability, ASelectionGivesOneReasonWhateverTheOrderOfItsRows) {
    // The rows hold raw pointers, so these owners must outlive the cases; one pointer may repeat,
    // as in the all-connected row.
    const auto good = Quest(), unsaved = Unsaved(), failed = LoadFailed(), name = Quest(u"a{.pkg"),
               noLogic = NoLogic(), connected = Connected();
    struct Case {
        const char* what;
        std::vector<const TQuest*> quests;
        R expected;
    };
    const Case cases[] = {
        {"nothing", {}, R::NoQuest},
        {"one that can be connected among others", {connected.get(), noLogic.get(), good.get()}, R::None},
        {"every one connected", {connected.get(), connected.get()}, R::Connected},
        {"unsaved and without logic", {noLogic.get(), unsaved.get()}, R::NoPackage},
        {"without logic and unsaved", {unsaved.get(), noLogic.get()}, R::NoPackage},
        {"unreadable before a bad name", {name.get(), failed.get()}, R::Unreadable},
        {"a bad name before no logic", {noLogic.get(), name.get()}, R::Name},
        {"connected ones say nothing beside another reason", {connected.get(), noLogic.get()}, R::NoLogic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectRefusalOf(c.quests), c.expected) << c.what;
}

// PackageNameRefusal judges a name alone, as UTF-8 bytes or as a wide view. Empty gives NoPackage;
// invalid UTF-8, a line end or a colon gives Name; a Cyrillic letter passes.
TEST(Connectability, TheNameAloneBeforeThePackageIsRead) {
    const struct {
        std::string name;
        R expected;
    } cases[] = {
        {"", R::NoPackage},         // no file
        {"a.pkg", R::None},         // a plain name
        {"\xD0\x9A.pkg", R::None},  // Cyrillic, which the code page holds
        {"a\xFF.pkg", R::Name},     // no UTF-8
        {"a\r\nb.pkg", R::Name},    // a line end
    };
    for (const auto& c : cases)
        EXPECT_EQ(PackageNameRefusal(c.name), c.expected) << c.name;
    // The wide overload is checked on a colon and on an empty name, expecting the same results as
    // the byte version.
    EXPECT_EQ(PackageNameRefusal(WView(u"a:b.pkg")), R::Name);
    EXPECT_EQ(PackageNameRefusal(WView(u"")), R::NoPackage);
}

TEST(Connectability, EveryRefusalHasItsText) {
    // Loads the language table into the global LangTable that LangText reads; it is reset to
    // nullptr at the end so later tests see none.
    TBlockParQX root(true);
    LangTable = LoadLangTable(root);
    // Every refusal except None must map to a key with non-empty text; None's key must be the
    // empty string.
    for (R r : {R::NoQuest, R::NoPackage, R::Unreadable, R::Name, R::NoLogic, R::Connected}) {
        EXPECT_FALSE(LangText(ConnectRefusalKey(r)).empty())
            << "a key the table lacks: " << static_cast<int>(r);
    }
    EXPECT_EQ(WStr(ConnectRefusalKey(R::None)), u"");
    LangTable = nullptr;
}

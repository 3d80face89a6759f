/*
 * Saving a quest record to a package and loading it back from a game folder. A fully filled quest
 * is written with SaveToPack and read with LoadFromPack, and the checks cover the exact entries
 * and the description container a save produces. Each kind of damage must make the load fail at a
 * named step and leave the record cleared. A record that saved or loaded keeps its package open in
 * Package, which shuts other writers out, so the tests reset Package or the record before anything
 * opens that file again. A save replaces only the record's own package file, whatever its letter
 * case and through a link; when a save fails, the old file stays byte for byte.
 */
#include "GameFolder.h"

#include "base/CrcUnit.h"
#include "base/QX_Mem.h"
#include "pack/QX_HsFile.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/Quest.h"
#include "support/ReadOnlyFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

#include "support/System.h"

namespace {

// A quest with everything: logic, item pictures, twelve own and game pictures with links.
std::unique_ptr<TQuest> fullQuest(const TGameFolder& folder, const WStr& file) {
    auto q = std::make_unique<TQuest>(folder);
    q->PackagePath = file;
    q->Name = u"Спасение «Орла»";
    Fill(q->Logic, "QM logic \x01\x02\x03");
    q->ItemName = u"Амулет";
    q->ItemText = u"Светится = ярко";
    q->ItemOwner = u"Droskel";
    q->ItemCost = u"Expensive";
    q->ItemSize = 42;
    Fill(q->ItemImage1, "gi-25");
    Fill(q->ItemImage2, "gi-32");
    for (int i = 0; i < 12; ++i) {
        auto bytes = std::make_unique<TBufQX>();
        // Every fourth picture (indices 3, 7 and 11) is a game picture. It has no bytes of its own
        // and a Ref built from 'A' plus its index: GameD.jpg, GameH.jpg and GameL.jpg.
        const bool game = i % 4 == 3;
        if (!game) Fill(*bytes, "jpeg#" + std::to_string(i));
        // Each picture gets one CRLF-ended link line whose letter follows its index, from "link a"
        // to "link l".
        q->Picture_Add(std::move(bytes), u"link " + WStr(1, char16_t(u'a' + i)) + u"\r\n",
                       game ? u"Game" + WStr(1, char16_t(u'A' + i)) + u".jpg" : u"");
    }
    return q;
}

// The description of a saved package: the container header and the unscrambled text.
struct Container {
    // The header dwords at byte offsets 4, 8 and 12, in that order. Dword 0 is not read here.
    uint32_t logicCrc, textCrc, seed;
    std::string text;
};

Container container(const std::string& file) {
    TBufQX buf;
    Fill(buf, PackEntry(file, u"questinfo.txt"));
    Container c{static_cast<uint32_t>(buf.DwordGet(4)),
                static_cast<uint32_t>(buf.DwordGet(8)),
                static_cast<uint32_t>(buf.DwordGet(12)),
                {}};
    // Calling Scramble with the header's seed over bytes 16 to the end turns the stored bytes back
    // into the plain text, just as the save's call turned the text into stored bytes.
    buf.Scramble(static_cast<int32_t>(c.seed), 16, buf.Len);
    // The text follows the 16-byte header.
    c.text = std::string(reinterpret_cast<char*>(buf.Data) + 16, buf.Len - 16);
    return c;
}

// Replaces one entry of a package with other bytes.
void replaceEntry(const std::string& file, WView path, const std::string& bytes) {
    TempDir tmp;
    TPackFileQX pack;
    pack.Open(os::fromUtf8(file));
    // When FilePathQX returns the whole path, as it does for questinfo.txt at the root, the root
    // folder is looked up through an empty path.
    THsFolderQX* folder = pack.Root->Folder_FindPath(FilePathQX(path) == path ? WStr() : FilePathQX(path));
    ASSERT_NE(folder, nullptr);
    // tmp is declared before pack, so the file written here still exists while pack saves and
    // closes.
    ASSERT_TRUE(folder->File_Add(os::fromUtf8(tmp.write("x", bytes)), FileNameQX(path), kHsKindPacked));
    ASSERT_TRUE(pack.Save());
}

}  // namespace

TEST(Quest, NewRecordDefaultsAndIdentifier) {
    TQuest a, b;
    // The identifier is 32 lowercase hexadecimal characters and differs between two new records.
    EXPECT_EQ(a.Id.size(), 32u);
    EXPECT_NE(a.Id, b.Id);
    for (char16_t c : a.Id)
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    EXPECT_EQ(a.ItemOwner, u"None");
    EXPECT_EQ(a.ItemCost, u"Small");
    EXPECT_EQ(a.ItemSize, 1);
    const uint8_t bytes[16] = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE, 1, 2, 3, 4, 5, 6, 7, 0xFF};
    // The bytes come out in the order given, two lowercase digits each, with no regrouping: 0x78
    // 0x56 0x34 0x12 becomes "78563412" and the last byte 0xFF becomes "ff".
    EXPECT_EQ(GuidToId(bytes), u"78563412bc9af0de01020304050607ff");
}

TEST(Quest, SaveAndLoadRoundTrip) {
    GameFolder game;
    // gameh.JPG must be matched by the reference GameH.jpg, which differs only in letter case.
    game.makeCommonPackage({{u"GameD.jpg", "game-d"}, {u"gameh.JPG", "game-h"}});  // GameL.jpg is missing
    auto q = fullQuest(game, u"Full.pkg");
    // After the round trip this comes back as "first\r\nthird\r\n": the empty line is dropped and
    // the blanks at the line's edges are gone.
    q->Pictures[0].Links = u"first\r\n\r\n   third   \r\n";
    q->SaveToPack();
    ASSERT_EQ(q->PackagePath, u"Full.pkg");
    ASSERT_NE(q->Package, nullptr);
    const WStr id = q->Id;
    q.reset();  // its open package keeps other openers out

    TQuest r(game);
    r.LoadFromPack(u"Full.pkg");
    ASSERT_EQ(r.PackagePath, u"Full.pkg");
    EXPECT_EQ(r.Id, id);
    EXPECT_EQ(r.Name, u"Спасение «Орла»");
    EXPECT_EQ(Bytes(r.Logic), "QM logic \x01\x02\x03");
    EXPECT_EQ(r.ItemName, u"Амулет");
    EXPECT_EQ(r.ItemText, u"Светится = ярко");
    EXPECT_EQ(r.ItemOwner, u"Droskel");
    EXPECT_EQ(r.ItemCost, u"Expensive");
    EXPECT_EQ(r.ItemSize, 42);
    EXPECT_EQ(Bytes(r.ItemImage1), "gi-25");
    EXPECT_EQ(Bytes(r.ItemImage2), "gi-32");
    ASSERT_EQ(r.Picture_Count(), 12);
    EXPECT_EQ(r.Pictures.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        const bool gameRef = i % 4 == 3;
        EXPECT_EQ(r.Pictures[i].Ref, gameRef ? u"Game" + WStr(1, char16_t(u'A' + i)) + u".jpg" : u"") << i;
        if (!gameRef) {
            EXPECT_EQ(Bytes(*r.Pictures[i].Bytes), "jpeg#" + std::to_string(i)) << i;
        }
        if (i > 0) {
            EXPECT_EQ(r.Pictures[i].Links, u"link " + WStr(1, char16_t(u'a' + i)) + u"\r\n");
        }
    }
    EXPECT_EQ(r.Pictures[0].Links, u"first\r\nthird\r\n");
    EXPECT_EQ(Bytes(*r.Pictures[3].Bytes), "game-d");
    EXPECT_EQ(Bytes(*r.Pictures[7].Bytes), "game-h") << "game pictures are found ignoring letter case";
    EXPECT_EQ(r.Pictures[11].Bytes->Len, 0) << "a game picture the game lacks stays empty";
    EXPECT_FALSE(r.Connected);
}

TEST(Quest, PackageHoldsExactlyTheLayoutAndTheDescriptionIsChecked) {
    GameFolder game;
    auto q = fullQuest(game, u"q.pkg");
    q->SaveToPack();
    const WStr id = q->Id;
    // Remove the last own picture and the item picture; the new package has no trace of them.
    q->Picture_Delete(10);
    q->ItemImage1.Clear();
    q->ItemImage2.Clear();
    // Cleared owner and cost are written as the defaults "None" and "Small", while the cleared
    // item name is written not at all.
    q->ItemOwner.clear();
    q->ItemCost.clear();
    q->ItemName.clear();
    q->SaveToPack();
    ASSERT_EQ(q->PackagePath, u"q.pkg");
    q.reset();

    // With both item pictures cleared, no .gi entries are expected, only the description, the
    // logic and the own pictures.
    std::set<WStr> expected = {u"questinfo.txt", u"data\\PQuest\\" + id + u".qm"};
    for (int i = 0; i < 10; ++i)
        if (i % 4 != 3)
            expected.insert(u"data\\PQI\\" + id + u"\\" + os::fromUtf8(std::to_string(i)) + u".jpg");
    const auto files = PackFiles(game.quests() + "/q.pkg");
    EXPECT_EQ(std::set<WStr>(files.begin(), files.end()), expected);

    const Container c = container(game.quests() + "/q.pkg");
    // The header's logic CRC is the CRC-32 of the 12 logic bytes.
    EXPECT_EQ(c.logicCrc, Crc32("QM logic \x01\x02\x03", 12));
    EXPECT_EQ(c.textCrc, Crc32(c.text.data(), static_cast<int32_t>(c.text.size())));
    EXPECT_LT(c.seed, 2100000000u);
    TBufQX text;
    Fill(text, c.text);
    TBlockParQX tree(true);
    tree.LoadFromBuf(text, false);
    EXPECT_EQ(tree.Par_GetByName(u"ItemOwner"), u"None");
    EXPECT_EQ(tree.Par_GetByName(u"ItemCost"), u"Small");
    EXPECT_EQ(tree.Par_Count(u"ItemName"), 0);
    EXPECT_EQ(tree.Par_GetByName(u"ItemSize"), u"42");
    // Keys in the Images block are six-digit zero-padded indices, so index 10 is "000010".
    EXPECT_EQ(tree.BlockPath_Get(u"Images")->Par_GetName(10), u"000010");
    // The description text is UTF-16 little-endian and opens with its byte-order mark.
    EXPECT_EQ(c.text.substr(0, 2), "\xFF\xFE");
}

TEST(Quest, TwoSavesDifferInSeedOnly) {
    GameFolder game;
    auto q = fullQuest(game, u"s.pkg");
    q->SaveToPack();
    // Releasing the open package lets container() open the file.
    q->Package.reset();
    const Container first = container(game.quests() + "/s.pkg");
    q->SaveToPack();
    q->Package.reset();
    const Container second = container(game.quests() + "/s.pkg");
    EXPECT_NE(first.seed, second.seed);
    // Only the seed changes between saves; the plain text is identical.
    EXPECT_EQ(first.text, second.text);
    // The stored bytes after the header differ from the plain text, so the text is never stored as
    // it is.
    EXPECT_NE(PackEntry(game.quests() + "/s.pkg", u"questinfo.txt").substr(16, 20),
              std::string(first.text.substr(0, 20)));
}

TEST(Quest, DamageMakesTheLoadFailAndLeavesTheRecordCleared) {
    GameFolder game;
    auto q = fullQuest(game, u"d.pkg");
    q->SaveToPack();
    const WStr id = q->Id;
    const std::string file = game.quests() + "/d.pkg";
    // The undamaged file, written back after each case so that every case damages a good package.
    const std::string good = TempDir::read(file);
    // Rebuilding the description with the true logic CRC makes its text the only fault.
    const uint32_t logicCrc = q->Logic.CrcGet();
    q.reset();

    const auto description = [&](const std::string& text) {
        TBufQX plain, info;
        Fill(plain, text);
        // The seed 4242 is an arbitrary value; any seed unpacks.
        QuestInfoPack(info, plain, logicCrc, 4242);
        replaceEntry(file, u"questinfo.txt", Bytes(info));
    };
    const auto deleteEntry = [&](const WStr& path) {
        TPackFileQX pack;
        pack.Open(os::fromUtf8(file));
        ASSERT_TRUE(pack.Root->Entry_Delete(path));
        ASSERT_TRUE(pack.Save());
    };
    // Each damage with the step the load returns (and LoadError keeps) and the entry it names.
    const WStr logic = u"data\\PQuest\\" + id + u".qm", info = u"questinfo.txt";
    struct Case {
        const char* what;
        std::function<void()> damage;
        QuestLoadError step;
        WStr entry;
    } cases[] = {
        {"logic byte", [&] { replaceEntry(file, u"data\\PQuest\\" + id + u".qm", "QM logic \x01\x02\x04"); },
         QuestLoadError::LogicCrc, logic},
        {"description byte",
         [&] {
             std::string d = PackEntry(file, u"questinfo.txt");
             // Flips one bit of the scrambled text past the 16-byte header, which only the text
             // CRC can catch.
             d[40] ^= 1;
             replaceEntry(file, u"questinfo.txt", d);
         },
         QuestLoadError::TextCrc, info},
        {"short description", [&] { replaceEntry(file, u"questinfo.txt", std::string(15, '\0')); },
         QuestLoadError::Description, info},
        {"own picture missing", [&] { deleteEntry(u"data\\PQI\\" + id + u"\\5.jpg"); },
         QuestLoadError::Picture, u"data\\PQI\\" + id + u"\\5.jpg"},
        {"not a package", [&] { std::ofstream(file, std::ios::binary) << "garbage"; },
         QuestLoadError::Package, u""},
        {"no package", [&] { os::deleteFile(file); }, QuestLoadError::Package, u""},
        {"no description", [&] { deleteEntry(u"questinfo.txt"); }, QuestLoadError::Description, info},
        {"description text", [&] { description("{\r\n"); }, QuestLoadError::DescriptionText, info},
        {"no name", [&] { description("Id=" + os::toUtf8(id) + "\r\n"); }, QuestLoadError::IdName, info},
        {"logic data",
         [&] {
             uint32_t offset = 0;
             {
                 TPackFileQX pack;
                 pack.Open(os::fromUtf8(file));
                 offset = pack.Root->Entry_FindPath(u"data\\PQuest\\" + id + u".qm")->Offset;
             }
             std::string bytes = TempDir::read(file);
             bytes[offset + 8 + 2] ^= 0x5A;  // inside the zlib stream of the first block
             std::ofstream(file, std::ios::binary) << bytes;
         },
         QuestLoadError::LogicEntry, logic},
        {"no 25 x 25 item picture", [&] { deleteEntry(u"data\\PQuest\\" + id + u"_1.gi"); },
         QuestLoadError::ItemImage, u"data\\PQuest\\" + id + u"_1.gi"},
        {"connection list", [&] { game.write("Tolvarin.txt", "{\r\n"); }, QuestLoadError::ConnectionList,
         u""},
    };
    TQuest reused(game);  // keeps the step of its last load until the next one
    for (auto& c : cases) {
        // Before each damage, the previous case's restore must load cleanly. Clear then releases
        // reused's package so that the damage can write the file.
        reused.LoadFromPack(u"d.pkg");
        EXPECT_EQ(reused.LoadError, QuestLoadError::None) << c.what;
        reused.Clear();
        c.damage();
        TQuest r(game);
        // A value set before the load must be gone after it fails, showing that the failed load
        // clears the record.
        r.Name = u"stale";
        const QuestLoadResult result = r.LoadFromPack(u"d.pkg");
        EXPECT_EQ(result.Error, c.step) << c.what;
        EXPECT_EQ(os::toUtf8(result.Entry), os::toUtf8(c.entry)) << c.what;
        EXPECT_EQ(result.Code, r.LoadCode) << c.what;
        EXPECT_EQ(r.PackagePath, u"") << c.what;
        EXPECT_EQ(r.Name, u"") << c.what;
        EXPECT_EQ(r.Picture_Count(), 0) << c.what;
        EXPECT_EQ(r.Package, nullptr) << c.what;
        EXPECT_EQ(r.LoadError, c.step) << c.what;
        // Loading the damaged file again sets the step anew rather than keeping a stale None.
        reused.LoadFromPack(u"d.pkg");
        EXPECT_EQ(reused.LoadError, c.step) << c.what;
        // Restores the good package and removes any connection list for the next case.
        std::ofstream(file, std::ios::binary) << good;
        os::deleteFile(game.game("Tolvarin.txt"));
    }
    TQuest r(game);
    r.LoadFromPack(u"d.pkg");
    EXPECT_EQ(r.PackagePath, u"d.pkg") << "the undamaged package still loads";
    EXPECT_EQ(r.LoadError, QuestLoadError::None);
}

TEST(Quest, PicturesWithoutImagesBlockComeFromTheFolderInTableOrder) {
    GameFolder game;
    const WStr id = u"0123456789abcdef0123456789abcdef";
    TBlockParQX tree(true);
    tree.Par_Add(u"Id", id);
    tree.Par_Add(u"Name", u"Old");
    TBufQX buf;
    // A hand-built container: a zero dword, a logic CRC of 0, a text-CRC slot and the seed 77.
    buf.DwordAdd(0);
    buf.DwordAdd(0);
    buf.DwordAdd(0);
    buf.DwordAdd(77);
    tree.SaveToBuf(buf, false);
    // The text CRC is taken over the plain text before scrambling, the same order QuestInfoPack
    // follows.
    buf.DwordSet(8, buf.CrcGet(16, buf.Len));
    buf.Scramble(77, 16, buf.Len);
    // This package has no Images block and no logic entry, so the pictures can only come from the
    // files in the PQI folder for this identifier.
    MakePackage(game.quests() + "/old.pkg", {{u"questinfo.txt", Bytes(buf)},
                                             {u"data\\PQI\\" + id + u"\\zz.jpg", "z"},
                                             {u"data\\PQI\\" + id + u"\\aa.jpg", "a"},
                                             {u"data\\PQI\\" + id + u"\\sub\\x.jpg", "sub"}});
    TQuest q(game);
    q.LoadFromPack(u"old.pkg");
    ASSERT_EQ(q.PackagePath, u"old.pkg");
    // The subfolder's file is not taken as a picture.
    ASSERT_EQ(q.Picture_Count(), 2) << "folders are not pictures";
    // MakePackage adds entries in map order: aa before zz.
    EXPECT_EQ(Bytes(*q.Pictures[0].Bytes), "a");
    EXPECT_EQ(Bytes(*q.Pictures[1].Bytes), "z");
    EXPECT_EQ(q.Pictures[1].Links, u"");
    EXPECT_EQ(q.ItemOwner, u"None");
    // A missing size loads as 0, whereas a new record defaults to 1.
    EXPECT_EQ(q.ItemSize, 0);
    EXPECT_EQ(q.Logic.Len, 0);
}

TEST(Quest, QuestWithoutPicturesHasNoBlocks) {
    GameFolder game;
    TQuest q(game);
    q.PackagePath = u"plain.pkg";
    q.Name = u"Plain";
    q.SaveToPack();
    q.Package.reset();
    const Container c = container(game.quests() + "/plain.pkg");
    EXPECT_EQ(os::fromUtf8(c.text).find(u"Links"), WStr::npos);
    // Both block names are searched as UTF-16 little-endian bytes, the form the text is stored in.
    EXPECT_EQ(c.text.find("L\0i\0n\0k\0s", 0, 10), std::string::npos);
    EXPECT_EQ(c.text.find("I\0m\0a\0g\0e\0s", 0, 12), std::string::npos);
    // An empty logic has a stored CRC of 0.
    EXPECT_EQ(c.logicCrc, 0u);
    TQuest r(game);
    r.LoadFromPack(u"plain.pkg");
    EXPECT_EQ(r.PackagePath, u"plain.pkg");
    EXPECT_EQ(r.Picture_Count(), 0);
}

// The quest is what its package holds: files on the disk at the paths of the entries it lacks
// (beside the package, where the game's own folders could be) change nothing.
TEST(Quest, EntriesComeFromThePackageAlone) {
    GameFolder game;
    TQuest q(game);
    q.PackagePath = u"plain.pkg";
    q.Name = u"Plain";
    q.SaveToPack();
    q.Package.reset();
    // These files sit at the paths of the logic and item pictures, which the package lacks.
    std::filesystem::create_directories(game.quests() + "/data/PQuest");
    for (const char* suffix : {".qm", "_1.gi", "_2.gi"})
        game.write("PQuest/data/PQuest/" + os::toUtf8(q.Id) + suffix, "on the disk");
    TQuest r(game);
    r.LoadFromPack(u"plain.pkg");
    EXPECT_EQ(r.PackagePath, u"plain.pkg") << int(r.LoadError);
    // Nothing from the disk enters the record.
    EXPECT_EQ(r.Logic.Len, 0);
    EXPECT_EQ(r.ItemImage2.Len, 0);
}

TEST(Quest, FailedSaveKeepsTheOldPackage) {
    GameFolder game;
    auto q = fullQuest(game, u"keep.pkg");
    q->SaveToPack();
    q->Package.reset();
    const std::string file = game.quests() + "/keep.pkg";
    const std::string before = TempDir::read(file);

    // The new package is complete but would not load: a name the description reads as a block.
    q->PackagePath = u"keep.pkg";
    q->Name = u"Orion {v2}";
    const std::optional<QuestSaveFailure> failure = q->SaveToPack();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Cause, "the new package does not load as a quest");
    EXPECT_EQ(failure->File, "keep.pkg");
    EXPECT_EQ(q->PackagePath, u"keep.pkg") << "kept for another try";
    EXPECT_EQ(q->Name, u"Orion {v2}");
    // A failed save leaves no package open.
    EXPECT_EQ(q->Package, nullptr);
    EXPECT_EQ(TempDir::read(file), before);
    // Neither temporary files nor a work folder are left behind.
    EXPECT_EQ(os::listFiles(game.quests(), "*"), std::vector<std::string>{"keep.pkg"}) << "no leftovers";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game.quests()), {}), 1) << "no work folder";

    // Saved again, with a name it can hold: the file is still this quest's own.
    q->Name = u"Orion v2";
    const std::optional<QuestSaveFailure> again = q->SaveToPack();
    EXPECT_FALSE(again) << again->Cause;
    EXPECT_EQ(q->PackagePath, u"keep.pkg");
    // Clear releases the package so that the next record can open it.
    q->Clear();

    TQuest r(game);
    r.LoadFromPack(u"keep.pkg");
    EXPECT_EQ(r.Name, u"Orion v2");
}

// A save replaces only the package the quest was loaded from or saved to: not one that failed to
// load, not one some other program holds (so it is not listed), not a folder.
TEST(Quest, ASaveReplacesOnlyItsOwnPackage) {
    GameFolder game;
    game.write("PQuest/broken.pkg", "not a package");
    SaveQuest(game, u"Unlisted.pkg", u"Unlisted");
    os::createFolder(game.quests() + "/Folder.pkg");
    const std::string before = TempDir::read(game.quests() + "/Unlisted.pkg");
    const std::pair<const char16_t*, const char*> names[] = {
        {u"broken.pkg", "broken.pkg"}, {u"unlisted.PKG", "Unlisted.pkg"}, {u"Folder.pkg", "Folder.pkg"}};
    for (const auto& [name, onDisk] : names) {
        TQuest fresh(game);
        fresh.PackagePath = name;
        fresh.Name = u"New";
        const std::optional<QuestSaveFailure> failure = fresh.SaveToPack();
        ASSERT_TRUE(failure) << os::toUtf8(name);
        EXPECT_EQ(fresh.PackagePath, name);
        EXPECT_NE(failure->Cause.find("is not this quest's package"), std::string::npos) << failure->Cause;
        EXPECT_EQ(failure->File, onDisk);
        // ForeignFileAt gives the disk name of a file at that path that is not this record's own
        // package, and "" when it is its own or absent.
        EXPECT_EQ(fresh.ForeignFileAt(name), onDisk) << "named as the quest folder names it";
    }
    EXPECT_EQ(TempDir::read(game.quests() + "/broken.pkg"), "not a package");
    EXPECT_EQ(TempDir::read(game.quests() + "/Unlisted.pkg"), before);

    // Its own package, in another letter case and through a link, is its to replace.
    TQuest own(game);
    own.LoadFromPack(u"Unlisted.pkg");
    ASSERT_EQ(own.PackagePath, u"Unlisted.pkg");
    EXPECT_EQ(own.ForeignFileAt(u"UNLISTED.pkg"), "");
    if (testsys::symlinkTo("Unlisted.pkg", game.quests() + "/Alias.pkg")) {
        EXPECT_EQ(own.ForeignFileAt(u"Alias.pkg"), "");
    }
    EXPECT_EQ(own.ForeignFileAt(u"broken.pkg"), "broken.pkg");
    EXPECT_EQ(own.ForeignFileAt(u"absent.pkg"), "");
}

// A link at the package's name stays; the file it leads to is replaced and keeps its permissions.
// A link or a file planted at a name earlier versions worked under is never written through.
TEST(Quest, ASaveKeepsLinkAndPermissionsAndWritesThroughNothing) {
    GameFolder game;
    TempDir elsewhere;
    const std::string notes = elsewhere.write("notes.txt", "my notes");
    {
        TQuest q(game);
        // The package is first saved at an absolute path outside the quest folder, and the quest
        // folder then links to it.
        q.PackagePath = os::fromUtf8(elsewhere.file("Orion.pkg"));
        q.Name = u"Orion";
        const std::optional<QuestSaveFailure> failure = q.SaveToPack();
        ASSERT_FALSE(failure) << failure->Cause;
    }
    if (!testsys::symlinkTo(elsewhere.file("Orion.pkg"), game.quests() + "/Orion.pkg"))
        GTEST_SKIP() << "this system makes no symbolic links here";
    // Mode 0600 must survive the replacement, as checked below.
    testsys::setMode(elsewhere.file("Orion.pkg"), 0600);
    // Links at the names of older work files lead to the notes. Neither they nor the hard link may
    // be written through.
    for (const char* planted : {"/Orion.pkg.saving", "/00000000.tmp"})
        ASSERT_TRUE(testsys::symlinkTo(notes, game.quests() + planted));
    ASSERT_TRUE(testsys::hardLink(notes, elsewhere.path() + "/00000000.tmp"));

    TQuest q(game);
    q.LoadFromPack(u"Orion.pkg");
    ASSERT_EQ(q.PackagePath, u"Orion.pkg");
    q.Name = u"Orion 2";
    const std::optional<QuestSaveFailure> failure = q.SaveToPack();
    ASSERT_FALSE(failure) << failure->Cause;
    q.Clear();
    EXPECT_TRUE(std::filesystem::is_symlink(game.quests() + "/Orion.pkg"));
    EXPECT_EQ(std::filesystem::status(elsewhere.file("Orion.pkg")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The notes are unchanged.
    EXPECT_EQ(TempDir::read(notes), "my notes");
    TQuest r(game);
    r.LoadFromPack(u"Orion.pkg");
    EXPECT_EQ(r.Name, u"Orion 2");
}

// Before a save, what killed runs left beside the package goes, unless a live writer holds it; the
// user's files named as earlier versions named their work files stay.
TEST(Quest, ASaveClearsLeftoversOfKilledRuns) {
    GameFolder game;
    game.write("PQuest/Orion.pkg.saving", "mine");
    game.write("PQuest/00000000.tmp", "mine");
    // leaveWorkFolder returns a non-empty path for the work folder left behind.
    ASSERT_FALSE(testsys::leaveWorkFolder(game.quests(), {{"Orion.pkg", "half"}}).empty());
    os::WorkFolder live;
    // The live folder is held by this process and must survive the save.
    ASSERT_TRUE(live.create(game.quests()));
    // Captures and discards what the save writes to stderr.
    testing::internal::CaptureStderr();
    SaveQuest(game, u"Orion.pkg", u"Orion");
    testing::internal::GetCapturedStderr();
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(game.quests()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    // Only the dead work folder is gone: the live folder, both of the user's files and the package
    // remain.
    std::vector<std::string> expected{std::filesystem::path(live.path()).filename().string(), "00000000.tmp",
                                      "Orion.pkg", "Orion.pkg.saving"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(game.read("PQuest/Orion.pkg.saving"), "mine");
    EXPECT_EQ(game.read("PQuest/00000000.tmp"), "mine");
}

TEST(Quest, TheOpenPackageLocksOutOtherWriters) {
    GameFolder game;
    auto q = fullQuest(game, u"lock.pkg");
    q->SaveToPack();
    TPackFileQX other;
    EXPECT_THROW(other.Open(os::fromUtf8(game.quests() + "/lock.pkg")), ErrorQX);
    // Clear releases the record's package, after which another writer may open it.
    q->Clear();
    EXPECT_NO_THROW(other.Open(os::fromUtf8(game.quests() + "/lock.pkg")));
}

TEST(Quest, DescriptionContainerPacksAndUnpacks) {
    TBufQX text, info;
    Fill(text, std::string("\xFF\xFEI\0d\0=\0x\0", 10));
    QuestInfoPack(info, text, 0xDEADBEEF, 1999999999);
    // 16 header bytes plus 10 text bytes make 26.
    ASSERT_EQ(info.Len, 26);
    EXPECT_EQ(info.DwordGet(0), 0);
    EXPECT_EQ(static_cast<uint32_t>(info.DwordGet(4)), 0xDEADBEEFu);
    EXPECT_EQ(static_cast<uint32_t>(info.DwordGet(8)), Crc32(text.Data, text.Len));
    EXPECT_EQ(info.DwordGet(12), 1999999999);
    EXPECT_NE(Bytes(info).substr(16), Bytes(text)) << "scrambled";

    TBufQX copy;
    Fill(copy, Bytes(info));
    uint32_t logicCrc = 0;
    // Unpacking works in place on the buffer: it restores the text after the header and returns
    // the logic CRC.
    EXPECT_TRUE(QuestInfoUnpack(copy, logicCrc));
    EXPECT_EQ(logicCrc, 0xDEADBEEFu);
    EXPECT_EQ(Bytes(copy).substr(16), Bytes(text));

    Fill(copy, Bytes(info));
    // Byte 20 lies in the scrambled text, so the CRC check fails.
    copy.Data[20] ^= 1;
    EXPECT_FALSE(QuestInfoUnpack(copy, logicCrc));
    Fill(copy, std::string(15, '\0'));
    EXPECT_FALSE(QuestInfoUnpack(copy, logicCrc));
}

TEST(Quest, ASaveCannotReplaceAPackageAnotherRecordHolds) {
    GameFolder game;
    auto listed = fullQuest(game, u"Orion.pkg");
    listed->SaveToPack();
    ASSERT_NE(listed->Package, nullptr);
    const std::string before = TempDir::read(game.quests() + "/Orion.pkg");

    TQuest other(game);
    other.PackagePath = u"Orion.pkg";
    other.Name = u"Другой";
    // A failure is returned because listed still holds the file open.
    EXPECT_TRUE(other.SaveToPack());
    EXPECT_EQ(TempDir::read(game.quests() + "/Orion.pkg"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(game.quests()), {}), 1) << "nothing left";

    // Not even the package's own record while something else holds the file.
    TQuest same(game);
    // listed and same both release the package, so that only holder keeps it.
    listed->Package.reset();
    same.LoadFromPack(u"Orion.pkg");
    same.Package.reset();
    same.Name = u"Тот же";
    TPackFileQX holder;
    ASSERT_TRUE(holder.Open(os::fromUtf8(game.quests() + "/Orion.pkg")));
    const std::optional<QuestSaveFailure> held = same.SaveToPack();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Cause, "Orion.pkg: the file is held by another program");
    EXPECT_EQ(held->File, "Orion.pkg");
    EXPECT_EQ(TempDir::read(game.quests() + "/Orion.pkg"), before);

    // A file that cannot be opened for another cause is not said to be held.
    holder.Close();
    TQuest again(game);
    again.LoadFromPack(u"Orion.pkg");
    again.Package.reset();
    ReadOnlyFile readOnly(game.quests() + "/Orion.pkg");
    {
        // Wine run by root marks the file but opens it for writing all the same.
        os::File probe;
        if (!readOnly.ok() || probe.open(game.quests() + "/Orion.pkg", os::Access::ReadWrite))
            GTEST_SKIP() << "this system lets the test write anything";
    }
    // The read-only mark makes the open fail for a cause other than a holder.
    const std::optional<QuestSaveFailure> refused = again.SaveToPack();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Cause, "Orion.pkg: the file cannot be opened: permission denied");
    EXPECT_EQ(TempDir::read(game.quests() + "/Orion.pkg"), before);
}

TEST(Quest, SavesFollowTheGamesFileNames) {
    GameFolder game;
    auto first = fullQuest(game, u"Orion.pkg");
    first->SaveToPack();
    first.reset();

    // Another letter case names the same file: it is replaced, not doubled.
    TQuest again(game);
    again.LoadFromPack(u"Orion.pkg");
    // Renaming to another letter case names the same disk file.
    again.PackagePath = u"orion.pkg";
    again.Name = u"Новый";
    EXPECT_FALSE(again.SaveToPack());
    EXPECT_EQ(again.PackagePath, u"orion.pkg");
    // The disk keeps its original spelling, and no second file appears.
    EXPECT_EQ(os::listFiles(game.quests(), "*"), std::vector<std::string>{"Orion.pkg"});
    again.Clear();
    TQuest r(game);
    r.LoadFromPack(u"Orion.pkg");
    EXPECT_EQ(r.Name, u"Новый");

    // A name the code page cannot hold is refused.
    TQuest foreign(game);
    // Characters outside the code page.
    foreign.PackagePath = u"\u65E5\u672C.pkg";
    const std::optional<QuestSaveFailure> refused = foreign.SaveToPack();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Cause.rfind("the name does not fit the code page", 0), 0u) << refused->Cause;
    EXPECT_EQ(os::listFiles(game.quests(), "*").size(), 1u);
}

// A name as long as the file system allows is saved, and saved again: the work files' names do
// not grow with it. A new package gets the permissions of any new file.
TEST(Quest, TheLongestNameIsSavedWithOrdinaryPermissions) {
    GameFolder game;
    // 251 letters plus ".pkg" make 255 characters.
    const WStr name = WStr(251, u'a') + u".pkg";
    SaveQuest(game, name, u"Long");
    TQuest q(game);
    q.LoadFromPack(name);
    ASSERT_EQ(q.PackagePath, name);
    q.Name = u"Longer";
    const std::optional<QuestSaveFailure> failure = q.SaveToPack();
    EXPECT_FALSE(failure) << failure->Cause;
    EXPECT_EQ(q.PackagePath, name);
    // The mode is compared with that of any new file, not with a mode the test sets.
    EXPECT_EQ(testsys::modeOf(game.quests() + "/" + os::toUtf8(name)), testsys::newFileMode());
}

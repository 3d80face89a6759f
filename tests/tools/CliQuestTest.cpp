// quest show, quest verify, quest unpack and quest pack.
#include "CliFixture.h"

#include "Fixtures.h"
#include "base/CrcUnit.h"
#include "image/GraphBuf.h"
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/Connection.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// UTF-16LE with byte-order mark.
std::string utf16(const std::u16string& text) {
    // Each UTF-16 unit is written low byte first after the FF FE mark, so u"A" (0x0041) becomes
    // the four bytes FF FE 41 00, and a character outside the BMP passes through as its two
    // surrogate units.
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text)
        bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
}

// A quest package made by hand: the description's bytes as they are in the container, whose logic
// CRC is logicCrc, beside the other entries.
void makeQuestPackage(const std::string& file, const std::string& text,
                      std::map<WStr, std::string> entries = {}, uint32_t logicCrc = 0) {
    // The map is taken by value, so the questinfo.txt entry added here never reaches the caller,
    // and it replaces any questinfo.txt the caller put in the map. QuestInfoPack wraps the plain
    // text together with logicCrc, so a caller can give a CRC that does not match the logic entry.
    TBufQX plain, info;
    Fill(plain, text);
    QuestInfoPack(info, plain, logicCrc, 12345);
    entries[u"questinfo.txt"] = Bytes(info);
    MakePackage(file, entries);
}

// 32 hex characters; used as the quest Id and in the entry names data\PQuest\<id>.qm and
// <id>_2.gi.
const WStr kId = u"00112233445566778899aabbccddeeff";

// Builds the tab-separated records that quest show prints after the description: the logic length,
// the item picture size, whether the quest is connected, then one line per picture. Own pictures
// 0, 2 and 4 give their byte count and an empty name. Game pictures 1 and 3 give the size of the
// named file as found in the game folder. Lost.jpg is always 0 because it is absent.
std::string showRecords(const TQuest& q, bool connected, size_t gamePictureBytes) {
    std::string s = "logic\t" + std::to_string(q.Logic.Len) + "\nitem-image\t32x32\nconnected\t" +
                    (connected ? "yes" : "no") + "\n";
    s += "picture\t0\town\t" + std::to_string(q.Pictures[0].Bytes->Len) + "\t\n";
    s += "picture\t1\tgame\t" + std::to_string(gamePictureBytes) + "\tGameA.jpg\n";
    s += "picture\t2\town\t" + std::to_string(q.Pictures[2].Bytes->Len) + "\t\n";
    s += "picture\t3\tgame\t0\tLost.jpg\n";
    s += "picture\t4\town\t" + std::to_string(q.Pictures[4].Bytes->Len) + "\t\n";
    return s;
}

}  // namespace

TEST_F(CliTest, QuestShowPrintsTheLoadedQuest) {
    MakeGamePictures(game);
    auto q = SaveFullQuest(game, "full.pkg");
    // Marks the saved quest as connected, so the first run reports yes.
    ConnectQuest(*q, true);
    // The expected description is the stored text as UTF-8, with its CRLF line ends kept.
    const std::string description = "Id=" + os::toUtf8(q->Id) +
                                    "\r\nName=Поиск «Орла»\r\nItemName=Кристалл\r\nItemOwner=Vennari\r\n"
                                    "ItemCost=Small\r\nItemSize=7\r\n"
                                    "Links ^{\r\n    0=Начало\r\n    0=дальше\r\n    3=к игре\r\n}\r\n"
                                    "Images ^{\r\n    000000=0\r\n    000001=GameA.jpg\r\n    000002=2\r\n"
                                    "    000003=Lost.jpg\r\n    000004=4\r\n}\r\n";
    CliResult r = cli({"quest", "show", pkg("full.pkg")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, description + showRecords(*q, true, Jpeg(7).size()));

    // Relative to the current folder, and with another game folder: no game pictures, not listed.
    r = cli({"quest", "show", "full.pkg", "--game", work.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    // With work as the game folder, GameA.jpg is not found, so its size is 0, and the quest is not
    // connected.
    EXPECT_EQ(r.out, description + showRecords(*q, false, 0));

    // A package outside the quest folder is not the listed one, even under the same name.
    fs::copy_file(pkg("full.pkg"), work.file("full.pkg"));
    // Uses the --game=PATH form. The game pictures are found again (Jpeg(7) bytes), but connected
    // is no because this copy lies outside the quest folder.
    r = cli({"quest", "show", "--game=" + game.path(), work.file("full.pkg")});
    EXPECT_EQ(r.out, description + showRecords(*q, false, Jpeg(7).size()));

    // Seven bytes of text are too short for the table offset read from them. The load fails with
    // status 1, the reason goes to stderr, and stdout stays empty.
    r = cli({"quest", "show", work.write("bad.pkg", "garbage")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tolvarin-cli: cannot load " + work.file("bad.pkg") + ": unreadable package: folder table at 1651663207: cut short by the end of the file\n");
    EXPECT_EQ(r.out, "");
}

// Each package gives one line in argument order: ok or fail, the name as given, and for a failure
// the first step that failed. The status is 1 if any line fails, and nothing goes to stderr.
TEST_F(CliTest, QuestVerifyNamesTheFailingStep) {
    SaveFullQuest(game, "good.pkg");
    const std::string plain = utf16(u"Id=" + kId + u"\r\nName=N\r\n");
    // An 8-bit description with no byte-order mark still passes. It is given as a bare name, like
    // missing.pkg, and is reported under that name.
    makeQuestPackage(pkg("old8bit.pkg"), os::toCodePage(u"Id=" + kId + u"\r\nName=Старый\r\n"));
    game.write("PQuest/garbage.pkg", "garbage");
    MakePackage(pkg("nodesc.pkg"), {{u"other.txt", "x"}});
    makeQuestPackage(pkg("crc.pkg"), plain);
    {
        // Flipping one bit inside the stored entry leaves the container readable, so the check
        // gets as far as the text checksum. The package is rebuilt holding only this entry.
        std::string info = PackEntry(pkg("crc.pkg"), u"questinfo.txt");
        info[20] ^= 1;
        MakePackage(pkg("crc.pkg"), {{u"questinfo.txt", info}});
    }
    // The checksum is computed over this text, so the check passes the text checksum and stops at
    // parsing, since an unmatched block opener cannot be read.
    makeQuestPackage(pkg("text.pkg"), "{\r\n");
    makeQuestPackage(pkg("noname.pkg"), utf16(u"Id=" + kId + u"\r\n"));
    // 99 is not the CRC of the five bytes "logic", so this package fails at the logic checksum.
    makeQuestPackage(pkg("logic.pkg"), plain, {{u"data\\PQuest\\" + kId + u".qm", "logic"}}, 99);
    // There is no logic entry and the CRC is 0, yet this case fails only at the item picture step.
    // Only the _2.gi item entry is given.
    makeQuestPackage(pkg("item.pkg"), plain, {{u"data\\PQuest\\" + kId + u"_2.gi", "gi"}});
    // Images names own picture 0, but the package holds no entry for it.
    makeQuestPackage(pkg("pic.pkg"), utf16(u"Id=" + kId + u"\r\nName=N\r\nImages {\r\n000000=0\r\n}\r\n"));

    const CliResult r = cli({"quest", "verify", pkg("good.pkg"), "old8bit.pkg", "missing.pkg",
                             pkg("garbage.pkg"), pkg("nodesc.pkg"), pkg("crc.pkg"), pkg("text.pkg"),
                             pkg("noname.pkg"), pkg("logic.pkg"), pkg("item.pkg"), pkg("pic.pkg")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ok\t" + pkg("good.pkg") +
                         "\n"
                         "ok\told8bit.pkg\n"
                         "fail\tmissing.pkg\tno such file\n"
                         "fail\t" +
                         pkg("garbage.pkg") +
                         "\tunreadable package: folder table at 1651663207: cut short by the end of the file\n"
                         "fail\t" +
                         pkg("nodesc.pkg") +
                         "\tno description\n"
                         "fail\t" +
                         pkg("crc.pkg") +
                         "\ttext checksum\n"
                         "fail\t" +
                         pkg("text.pkg") +
                         "\tunreadable description text\n"
                         "fail\t" +
                         pkg("noname.pkg") +
                         "\tmissing Id or Name\n"
                         "fail\t" +
                         pkg("logic.pkg") +
                         "\tlogic checksum\n"
                         "fail\t" +
                         pkg("item.pkg") +
                         "\tmissing or unreadable item picture entry\n"
                         "fail\t" +
                         pkg("pic.pkg") + "\tmissing or unreadable picture entry\n");
    EXPECT_EQ(r.err, "");

    // The status is 0 when every package is ok.
    EXPECT_EQ(cli({"quest", "verify", "good.pkg", "old8bit.pkg"}).status, 0);
    // A connection list that cannot be read fails every load, as in the program.
    game.write("Tolvarin.txt", "{\r\n");
    EXPECT_EQ(cli({"quest", "verify", "good.pkg"}).out, "fail\tgood.pkg\tunreadable connection list\n");
    EXPECT_EQ(cli({"quest", "verify", "good.pkg", "--game", work.path()}).out, "ok\tgood.pkg\n");
}

TEST_F(CliTest, QuestUnpackAndPackGiveBackTheSameQuest) {
    MakeGamePictures(game);
    auto q = SaveFullQuest(game, "full.pkg");
    const std::string dir = work.file("src");
    CliResult r = cli({"quest", "unpack", pkg("full.pkg"), dir});
    ASSERT_EQ(r.status, 0) << r.err;

    // The folder: the description as stored, the logic, the item pictures, the own pictures.
    TBufQX info;
    // The unpacked questinfo.txt must equal the unpacked entry minus its first 16 bytes. It starts
    // with the UTF-16 mark because SaveFullQuest stored UTF-16 text.
    Fill(info, PackEntry(pkg("full.pkg"), u"questinfo.txt"));
    uint32_t logicCrc = 0;
    ASSERT_TRUE(QuestInfoUnpack(info, logicCrc));
    EXPECT_EQ(TempDir::read(dir + "/questinfo.txt"), Bytes(info).substr(16));
    EXPECT_EQ(TempDir::read(dir + "/questinfo.txt").substr(0, 2), "\xFF\xFE");
    // The logic and both item pictures are written as raw entry bytes.
    EXPECT_EQ(TempDir::read(dir + "/logic.qm"), Bytes(q->Logic));
    EXPECT_EQ(TempDir::read(dir + "/item_1.gi"), Bytes(q->ItemImage1));
    EXPECT_EQ(TempDir::read(dir + "/item_2.gi"), Bytes(q->ItemImage2));
    // item.png is decoded from ItemImage2 and must match it pixel for pixel: 32 × 32 pixels × 4
    // bytes gives 4096 bytes.
    TGraphBufGR fromPng, fromGi;
    fromPng.LoadFromFile32(dir + "/item.png");
    fromGi.LoadFromGI(q->ItemImage2);
    ASSERT_EQ(fromPng.Width, 32);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fromPng.Data), 32 * 32 * 4),
              std::string(reinterpret_cast<char*>(fromGi.Data), 32 * 32 * 4));
    // Only own pictures are written, each named by its index, so 0, 2 and 4 appear. The game
    // pictures 1 and 3 stay references in the description.
    std::vector<std::string> pictures;
    for (const auto& e : fs::directory_iterator(dir + "/pictures"))
        pictures.push_back(e.path().filename().string());
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, (std::vector<std::string>{"0.jpg", "2.jpg", "4.jpg"}));
    EXPECT_EQ(TempDir::read(dir + "/pictures/2.jpg"), Bytes(*q->Pictures[2].Bytes));

    r = cli({"quest", "pack", dir, work.file("again.pkg")});
    ASSERT_EQ(r.status, 0) << r.err;
    TQuest back(game);
    // An empty PackagePath after loading means the load failed.
    back.LoadFromPack(os::fromUtf8(work.file("again.pkg")));
    ASSERT_FALSE(back.PackagePath.empty());
    EXPECT_EQ(back.Id, q->Id);
    EXPECT_EQ(back.Name, q->Name);
    EXPECT_EQ(back.ItemName, q->ItemName);
    EXPECT_EQ(back.ItemOwner, q->ItemOwner);
    EXPECT_EQ(back.ItemSize, q->ItemSize);
    EXPECT_EQ(Bytes(back.Logic), Bytes(q->Logic));
    EXPECT_EQ(Bytes(back.ItemImage1), Bytes(q->ItemImage1));
    EXPECT_EQ(Bytes(back.ItemImage2), Bytes(q->ItemImage2));
    ASSERT_EQ(back.Picture_Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(back.Pictures[i].Ref, q->Pictures[i].Ref) << i;
        EXPECT_EQ(back.Pictures[i].Links, q->Pictures[i].Links) << i;
        // Game pictures are compared by Ref and Links only, because their bytes come from the game
        // folder and not from the package.
        if (q->Pictures[i].Ref.empty()) {
            EXPECT_EQ(Bytes(*back.Pictures[i].Bytes), Bytes(*q->Pictures[i].Bytes)) << i;
        }
    }
    back.Clear();
    // The repacked package has the same entry list, but a differently encoded description because
    // packing draws a new seed. It still passes verify.
    EXPECT_EQ(PackFiles(work.file("again.pkg")), PackFiles(pkg("full.pkg"))) << "the same entries";
    EXPECT_NE(PackEntry(work.file("again.pkg"), u"questinfo.txt"),
              PackEntry(pkg("full.pkg"), u"questinfo.txt"))
        << "a fresh seed";
    EXPECT_EQ(cli({"quest", "verify", work.file("again.pkg")}).status, 0);

    // Unpacking a smaller quest into the same folder leaves nothing of the bigger one.
    TQuest small(game);
    // A quest with no logic, no item pictures and a single own picture.
    small.PackagePath = u"small.pkg";
    small.Name = u"Малый";
    auto picture = std::make_unique<TBufQX>();
    Fill(*picture, Jpeg(3, 20, 20));
    small.Picture_Add(std::move(picture), u"", u"");
    small.SaveToPack();
    // Drops the quest's package object before the CLI opens the same file.
    small.Package.reset();
    r = cli({"quest", "unpack", "small.pkg", dir});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> files;
    // Every path under dir is listed relative to it through fsPath/fromFsPath, so non-ASCII names
    // survive. The expected list shows that logic.qm, the item files and pictures 2 and 4 from the
    // bigger quest are gone.
    for (const auto& e : fs::recursive_directory_iterator(os::fsPath(dir)))
        files.push_back(os::fromFsPath(fs::relative(e.path(), os::fsPath(dir))));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"pictures", "pictures/0.jpg", "questinfo.txt"}));
}

TEST_F(CliTest, QuestPackTakesAHandMadeFolder) {
    // 8-bit description without "Images": the pictures are taken in order 0, 1, ... while they
    // exist; the item picture comes from item.png through the editor's checks.
    const std::string dir = work.file("hand");
    fs::create_directories(dir + "/pictures");
    // The // line is a comment and is skipped. ItemOwner is not given and loads as "None". The
    // Links block attaches "вторая" to picture 1, and the link is read back with CRLF appended.
    std::ofstream(dir + "/questinfo.txt", std::ios::binary)
        << os::toCodePage(u"// заметка\r\nId=" + kId +
                          u"\r\nName=Ручной\r\nItemCost=Huge\r\n"
                          u"Links {\r\n1=вторая\r\n}\r\n");
    std::ofstream(dir + "/logic.qm", std::ios::binary) << "logic!";
    std::ofstream(dir + "/item.png", std::ios::binary) << ItemPng();
    std::ofstream(dir + "/pictures/0.jpg", std::ios::binary) << Jpeg(1);
    std::ofstream(dir + "/pictures/1.jpg", std::ios::binary) << Jpeg(2);
    std::ofstream(dir + "/pictures/3.jpg", std::ios::binary) << Jpeg(3);  // after a gap: not taken

    const CliResult r = cli({"quest", "pack", dir, pkg("hand.pkg")});
    ASSERT_EQ(r.status, 0) << r.err;
    TQuest q(game);
    q.LoadFromPack(u"hand.pkg");
    ASSERT_EQ(q.PackagePath, u"hand.pkg");
    EXPECT_EQ(q.Id, kId);
    EXPECT_EQ(q.Name, u"Ручной");
    EXPECT_EQ(q.ItemCost, u"Huge");
    EXPECT_EQ(q.ItemOwner, u"None");
    EXPECT_EQ(Bytes(q.Logic), "logic!");
    TBufQX image2, image1;
    // The fixture converts ItemPng() into the two expected item pictures, which the packed quest
    // must hold byte for byte.
    ItemImages(image2, image1);
    EXPECT_EQ(Bytes(q.ItemImage2), Bytes(image2));
    EXPECT_EQ(Bytes(q.ItemImage1), Bytes(image1));
    // Pictures 0 and 1 are taken. 3.jpg is skipped because 2.jpg is missing.
    ASSERT_EQ(q.Picture_Count(), 2);
    EXPECT_EQ(Bytes(*q.Pictures[1].Bytes), Jpeg(2));
    EXPECT_EQ(q.Pictures[1].Links, u"вторая\r\n");
}

TEST_F(CliTest, QuestPackRefusesWhatTheProgramWouldNotLoad) {
    const std::string target = pkg("target.pkg");
    game.write("PQuest/target.pkg", "old package");
    // Each case is a folder made from files (name relative to the folder, then its bytes) and the
    // exact error expected. DIR stands for the folder path. The cases cover a missing or
    // unparsable description, values that the description format cannot hold, and own or item
    // pictures that fail the editor's checks: a missing file, the wrong format, the wrong size (an
    // own picture must be 343x394, the item 32x32), or an item picture with no alpha channel.
    struct Case {
        std::string what;
        std::map<std::string, std::string> files;
        std::string err;
    } cases[] = {
        {"no description", {}, "cannot read DIR/questinfo.txt: no such file or folder"},
        {"no name",
         {{"questinfo.txt", utf16(u"Id=" + kId + u"\r\n")}},
         "cannot make a quest of DIR: missing Id or Name"},
        {"bad text",
         {{"questinfo.txt", "x\r\n{\r\n"}},
         "DIR/questinfo.txt: TBlockParQX.LoadFromBuf_r. tstr={"},
        {"a value cut by a comment",
         {{"questinfo.txt",
           utf16(u"Id=" + kId + u"\r\nName=N\r\nItemText=Range 5 km // works only in orbit\r\n")}},
         "DIR/questinfo.txt: ItemText holds //, which the description reads as the start of a comment"},
        {"a name read as a block",
         {{"questinfo.txt", utf16(u"Id=" + kId + u"\r\nName=Orion {v2}\r\n")}},
         "DIR/questinfo.txt: Name holds { or }, which the description cannot keep"},
        {"missing own picture",
         {{"questinfo.txt",
           utf16(u"Id=" + kId + u"\r\nName=N\r\nImages {\r\n000000=0\r\n000001=G.jpg\r\n000002=1\r\n}\r\n")},
          {"pictures/0.jpg", "jpeg"}},
         "missing picture DIR/pictures/2.jpg"},
        {"own picture size",
         {{"questinfo.txt", utf16(u"Id=" + kId + u"\r\nName=N\r\n")},
          {"pictures/0.jpg", Jpeg(1)},
          {"pictures/1.jpg", Jpeg(2, 10, 10)}},
         "DIR/pictures/1.jpg: Изображение должно быть размером 343x394."},
        {"own picture unreadable",
         {{"questinfo.txt",
           utf16(u"Id=" + kId + u"\r\nName=N\r\nImages {\r\n000000=G.jpg\r\n000001=1\r\n}\r\n")},
          {"pictures/1.jpg", "not a picture"}},
         "DIR/pictures/1.jpg: Изображение должно быть в формате Jpeg."},
        {"item picture unreadable",
         {{"questinfo.txt", utf16(u"Id=" + kId + u"\r\nName=N\r\n")}, {"item.png", "not a picture"}},
         "DIR/item.png: Изображение должно быть в формате png."},
        {"item picture size",
         {{"questinfo.txt", utf16(u"Id=" + kId + u"\r\nName=N\r\n")},
          {"item.png", fixtures::png(fixtures::photo(33, 32, 1), 6, 8)}},
         "DIR/item.png: Изображение должно быть размером 32x32."},
        {"item picture opaque",
         {{"questinfo.txt", utf16(u"Id=" + kId + u"\r\nName=N\r\n")},
          {"item.png", fixtures::png(fixtures::photo(32, 32, 1), 6, 8)}},
         "DIR/item.png: Изображение должно быть с alpha каналом."},
    };
    // Each case uses a fresh temporary folder, so no file carries over between cases.
    for (const Case& c : cases) {
        TempDir dir;
        // The pictures folder always exists, so a missing picture is reported as a missing file
        // and not as a missing folder.
        fs::create_directories(dir.file("pictures"));
        for (const auto& [name, bytes] : c.files)
            std::ofstream(dir.file(name), std::ios::binary) << bytes;
        const CliResult r = cli({"quest", "pack", dir.path(), target});
        std::string err = c.err;
        // Every DIR in the expected text is replaced by this case's folder path.
        for (size_t at; (at = err.find("DIR")) != std::string::npos;)
            err.replace(at, 3, dir.path());
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.err, "tolvarin-cli: " + err + "\n") << c.what;
        // A refused pack must leave the existing target untouched and must create no other file in
        // the quest folder.
        EXPECT_EQ(game.read("PQuest/target.pkg"), "old package") << c.what;
        EXPECT_EQ(os::listFiles(game.quests(), "*"), std::vector<std::string>{"target.pkg"}) << c.what;
    }
}

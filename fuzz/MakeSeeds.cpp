// fuzz_make_seeds DIR: writes a small seed corpus for every fuzz target into DIR/<target>/, made
// with the program's own writers (packages, parameter text, quests, game images, PNG) and, for
// JPEG, which the program only reads, with libjpeg-turbo through the image test fixtures.
#include "FuzzSupport.h"

#include "Fixtures.h"
#include "base/QX_Buf.h"
#include "image/GraphBuf.h"
#include "pack/QX_HsFile.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/ItemImage.h"
#include "quest/Quest.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Set by main from its argument before any seed is written.
std::string seedDir;

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Checked after writing, so a failed open or write throws and main exits with 1.
    if (!out) throw std::runtime_error("cannot write " + path);
}

// One seed per file under DIR/target/name, creating the target folder on first use.
void seed(const std::string& target, const std::string& name, const std::string& bytes) {
    fs::create_directories(seedDir + "/" + target);
    writeFile(seedDir + "/" + target + "/" + name, bytes);
}

std::string bytesOf(const TBufQX& buf) {
    return fuzz::Bytes(buf.Data, buf.Len);
}

// Replaces the content and sets the pointer back to 0, returning b so it can be passed straight
// on.
TBufQX& fill(TBufQX& b, const std::string& bytes) {
    b.Clear();
    b.StrAdd(bytes);
    b.PointerSet(0);
    return b;
}

// Bytes that compress well but not to nothing.
std::string pattern(size_t size, unsigned seedValue) {
    // A linear congruential step per byte. Each 64-byte run whose index is a multiple of 97 gets
    // the generator's bits, so the first 64 bytes look random and the rest, up to byte 6,208,
    // cycle through 'a' to 'm'.
    std::string s(size, '\0');
    uint32_t r = seedValue;
    for (size_t i = 0; i < size; ++i) {
        r = r * 1103515245u + 12345u;
        s[i] = static_cast<char>((i / 64) % 97 == 0 ? (r >> 16) & 0xFF : 'a' + (i % 13));
    }
    return s;
}

// ---- packages

void packages(const std::string& work) {
    // Writes a source file into the work folder and returns its wide path for File_Add.
    const auto file = [&work](const std::string& name, const std::string& bytes) {
        const std::string path = work + "/" + name;
        writeFile(path, bytes);
        return os::fromUtf8(path);
    };
    {
        TPackFileQX pack;
        pack.CreateNew(os::fromUtf8(work + "/empty.pkg"));
        pack.Save();
        // Saved both ways; the seed is read only after the block ends pack's life.
        pack.SaveCompact();
    }
    seed("pack_read", "empty.pkg", readFile(work + "/empty.pkg"));
    {
        TPackFileQX pack;
        pack.CreateNew(os::fromUtf8(work + "/tree.pkg"));
        // Nested folders made in one call, found again below by path.
        pack.Root->Folder_Add(u"data\\PQI\\Сириус");
        pack.Root->File_Add(file("a", "plain bytes\r\n"), u"readme.txt", 0);
        // 65,537 bytes pack into two blocks, the second holding one byte.
        pack.Root->Folder_FindPath(u"data")->File_Add(file("b", pattern(65537, 1)), u"two blocks.bin", kHsKindPacked);
        // An empty packed entry and, next, a mixed-case name.
        pack.Root->Folder_FindPath(u"data\\PQI\\Сириус")->File_Add(file("c", ""), u"пусто.jpg", kHsKindPacked);
        pack.Root->Folder_FindPath(u"data\\PQI")->File_Add(file("d", pattern(300, 2)), u"Small.JPG", kHsKindPacked);
        pack.Save();
        pack.SaveCompact();
        // Read after SaveCompact, so this seed has the compacted layout.
        seed("pack_read", "compacted.pkg", readFile(work + "/tree.pkg"));
        // Saved in place: a replaced entry and a deleted one leave dead space and tables at the end.
        pack.Root->File_Add(file("e", "replaced\r\n"), u"readme.txt", 0);
        pack.Root->Entry_Delete(u"data\\PQI\\Small.JPG");
        pack.Root->Folder_Add(u"new");
        pack.Save();
        // Read after the in-place Save only.
        seed("pack_read", "saved-in-place.pkg", readFile(work + "/tree.pkg"));
    }
}

// ---- parameter text

void parameterText() {
    TBlockParQX list(false);
    TBufQX in;
    // Covers comments, a blank line, a comment after a value, non-ASCII text, nested groups with
    // different openers, a value holding '=' and an entry with both a value and a block.
    fill(in,
        "// Tolvarin connection list\r\n"
        "Next=10002\r\n"
        "\r\n"
        "10000=Orion.pkg  // first\r\n"
        "10001=Сириус.pkg\r\n"
        "Group ~{\r\n"
        "    b=2\r\n"
        "    a = 1\r\n"
        "    Inner ^{\r\n"
        "        x=y=z\r\n"
        "    }\r\n"
        "}\r\n"
        "Other=file {\r\n"
        "}\r\n");
    // Loaded with includes forbidden, then written twice, the two seeds named for 8-bit and UTF-16
    // text.
    list.LoadFromBuf(in, true, IncludeQX::Forbid);
    TBufQX ansi, wide;
    list.SaveToBuf(ansi, true);
    list.SaveToBuf(wide, false);
    seed("param_text", "list-8bit.txt", bytesOf(ansi));
    seed("param_text", "list-utf16.txt", bytesOf(wide));
}

// ---- quests

struct SavedQuest {
    std::string package;
    // The raw text after QuestInfoUnpack, ready to be packed again.
    std::string description;  // the container's text, after its 16-byte header
    std::string logic, item1, item2;
    std::vector<std::string> pictures;
};

SavedQuest saveQuest(const std::string& work, const std::string& name, bool full) {
    TQuest quest;
    quest.PackagePath = os::fromUtf8(work + "/" + name + ".pkg");
    quest.Name = full ? u"Звёздный путь" : u"Short";
    // The short quest has only a name; the full one adds item text, logic, both item images and
    // two pictures.
    if (full) {
        quest.ItemName = u"Кристалл";
        quest.ItemText = u"A crystal = old";
        quest.ItemOwner = u"Maloc";
        quest.ItemCost = u"Big";
        quest.ItemSize = 40;
        quest.Logic.StrAdd(pattern(700, 3));
        TGraphBufGR item;
        const fixtures::Bgra px = fixtures::item();
        item.Init32(32, 32);
        for (int y = 0; y < 32; ++y)
            std::memcpy(item.PixelPtr(0, y), px.at(0, y), 32 * 4);
        // ItemImage2 is the 32 × 32 item; it is then rescaled and saved as the 25 × 25 ItemImage1.
        item.SaveToGI(quest.ItemImage2);
        item.Rescale(25, 25, 5);
        item.SaveToGI(quest.ItemImage1);
        auto own = std::make_unique<TBufQX>(), game = std::make_unique<TBufQX>();
        own->StrAdd(fixtures::jpeg(fixtures::photo(16, 16, 4), 50));
        // One picture carries its own JPEG bytes; the other only names a game picture and keeps an
        // empty buffer.
        quest.Picture_Add(std::move(own), u"Первая ссылка\r\nSecond link\r\n", u"");
        quest.Picture_Add(std::move(game), u"Game picture link\r\n", u"Orion.jpg");
    }
    // A returned failure stops the whole run through main's catch.
    if (const auto failure = quest.SaveToPack())
        throw std::runtime_error("cannot save the quest " + name + ": " + failure->Cause);

    SavedQuest q;
    q.package = readFile(work + "/" + name + ".pkg");
    TBufQX info;
    // The description is read back from the saved package and unpacked before its header is
    // dropped.
    quest.ReadFromPack(u"questinfo.txt", info);
    uint32_t crc = 0;
    QuestInfoUnpack(info, crc);
    q.description = bytesOf(info).substr(16);
    q.logic = bytesOf(quest.Logic);
    q.item1 = bytesOf(quest.ItemImage1);
    q.item2 = bytesOf(quest.ItemImage2);
    // Only pictures without a game reference have bytes of their own to seed.
    for (const TQuestPicture& picture : quest.Pictures)
        if (picture.Ref.empty()) q.pictures.push_back(bytesOf(*picture.Bytes));
    return q;
}

void quests(const std::string& work) {
    for (const bool full : {false, true}) {
        const std::string name = full ? "full" : "short";
        const SavedQuest q = saveQuest(work, name, full);
        seed("quest_load", name + ".pkg", q.package);

        TBufQX text, container;
        // The container is rebuilt from the description alone and seeded for quest_info; the raw
        // text also seeds param_text.
        QuestInfoPack(container, fill(text, q.description), 0, 1234567);
        seed("quest_info", name + "-questinfo.txt", bytesOf(container));
        seed("param_text", name + "-description.txt", q.description);

        std::vector<std::string> parts{q.description};
        if (full) {
            parts.insert(parts.end(), {q.logic, q.item1, q.item2});
            parts.insert(parts.end(), q.pictures.begin(), q.pictures.end());
        }
        // The first byte selects the variant, 0 for the plain seed and 1 for the packed one; the
        // joined parts follow.
        seed("quest_parts", name + "-plain.parts", std::string(1, '\0') + fuzz::JoinParts(parts));
        if (full) seed("quest_parts", name + "-packed.parts", std::string(1, '\1') + fuzz::JoinParts(parts));
    }
}

// ---- pictures and game images

void pictures(const std::string& work) {
    const fixtures::Bgra item = fixtures::item();
    TGraphBufGR picture;
    picture.Init32(32, 32);
    for (int y = 0; y < 32; ++y)
        std::memcpy(picture.PixelPtr(0, y), item.at(0, y), 32 * 4);
    TBufQX gi;
    picture.SaveToGI(gi);
    seed("game_image", "item-32.gi", bytesOf(gi));
    // The same 32 × 32 item also goes to PNG, which then feeds MakeItemImages.
    picture.SaveToPNG(work + "/item.png");
    seed("picture", "item-rgba.png", readFile(work + "/item.png"));
    TBufQX image2, image1;
    if (MakeItemImages(work + "/item.png", image2, image1) != ItemImageResult::Ok)
        throw std::runtime_error("the item picture is refused");
    seed("game_image", "item-25.gi", bytesOf(image1));
    // An image never initialised gives the empty GI seed.
    TGraphBufGR empty;
    empty.SaveToGI(gi);
    seed("game_image", "empty.gi", bytesOf(gi));

    // JPEG comes from the fixtures, since the program only reads that format.
    const fixtures::Bgra photo = fixtures::photo(23, 17, 5);
    seed("picture", "photo.jpg", fixtures::jpeg(photo, 60));
    // Less common PNG forms: 16-bit grey with interlacing, and a palette image.
    seed("picture", "grey-16bit-interlaced.png", fixtures::png(photo, 0, 16, true));
    seed("picture", "palette.png", fixtures::png(fixtures::photo(9, 7, 6), 3, 8));
}

}  // namespace

int main(int argc, char** argv) {
    // Usage errors exit with 2, failures while writing with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
        return 2;
    }
    try {
        seedDir = argv[1];
        // Scratch files go to DIR/.work, removed only when every step succeeded.
        const std::string work = fs::absolute(seedDir + "/.work").string();
        fs::create_directories(work);
        packages(work);
        parameterText();
        quests(work);
        pictures(work);
        fs::remove_all(work);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fuzz_make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}

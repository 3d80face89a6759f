// What stands where a command writes: a link in an extraction's folder is replaced, never
// followed; the user's files there and beside a built package are left alone; a file another
// program holds is not replaced.
#include "CliFixture.h"

#include "platform/File.h"
#include "platform/FsPath.h"
#include "quest/QuestList.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace fs = std::filesystem;

namespace {

// Bytes as they are when few, else their size and a hash, so that a failure prints a line.
std::string shortly(const std::string& bytes) {
    if (bytes.size() <= 40) return bytes;
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

// Every entry below folder as path -> bytes ("dir" for a folder, "-> target" for a link), links not
// followed.
std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(os::fsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = os::fromFsPath(it->path().lexically_relative(os::fsPath(folder)));
        if (it->is_symlink())
            entries[name] = "-> " + os::fromFsPath(fs::read_symlink(it->path()));
        else if (it->is_directory())
            entries[name] = "dir";
        else
            entries[name] = shortly(TempDir::read(os::fromFsPath(it->path())));
    }
    return entries;
}

// Whether path is a regular file reached from root through real folders only.
bool reachedWithoutLinks(const std::string& root, const std::string& relative) {
    fs::path p = os::fsPath(root);
    for (const fs::path& part : os::fsPath(relative)) {
        p /= part;
        if (fs::is_symlink(fs::symlink_status(p))) return false;
    }
    return fs::is_regular_file(fs::symlink_status(p));
}

}  // namespace

// Each case plants the user's files and links in a folder of its own, runs one command and checks
// that the user's files keep their bytes, nothing appears or goes beside them, and what the command
// wrote is a real file at the name.
TEST_F(CliTest, WritersReplaceLinksInTheTargetAndLeaveTheUsersFiles) {
    MakePackage(work.file("evil.pkg"), {{u"important.txt", "evil"}, {u"sub\\authorized_keys", "evil key"},
                                        {u"a\\b\\deep.txt", "deep"}});
    MakePackage(work.file("plain.pkg"), {{u"plain.txt", "plain"}});
    SaveFullQuest(game, pkg("full.pkg"));   // own pictures 0, 2 and 4
    SaveQuest(game, u"bare.pkg", u"Bare");  // no own picture
    struct Case {
        const char* what;
        std::map<std::string, std::string> plant;  // relative path -> bytes, or "-> target" for a link
        std::vector<std::string> command;          // "@" stands for the case's folder
        std::vector<std::string> kept;             // folders of the user that must stay as they were
        std::map<std::string, std::string> written;  // files the command writes -> bytes ("" any)
    } cases[] = {
        {"pkg extract over a link to a file",
         {{"elsewhere/important.txt", "mine"}, {"out/important.txt", "-> ../elsewhere/important.txt"}},
         {"pkg", "extract", work.file("evil.pkg"), "@/out"},
         {"elsewhere"},
         {{"out/important.txt", "evil"}}},
        {"pkg extract through a link to a folder",
         {{"elsewhere/sshlike/authorized_keys", "my key"}, {"out/sub", "-> ../elsewhere/sshlike"}},
         {"pkg", "extract", work.file("evil.pkg"), "@/out"},
         {"elsewhere"},
         {{"out/sub/authorized_keys", "evil key"}}},
        {"pkg extract through a link two folders up",
         {{"elsewhere/b/keep.txt", "keep"}, {"out/a", "-> ../elsewhere"}},
         {"pkg", "extract", work.file("evil.pkg"), "@/out"},
         {"elsewhere"},
         {{"out/a/b/deep.txt", "deep"}}},
        {"pkg extract into a folder the user named through a link",
         {{"real/keep.txt", "keep"}, {"out", "-> real"}},
         {"pkg", "extract", work.file("plain.pkg"), "@/out"},
         {},
         {{"real/plain.txt", "plain"}, {"real/keep.txt", "keep"}}},
        {"pkg extract beside the user's folder named like a work folder",
         {{"out/.tolvarin-backup/deep/notes.txt", "precious"}, {"out/.tolvarin-Ab12cd", "mine too"}},
         {"pkg", "extract", work.file("plain.pkg"), "@/out"},
         {"out/.tolvarin-backup"},
         {{"out/plain.txt", "plain"}, {"out/.tolvarin-Ab12cd", "mine too"}}},
        {"quest unpack through a link to the user's photos",
         {{"photos/1.jpg", "photo 1"}, {"photos/2.jpg", "photo 2"}, {"photos/3.jpg", "photo 3"},
          {"out/pictures", "-> ../photos"}},
         {"quest", "unpack", pkg("full.pkg"), "@/out"},
         {"photos"},
         {{"out/pictures/0.jpg", Jpeg(0)}, {"out/pictures/2.jpg", Jpeg(2)}, {"out/pictures/4.jpg", Jpeg(4)}}},
        {"quest unpack of a quest without own pictures, pictures a link",
         {{"photos/1.jpg", "photo 1"}, {"out/pictures", "-> ../photos"}},
         {"quest", "unpack", pkg("bare.pkg"), "@/out"},
         {"photos"},
         {{"out/questinfo.txt", ""}}},
        {"quest unpack over links to the user's files",
         {{"elsewhere/notes.txt", "notes"}, {"elsewhere/logic", "logic"},
          {"out/questinfo.txt", "-> ../elsewhere/notes.txt"}, {"out/logic.qm", "-> ../elsewhere/logic"}},
         {"quest", "unpack", pkg("full.pkg"), "@/out"},
         {"elsewhere"},
         {{"out/questinfo.txt", ""}, {"out/logic.qm", "QM\x01\x02 logic"}}},
        {"pkg create beside the user's folder named like a work folder",
         {{"home/.tolvarin-config/settings", "mine"}, {"src/a.txt", "a"}},
         {"pkg", "create", "@/home/out.pkg", "@/src"},
         {"home/.tolvarin-config"},
         {{"home/out.pkg", ""}}},
        {"quest pack beside the user's folder named like a work folder",
         {{"home/.tolvarin-config/settings", "mine"},
          {"src/questinfo.txt", "Id=0123456789abcdef0123456789abcdef\r\nName=Packed\r\n"}},
         {"quest", "pack", "@/src", "@/home/out.pkg", "--game", game.path()},
         {"home/.tolvarin-config"},
         {{"home/out.pkg", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        bool linked = true;
        for (const auto& [relative, bytes] : c.plant) {
            const fs::path at = os::fsPath(root.file(relative));
            fs::create_directories(at.parent_path());
            std::error_code ec;
            if (bytes.rfind("-> ", 0) == 0)
                fs::create_symlink(os::fsPath(bytes.substr(3)), at, ec);
            else
                std::ofstream(at, std::ios::binary) << bytes;
            linked = linked && !ec;
        }
        if (!linked) {
            std::cout << c.what << ": skipped, this system makes no links\n";
            continue;
        }
        std::map<std::string, std::map<std::string, std::string>> before;
        for (const std::string& folder : c.kept)
            before[folder] = tree(root.file(folder));
        std::vector<std::string> args;
        for (std::string arg : c.command) {
            if (arg.rfind("@", 0) == 0) arg = root.path() + arg.substr(1);
            args.push_back(arg);
        }
        const CliResult r = cli(args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& folder : c.kept)
            EXPECT_EQ(tree(root.file(folder)), before[folder]) << folder;
        for (const auto& [relative, bytes] : c.written) {
            EXPECT_TRUE(reachedWithoutLinks(root.path(), relative)) << relative;
            if (!bytes.empty()) {
                EXPECT_EQ(shortly(TempDir::read(root.file(relative))), shortly(bytes)) << relative;
            }
        }
    }
}

// A package the window lists is held: every command that would replace it, or another file a
// program keeps open, waits and then refuses, and the file keeps its bytes.
TEST_F(CliTest, WritersWaitForAndRefuseAFileAnotherProgramHolds) {
    SaveFullQuest(game, pkg("Orion.pkg"));
    SaveQuest(game, u"Veil.pkg", u"Veil");
    MakePackage(work.file("x.pkg"), {{u"Orion.pkg", "not a quest"}});
    const std::string png = work.write("item.png", ItemPng());
    TBufQX image2, image1;
    ItemImages(image2, image1);
    const std::string gi = work.write("item.gi", Bytes(image2));
    fs::create_directories(os::fsPath(work.file("tree")));
    work.write("tree/a.txt", "a");
    ASSERT_EQ(cli({"quest", "unpack", pkg("Veil.pkg"), work.file("veil")}).status, 0);
    ASSERT_EQ(cli({"quest", "unpack", pkg("Veil.pkg"), work.file("held")}).status, 0);
    const std::string info = work.file("held/questinfo.txt");

    os::File keeper;  // another program that reads a file and keeps it as it is
    ASSERT_TRUE(keeper.open(info, os::Access::ReadKeep));
    struct Case {
        const char* what;
        std::vector<std::string> command;
        std::string held;
    } cases[] = {
        {"pkg extract", {"pkg", "extract", work.file("x.pkg"), game.quests()}, pkg("Orion.pkg")},
        {"gi from-png", {"gi", "from-png", png, pkg("Veil.pkg")}, pkg("Veil.pkg")},
        {"gi to-png", {"gi", "to-png", gi, pkg("Veil.pkg")}, pkg("Veil.pkg")},
        {"pkg create", {"pkg", "create", pkg("Orion.pkg"), work.file("tree")}, pkg("Orion.pkg")},
        {"quest pack", {"quest", "pack", work.file("veil"), pkg("Orion.pkg")}, pkg("Orion.pkg")},
        {"quest unpack", {"quest", "unpack", pkg("Veil.pkg"), work.file("held")}, info},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = TempDir::read(c.held);
        TQuestList window;
        LoadQuestList(game, window);
        ASSERT_EQ(window.size(), 2u);
        const CliResult r = cli(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tolvarin-cli: TFileQX.Open. FileName=" + c.held + ": locked by another program\n");
        if (TempDir::read(c.held) != bytes) {
            ADD_FAILURE() << c.held << " replaced";
            std::ofstream(os::fsPath(c.held), std::ios::binary | std::ios::trunc) << bytes;  // for the next case
        }
    }
}

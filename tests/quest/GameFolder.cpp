/*
 * Helpers for the quest tests. A GameFolder is a temporary game folder with an executable stub and
 * an empty quest folder, and it points the user-data variable into itself for its lifetime. Other
 * helpers build packages from maps of entry paths to bytes, read packages back, resave one under a
 * new name, and fill or dump buffers.
 */
#include "GameFolder.h"

#include "../image/Fixtures.h"
#include "pack/QX_HsFile.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "quest/GameImageStore.h"
#include "support/System.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

// Each fixture starts from a stub "zarvane.exe" holding "MZ" and an empty quest folder.
GameFolder::GameFolder() {
    write("zarvane.exe", "MZ");
    os::createFolder(quests());
    // The earlier value is kept only if the variable was set, so the destructor can restore it or
    // unset it.
    if (const char* data = std::getenv(testsys::kUserDataVariable)) {
        hadData_ = true;
        oldData_ = data;
    }
    testsys::setEnv(testsys::kUserDataVariable, dir_.path() + "/user-data");
}

GameFolder::~GameFolder() {
    if (hadData_)
        testsys::setEnv(testsys::kUserDataVariable, oldData_);
    else
        testsys::unsetEnv(testsys::kUserDataVariable);
    // Clears the images the game image store holds, so pictures loaded in one test are gone before
    // the next.
    GameImages().ClearImages();
}

void GameFolder::write(const std::string& relative, const std::string& bytes) const {
    // A name in UTF-8 as written; on Windows bytes that are no UTF-8 go through the narrow code
    // page, as another program's narrow name would.
    std::filesystem::path path;
    // If literalPath throws on the name, the plain joined path is used instead.
    try {
        path = testsys::literalPath(game(relative));
    } catch (const std::exception&) {
        path = game(relative);
    }
    // Binary mode writes the bytes untranslated, with no CRLF changes; the unnamed stream closes
    // at the end of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

void GameFolder::makeCommonPackage(const std::map<WStr, std::string>& pictures) const {
    os::createFolder(game("DATA"));
    std::map<WStr, std::string> entries;
    for (const auto& [name, bytes] : pictures)
        entries[u"DATA\\PQI\\" + name] = bytes;
    MakePackage(game("DATA/common.pkg"), entries);
}

void SaveQuest(const TGameFolder& game, const WStr& file, const WStr& name, bool logic) {
    TQuest q(game);
    q.PackagePath = file;
    q.Name = name;
    if (logic) Fill(q.Logic, "logic");
    const std::optional<QuestSaveFailure> failure = q.SaveToPack();
    ASSERT_FALSE(failure) << failure->Cause;
    ASSERT_EQ(q.PackagePath, file);
}

void MakePackage(const std::string& file, const std::map<WStr, std::string>& entries) {
    TPackFileQX pack;
    pack.CreateNew(os::fromUtf8(file));
    TempDir sources;
    int n = 0;
    for (const auto& [path, bytes] : entries) {
        // Each entry's bytes go to a temporary file named by a counter, so no two sources share a
        // name.
        const std::string source = sources.write(std::to_string(n++), bytes);
        // A path that FilePathQX returns unchanged has no folder part, and its entry goes straight
        // into the root.
        const WStr folder = FilePathQX(path) == path ? WStr() : FilePathQX(path);
        if (!folder.empty()) pack.Root->Folder_Add(folder);
        THsFolderQX* f = folder.empty() ? pack.Root.get() : pack.Root->Folder_FindPath(folder);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(f->File_Add(os::fromUtf8(source), FileNameQX(path), kHsKindPacked));
    }
    // Both the save and the compacting save must succeed for the package to count as built.
    ASSERT_TRUE(pack.Save());
    ASSERT_TRUE(pack.SaveCompact());
}

std::string PackEntry(const std::string& file, WView path) {
    TPackFileQX pack;
    pack.Open(os::fromUtf8(file), os::Access::Read);
    // An absent entry gives the "<missing>" marker rather than an error.
    if (!pack.Root->File_ExistsPath(path)) return "<missing>";
    const int32_t n = pack.File_Open(path);
    std::string bytes(static_cast<size_t>(pack.File_Size(n)), '\0');
    // An empty entry is not read, so File_Read never gets a zero length.
    if (!bytes.empty()) {
        EXPECT_TRUE(pack.File_Read(n, bytes.data(), static_cast<int32_t>(bytes.size())));
    }
    pack.File_Close(n);
    return bytes;
}

namespace {
void walk(THsFolderQX& folder, const WStr& prefix, std::vector<WStr>& out) {
    for (uint32_t i = 0; i < folder.Count; ++i) {
        THsEntryQX* e = folder.Entry_Get(static_cast<int32_t>(i));
        // Free slots are skipped; folders recurse with their name and a backslash added to the
        // prefix.
        if (e->Free) continue;
        const WStr path = prefix + e->Name_Get();
        if (e->Kind == kHsKindFolder) {
            walk(*folder.Link_Get(e), path + u"\\", out);
        } else {
            out.push_back(path);
        }
    }
}
}  // namespace

std::vector<WStr> PackFiles(const std::string& file) {
    TPackFileQX pack;
    pack.Open(os::fromUtf8(file), os::Access::Read);
    std::vector<WStr> out;
    walk(*pack.Root, u"", out);
    return out;
}

void Fill(TBufQX& buf, const std::string& bytes) {
    buf.Clear();
    buf.StrAdd(bytes);
    buf.PointerSet(0);
}

std::string Bytes(const TBufQX& buf) {
    return std::string(reinterpret_cast<const char*>(buf.Data), buf.Len);
}

std::string Jpeg(unsigned seed, int width, int height) {
    return fixtures::jpeg(fixtures::photo(width, height, seed), 80);
}

std::string NewVersion(const GameFolder& game, const std::string& file, const WStr& name) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("PQuest"));
    std::filesystem::copy_file(game.quests() + "/" + file, dir.file("PQuest/q.pkg"));
    // The quest loads from a copy in its own temporary game folder, so the caller's package is
    // never changed.
    TQuest q{TGameFolder(dir.path())};
    q.LoadFromPack(u"q.pkg");
    q.Name = name;
    EXPECT_FALSE(q.SaveToPack());
    // The quest drops its package before the resaved file is read back.
    q.Package.reset();
    return TempDir::read(dir.file("PQuest/q.pkg"));
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorting makes the result independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

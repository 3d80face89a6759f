/*
 * Shared helpers for the command-line tool: writing tab-separated records to standard output,
 * converting between UTF-8 and wide text, resolving paths against the folder remembered at start,
 * reading whole files, and replacing files through a temporary one. BuildBeside is at the heart of
 * every write. It waits for any program holding the old file, lets the caller build the new
 * content under a temporary name, then publishes it under the final name. The game and quest
 * helpers find the game folder from a package path and throw Refusal for a quest folder that
 * cannot be used. They also turn quest load errors into text that is raised through RaiseQX.
 * RememberStartFolder must run before Absolute can resolve relative paths against the starting
 * folder.
 */
#include "Cli.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/Cause.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/GameGuard.h"
#include "quest/LangTable.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace cli {

namespace {

// Empty until RememberStartFolder runs; Absolute joins relative paths to it.
std::string startFolder;

std::string reason(int code) {
    return os::causeText(code);
}

// How long a command waits for another program that reads or writes the package it replaces.
constexpr int kPackageWaitMs = 5000;

}  // namespace

// Writes to stdout without flushing; empty input writes nothing.
void Out(std::string_view bytes) {
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void Out(const TBufQX& buf) {
    if (buf.Len > 0)
        Out(std::string_view(reinterpret_cast<const char*>(buf.Data), static_cast<size_t>(buf.Len)));
}

// The fields are joined by tabs and end with a newline, for example {"a", "b"} gives "a\tb\n". A
// tab or newline inside a field is written as it is.
void Record(std::initializer_list<std::string_view> fields) {
    std::string line;
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) line += '\t';
        first = false;
        line += f;
    }
    line += '\n';
    Out(line);
}

std::string Utf8(WView text) {
    return os::toUtf8(text);
}
WStr Wide(std::string_view utf8) {
    return os::fromUtf8(utf8);
}
std::string Decimal(int64_t n) {
    return std::to_string(n);
}

void RememberStartFolder() {
    startFolder = os::currentFolder();
}

// Example: "dir/" with start folder "/s" becomes "/s/dir/", which has no filename, so its parent
// "/s/dir" is returned. A root such as "/" is kept as it is.
std::string Absolute(const std::string& path) {
    fs::path p = os::fsPath(path);
    if (p.is_relative()) p = os::fsPath(startFolder) / p;
    p = p.lexically_normal();
    // "dir/" names dir; a trailing separator would give an empty last component.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return os::fromFsPath(p);
}

// The buffer is cleared first, so a failed open leaves it empty. The size must fit the buffer's
// int32 length, a short read raises, and the read position ends at 0.
void ReadWholeFile(const std::string& path, TBufQX& buf) {
    buf.Clear();
    os::File file;
    if (!file.open(path, os::Access::Read)) RaiseQX("cannot read " + path + ": " + reason(file.error()));
    const int64_t size = file.size();
    if (size < 0) RaiseQX("cannot read " + path + ": " + reason(file.error()));
    if (size > INT32_MAX) RaiseQX("cannot read " + path + ": larger than 2 GiB");
    buf.LenSet(static_cast<int32_t>(size));
    if (size > 0 && file.read(buf.Data, size) != size)
        RaiseQX("cannot read " + path + ": " + reason(file.error()));
    buf.PointerSet(0);
}

void WriteWholeFile(const std::string& path, const TBufQX& buf, const std::string& below) {
    // Goes through BuildBeside, so the target is replaced only by a file that was fully saved.
    BuildBeside(path, [&buf](const std::string& temp) { buf.SaveToFile(temp); }, below);
}

void BuildBeside(const std::string& target, const std::function<void(const std::string& path)>& build,
                 const std::string& below) {
    const auto fail = [&](const char* step, int code) { RaiseQX(std::string(step) + " FileName=" + target, code); };
    const std::string native = os::nativePath(target);
    // The file whose hold counts: where a link the user named leads, else the name itself.
    std::string name = below.empty() ? os::replacementTarget(native) : native;
    // With below given, the target must lie strictly beneath it. A relative path that is empty,
    // starts with "..", or names no file is refused with EINVAL. The folders in between are made
    // by MakeFoldersBelow, and name is rebuilt inside them.
    if (!below.empty()) {
        const fs::path relative = os::fsPath(native).lexically_relative(os::fsPath(os::nativePath(below)));
        std::vector<std::string> folders;
        for (const fs::path& part : relative.parent_path())
            folders.push_back(os::fromFsPath(part));
        if (relative.empty() || *relative.begin() == ".." || !relative.has_filename())
            fail("TFileQX.CreateNew.", EINVAL);
        name = os::fromFsPath(os::fsPath(MakeFoldersBelow(below, folders)) / relative.filename());
    }
    const os::Standing standing = os::standingAt(name);
    os::File old;
    // An existing file is opened while other programs release it, waiting up to kPackageWaitMs.
    // old stays open until this method returns, so the hold lasts through build and publish.
    if (standing == os::Standing::File && !old.openWaiting(name, os::Access::ReadWrite, kPackageWaitMs))
        fail("TFileQX.Open.", old.error());
    if (below.empty()) {
        // Without below, replacing falls to WriteFileReplacing, still under the hold on old.
        WriteFileReplacing(native, build);
        return;
    }
    if (standing == os::Standing::Folder) fail("TFileQX.CreateNew.", EISDIR);
    if (standing == os::Standing::Other) fail("TFileQX.CreateNew.", EINVAL);
    os::WorkFolder work;
    // The work folder is made in the target's own folder, so the temporary file sits beside the
    // name it will take.
    if (!work.create(os::fromFsPath(os::fsPath(name).parent_path()))) fail("TFileQX.CreateNew.", os::lastError());
    const std::string temp = os::fromFsPath(os::fsPath(work.path()) / os::fsPath(name).filename());
    // A replaced file keeps its permissions; a link replaced and a new name get a new file's
    // (nothing stands at temp yet).
    const unsigned mode = os::keptMode(standing == os::Standing::File ? name : temp);
    // build writes the temporary file; anything it throws passes through before anything is
    // published.
    build(temp);
    // A link goes as a name (on Windows a rename would not replace a link to a folder); the new
    // file then takes the name only while nothing else stands there.
    if (standing == os::Standing::Link && !os::removeLink(name)) fail("TFileQX.CreateNew.", os::lastError());
    bool renamed = false;
    // An existing file is replaced, while a new name is published only while nothing stands there;
    // either failure raises with the system error.
    if (standing == os::Standing::File ? !os::publishFile(temp, name, mode, renamed)
                                       : !os::publishNewFile(temp, name, mode))
        fail("TFileQX.CreateNew.", os::lastError());
}

// For each name below root, a link is removed and replaced by a real folder, a missing folder is
// created, and anything that is not a folder afterwards raises ENOTDIR. For example, root "out"
// with {"a", "b"} returns "out/a/b".
std::string MakeFoldersBelow(const std::string& root, const std::vector<std::string>& names) {
    MakeFolders(root);
    fs::path path = os::fsPath(os::nativePath(root));
    for (const std::string& name : names) {
        path /= os::fsPath(name);
        const std::string folder = os::fromFsPath(path);
        const auto fail = [&](int code) { RaiseQX("cannot create folder " + folder + ": " + reason(code)); };
        os::Standing standing = os::standingAt(folder);
        if (standing == os::Standing::Link) {
            if (!os::removeLink(folder)) fail(os::lastError());
            standing = os::Standing::None;
        }
        if (standing == os::Standing::None && !os::createFolder(folder)) fail(os::lastError());
        // Checked again: what a link planted meanwhile makes look like a folder is not one.
        if (os::standingAt(folder) != os::Standing::Folder) fail(ENOTDIR);
    }
    return os::fromFsPath(path);
}

void MakeFolders(const std::string& path) {
    std::error_code ec;
    fs::create_directories(os::fsPath(path), ec);
    // The folder check also refuses a path where something other than a folder stands, reported as
    // ENOTDIR when create_directories gave no error.
    if (ec || !os::folderExists(path))
        RaiseQX("cannot create folder " + path + ": " + (ec ? ec.message() : reason(ENOTDIR)));
}

bool GameFolderOf(const std::string& game, TGameFolder& folder) {
    folder = TGameFolder(game);
    // A quest folder that stands but cannot be used is refused, never worked around: the command
    // would read and write elsewhere.
    if (const std::string refusal = QuestFolderRefusal(folder); !refusal.empty()) throw Refusal{refusal};
    // A game without a quests folder gives false with no refusal; otherwise the folder is prepared
    // and true is returned.
    if (!os::folderExists(folder.Quests())) return false;
    if (const std::string refusal = PrepareQuestFolder(folder, false); !refusal.empty())
        throw Refusal{refusal};
    return true;
}

WStr GameOf(const Args& args, const std::string& package, TGameFolder& folder) {
    const fs::path pkg = os::fsPath(Absolute(package));
    // Without args.game, the game folder is the grandparent of the package, so "G/Quests/q.qm"
    // gives "G".
    const fs::path game = args.game.empty() ? pkg.parent_path().parent_path() : os::fsPath(Absolute(args.game));
    if (!GameFolderOf(os::fromFsPath(game), folder)) return Wide(os::fromFsPath(pkg));
    const std::string quests = folder.Quests();
    std::error_code ec;
    // A package directly in the game's quests folder is named by its file name alone. Otherwise,
    // or when equivalence cannot be checked, the absolute path is used.
    if (fs::equivalent(pkg.parent_path(), os::fsPath(quests), ec))
        return Wide(os::fromFsPath(pkg.filename()));
    return Wide(os::fromFsPath(pkg));
}

std::string LoadFailureText(QuestLoadError error, int code) {
    // A cause the system names comes after the step, in its words.
    const auto with = [code](std::string text) {
        const std::string cause = os::causeText(code);
        return cause.empty() ? text : text + ": " + cause;
    };
    switch (error) {
    case QuestLoadError::None:
        return "";
    case QuestLoadError::Package:
        if (code == os::kLockedError) return "locked by another program";
        if (code == ENOENT) return "no such file";
        return with("unreadable package");
    case QuestLoadError::Description:
        return with("no description");
    case QuestLoadError::TextCrc:
        return "text checksum";
    case QuestLoadError::DescriptionText:
        return with("unreadable description text");
    case QuestLoadError::IdName:
        return "missing Id or Name";
    case QuestLoadError::LogicEntry:
        return with("unreadable logic entry");
    case QuestLoadError::LogicCrc:
        return "logic checksum";
    case QuestLoadError::ItemImage:
        return with("missing or unreadable item picture entry");
    case QuestLoadError::Picture:
        return with("missing or unreadable picture entry");
    case QuestLoadError::ConnectionList:
        return with("unreadable connection list");
    case QuestLoadError::EntryTooLarge:
        // The byte limits are shown in MiB by shifting right by 20.
        return "an entry larger than " + Decimal(kQuestEntryLimit >> 20) + " MiB";
    case QuestLoadError::QuestTooLarge:
        return "entries larger than " + Decimal(kQuestTotalLimit >> 20) + " MiB in all";
    case QuestLoadError::TooManyPictures:
        return "more than " + Decimal(kQuestPictureLimit) + " pictures";
    case QuestLoadError::TooManyLinks:
        return "more than " + Decimal(kQuestLinkLineLimit) + " link lines";
    case QuestLoadError::Name:
        return "a name the connection list or the game cannot carry (code page " + os::codePageName() + ")";
    }
    // Reached only for a value outside the listed cases.
    return "load failed";
}

std::string LoadFailure(const TQuest& quest, const std::string& file) {
    // A set PackagePath means the load succeeded, so there is no failure text.
    if (!quest.PackagePath.empty()) return {};
    // A package error with no system code is explained as a missing file when nothing is there,
    // else by the package layer's own cause.
    if (quest.LoadError == QuestLoadError::Package && quest.LoadCode == 0 && !os::fileExists(file))
        return "no such file";
    // A damaged package: the damage the package layer found.
    if (quest.LoadError == QuestLoadError::Package && quest.LoadCode == 0 && !quest.LoadCause.empty())
        return LoadFailureText(quest.LoadError, 0) + ": " + quest.LoadCause;
    return LoadFailureText(quest.LoadError, quest.LoadCode);
}

void LoadQuest(TQuest& quest, const Args& args, const std::string& package) {
    const WStr path = GameOf(args, package, quest.Game);
    quest.LoadFromPack(path);
    // The message names the package as given by the user, while the missing-file check uses its
    // absolute path.
    if (quest.PackagePath.empty())
        RaiseQX("cannot load " + package + ": " + LoadFailure(quest, Absolute(package)));
}

WStr Lang(WView key) {
    // The static root lives for the whole program, and the table is loaded on the first call only.
    static TBlockParQX root(true);
    if (!LangTable) LangTable = LoadLangTable(root);
    return LangText(key);
}

}  // namespace cli

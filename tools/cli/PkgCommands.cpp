// pkg list, pkg cat, pkg extract, pkg create and text cat.
#include "Commands.h"

#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "pack/QX_HsFile.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace cli {

namespace {

// One live entry of a package: its names from the root down.
struct PackItem {
    std::vector<WStr> names;
    const THsEntryQX* entry;

    bool folder() const { return entry->Kind == kHsKindFolder; }
    WStr path() const {
        WStr p;
        for (const WStr& n : names)
            p += (p.empty() ? u"" : u"\\") + n;
        return p;
    }
};

// The live entries depth first in table order: a folder, then what it holds.
void walk(THsFolderQX& folder, std::vector<WStr>& names, const std::function<void(const PackItem&)>& visit) {
    for (uint32_t i = 0; i < folder.Count; ++i) {
        const THsEntryQX* e = folder.Entry_Get(static_cast<int32_t>(i));
        if (e->Free != 0) continue;
        names.push_back(e->Name_Get());
        visit(PackItem{names, e});
        if (THsFolderQX* sub = e->Kind == kHsKindFolder ? folder.Link_Get(e) : nullptr)
            walk(*sub, names, visit);
        names.pop_back();
    }
}

void walk(TPackFileQX& pack, const std::function<void(const PackItem&)>& visit) {
    std::vector<WStr> names;
    walk(*pack.Root, names, visit);
}

// The commands that only read take the package for reading: a write-protected package opens, and
// several readers may share it.
void openPackage(TPackFileQX& pack, const std::string& file) {
    pack.Open(Wide(Absolute(file)), os::Access::Read);
}

// Whether an entry name can be written below a folder as one file or folder of that name. Names
// that would leave the folder (absolute, a drive, "..") or hold a separator (which no package path
// can reach) are not; nor are "" and ".", which name the folder itself.
bool safeName(WView name) {
    if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/") != WView::npos)
        return false;
    const bool drive = name.size() >= 2 && name[1] == u':' &&
                       ((name[0] >= u'a' && name[0] <= u'z') || (name[0] >= u'A' && name[0] <= u'Z'));
    return !drive;
}

// Hands the file entry at path to sink a block at a time, so that an entry of any size needs the
// memory of a few blocks. The package raises "cannot read entry ..." and the damage at the first
// damaged block; what came before it has been handed on.
void streamEntry(TPackFileQX& pack, WView path,
                 const std::function<void(const uint8_t* bytes, int32_t count)>& sink) {
    const int32_t n = pack.File_Open(path);
    struct Close {
        TPackFileQX& pack;
        int32_t n;
        ~Close() { pack.File_Close(n); }
    } close{pack, n};
    std::vector<uint8_t> block(kHsBlockSize);
    for (int32_t left = pack.File_Size(n); left > 0;) {
        const int32_t count = std::min(left, kHsBlockSize);
        pack.File_Read(n, block.data(), count);
        sink(block.data(), count);
        left -= count;
    }
}

// The entry's names as path parts.
std::vector<std::string> diskNames(const std::vector<WStr>& names) {
    std::vector<std::string> parts;
    for (const WStr& n : names)
        parts.push_back(Utf8(n));
    return parts;
}

// The work folder of the destination folder being written into, kept while files go there.
struct ExtractWork {
    std::string folder;
    std::unique_ptr<os::WorkFolder> work;

    const std::string& in(const std::string& destination) {
        if (!work || folder != destination) {
            work.reset();
            auto fresh = std::make_unique<os::WorkFolder>();
            if (!fresh->create(destination))
                RaiseQX("cannot write in " + destination + ": " + os::errorText(os::lastError()));
            work = std::move(fresh);
            folder = destination;
        }
        return work->path();
    }
};

// Writes the entry at path as the file names below root. Nothing below root is followed: the
// folders on the way are checked (a link among them replaced by a folder) right before the file
// takes its name. A new name gets a work file from the destination folder's work folder, which
// takes the name only while nothing stands there (synced by the caller with the others, once);
// what stands at the name (a file, held as BuildBeside holds it, or a link, which is replaced and
// not followed) is replaced as every replaced file is, made durable before and after the rename.
// Neither a failure nor a kill leaves a half-written file under the entry's name.
void extractFile(TPackFileQX& pack, WView path, const std::string& root,
                 const std::vector<std::string>& names, ExtractWork& works) {
    const std::vector<std::string> folders(names.begin(), names.end() - 1);
    const std::string target = os::fromFsPath(os::fsPath(MakeFoldersBelow(root, folders)) / os::fsPath(names.back()));
    const auto fail = [&](int code) { RaiseQX("cannot write " + target + ": " + os::errorText(code)); };
    const auto write = [&](os::File& out) {
        streamEntry(pack, path, [&](const uint8_t* bytes, int32_t count) {
            if (out.write(bytes, count) != count) fail(out.error());
        });
    };
    if (os::standingAt(target) == os::Standing::None) {
        const std::string destination = os::fromFsPath(os::fsPath(target).parent_path());
        os::File out;
        const std::string temp = os::createWorkFile(works.in(destination), out);
        if (temp.empty()) fail(os::lastError());
        bool placed = false;
        try {
            write(out);
            // The folders again, right before the name is taken.
            MakeFoldersBelow(root, folders);
            placed = os::placeNewFile(temp, target);
            if (!placed && os::lastError() != EEXIST) fail(os::lastError());
        } catch (...) {
            out.close();
            os::deleteFile(temp);
            throw;
        }
        out.close();
        if (placed) return;
        os::deleteFile(temp);  // something took the name meanwhile: replaced below
    }
    BuildBeside(target, [&](const std::string& temp) {
        os::File out;
        if (!out.open(temp, os::Access::ReadWrite, os::Disposition::CreateNew)) fail(out.error());
        write(out);
    }, root);
}

// One file or folder below the folder given to pkg create.
struct TreeItem {
    std::string disk;
    std::vector<WStr> names;
    bool folder;
};

// The files and folders below folder, depth first in byte order of their names; the package
// being made is left out when it lies there.
void collect(const fs::path& folder, const fs::path& package, std::vector<WStr>& names,
             std::vector<TreeItem>& items) {
    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        children.push_back(it->path());
    if (ec) RaiseQX("cannot read folder " + os::fromFsPath(folder) + ": " + ec.message());
    std::sort(children.begin(), children.end());
    std::set<std::string> keys;  // names as the package compares them
    for (const fs::path& child : children) {
        if (fs::equivalent(child, package, ec)) continue;
        const WStr name = Wide(os::fromFsPath(child.filename()));
        std::string key = os::toCodePage(name);
        if (os::fromCodePage(key) != name || name.find(u'\\') != WStr::npos)
            RaiseQX("the name cannot be stored in a package (code page " + os::codePageName() +
                    "): " + os::fromFsPath(child));
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
        if (!keys.insert(key).second)
            RaiseQX("names differ only in letter case, which a package does not tell apart: " +
                    os::fromFsPath(child));
        const fs::file_status link = fs::symlink_status(child, ec);
        const fs::file_status target = fs::status(child, ec);
        names.push_back(name);
        if (fs::is_directory(link)) {
            items.push_back({os::fromFsPath(child), names, true});
            collect(child, package, names, items);
        } else if (fs::is_regular_file(target)) {
            items.push_back({os::fromFsPath(child), names, false});
        } else {
            RaiseQX("not a file or folder: " + os::fromFsPath(child));
        }
        names.pop_back();
    }
}

}  // namespace

int PkgList(const Args& args) {
    TPackFileQX pack;
    openPackage(pack, args.operands[0]);
    walk(pack, [](const PackItem& item) {
        const THsEntryQX& e = *item.entry;
        const char* kind = e.Kind == kHsKindFolder ? "dir" : e.Kind == kHsKindPacked ? "packed" : "file";
        Record({kind, item.folder() ? "-" : Decimal(e.Size), Utf8(item.path())});
    });
    return 0;
}

int PkgCat(const Args& args) {
    TPackFileQX pack;
    openPackage(pack, args.operands[0]);
    const WStr path = Wide(args.operands[1]);
    const THsEntryQX* e = pack.Root->Entry_FindPath(path);
    if (!e) RaiseQX("no entry " + args.operands[1] + " in " + args.operands[0]);
    if (e->Kind == kHsKindFolder) RaiseQX(args.operands[1] + " is a folder in " + args.operands[0]);
    streamEntry(pack, path, [](const uint8_t* bytes, int32_t count) {
        Out(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)));
    });
    return 0;
}

int PkgExtract(const Args& args) {
    TPackFileQX pack;
    openPackage(pack, args.operands[0]);
    const std::string folder = Absolute(args.operands[1]);
    std::vector<PackItem> items;
    walk(pack, [&](const PackItem& item) {
        if (!safeName(item.names.back()))
            RaiseQX("unsafe entry name: " + Utf8(item.path()) + "; nothing extracted");
        items.push_back(item);
    });
    // The disk is synced once, at the end, instead of for every file. A folder item comes before
    // what it holds, so each file's folder exists; each is checked again before a file goes in.
    MakeFolders(folder);
    ExtractWork works;
    for (const PackItem& item : items) {
        if (item.folder())
            MakeFoldersBelow(folder, diskNames(item.names));
        else
            extractFile(pack, item.path(), folder, diskNames(item.names), works);
    }
    works.work.reset();
    if (!os::syncFileSystem(folder))
        RaiseQX("cannot write " + folder + ": " + os::errorText(os::lastError()));
    return 0;
}

int PkgCreate(const Args& args) {
    const std::string package = Absolute(args.operands[0]);
    const std::string folder = Absolute(args.operands[1]);
    if (!os::folderExists(folder)) RaiseQX("not a folder: " + folder);
    // Everything is listed before the new package appears, which may lie inside the folder.
    std::vector<TreeItem> items;
    std::vector<WStr> names;
    collect(os::fsPath(folder), os::fsPath(package), names, items);
    BuildBeside(package, [&](const std::string& path) {
        TPackFileQX pack;
        pack.CreateNew(Wide(path));
        // The folder of each depth; a folder's object lives as long as the tree.
        std::vector<THsFolderQX*> open{pack.Root.get()};
        for (const TreeItem& item : items) {
            open.resize(item.names.size());
            THsFolderQX* parent = open.back();
            const WStr& name = item.names.back();
            if (item.folder) {
                parent->Folder_Add(name);
                open.push_back(parent->Link_Get(parent->Entry_Find(name)));
            } else {
                parent->File_Add(Wide(item.disk), name, kHsKindPacked);
            }
        }
        pack.SaveAndCompact();
    });
    return 0;
}

int TextCat(const Args& args) {
    TBufQX buf;
    ReadWholeFile(Absolute(args.operands[0]), buf);
    TBlockParQX tree(true);
    tree.LoadFromBuf(buf, true, IncludeQX::Forbid);
    TBufQX text;
    tree.SaveToBuf(text, !args.utf16);
    Out(text);
    return 0;
}

}  // namespace cli

// Compaction: the live entries written depth first into a new file that replaces the package.
#include "pack/HsWriter.h"

#include "platform/Path.h"
#include "platform/WorkFiles.h"

#include <vector>

using namespace hs;

namespace {

// The file a compaction writes the new package into: a new work file in work, a work folder made
// beside the file it will replace (so that it can take that file's place in one rename), created
// exclusively and held open in file. Its path, or "" when none can be made.
std::string createCompactionFile(const std::string& package, os::WorkFolder& work, os::File& file) {
    const size_t slash = package.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : package.substr(0, slash);
    if (!work.create(folder)) return {};
    return os::createWorkFile(work.path(), file);
}

// Copies count bytes at from of source to to of target.
bool copyData(os::File& source, int64_t from, os::File& target, int64_t to, int64_t count, uint8_t* piece) {
    if (!seekTo(source, from) || !seekTo(target, to)) return false;
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min<int64_t>(count - done, kHsBlockSize);
        if (source.read(piece, n) != n || !writeHere(target, to + done, piece, n)) return false;
        done += n;
    }
    return true;
}

}  // namespace

int64_t THsFolderQX::CompactTo(os::File& source, os::File& target, int64_t pos, Writer& w) const {
    // Works on a copy of the live records, so a compaction that fails leaves the tree as it was.
    std::vector<THsEntryQX> records;
    std::vector<uint32_t> from;  // the index of each copied record in Entries
    for (uint32_t i = 0; i < Count; ++i) {
        if (Entries[i].Free != 0) continue;
        records.push_back(Entries[i]);
        from.push_back(i);
    }
    const uint32_t count = static_cast<uint32_t>(records.size());
    const uint32_t tableSize = static_cast<uint32_t>(tableBytes(count));
    const int64_t tablePos = pos;
    pos += tableSize;
    for (uint32_t j = 0; j < count; ++j) {
        THsEntryQX& e = records[j];
        const Link& link = Links_[from[j]];
        if (e.Kind == kHsKindFolder) {
            const THsFolderQX* sub = link.Folder.get();
            if (!sub) raise(u"Неустранимая ошибка :" + wideOf(fieldView(e.NameUp)));
            uint32_t live = 0;
            for (const THsEntryQX& s : sub->Entries)
                live += s.Free == 0;
            e.PackSize = static_cast<uint32_t>(tableBytes(live));
            e.Offset = static_cast<uint32_t>(pos);
            pos = sub->CompactTo(source, target, pos, w);
            continue;
        }
        if (e.Offset == 0) {
            if (!w.pending) RaiseQX("Нельзя сжимать несобранный пакетный файл");
            // As Save would pack it; only a file added here has a disk file to read.
            if (!link.Source) raise(u"Ошибка упаковки файла :" + wideOf(pathBytes(e.Name_Bytes())));
            uint32_t stored = 0;
            const int64_t end = e.Kind == kHsKindPacked ? Data_Pack(target, *link.Source, pos, stored, w)
                                                        : Data_Store(target, *link.Source, pos, stored, w);
            e.PackSize = static_cast<uint32_t>(end - pos);
            e.Size = stored;
        } else if (!copyData(source, e.Offset, target, pos, e.PackSize, w.raw.get())) {
            raise(u"Ошибка упаковки файла :" + wideOf(pathBytes(e.Name_Bytes())),
                  source.error() ? source.error() : target.error());
        }
        e.Offset = static_cast<uint32_t>(pos);
        pos += e.PackSize;
    }
    for (THsEntryQX& e : records) {
        e.Link = 0;
        // What a package saved and opened again holds; the tree may differ where callers changed
        // Kind directly.
        if (w.pending) e.KindNext = e.Kind;
    }
    if (!writeTableAt(target, tablePos, tableSize, count, kHsRecordSize, records.data()))
        raise(u"Ошибка упаковки директории :" + wideOf(pathBytes({})), target.error());
    return pos;
}

bool TPackFileQX::SaveCompact() {
    return compactInto(false);
}

bool TPackFileQX::SaveAndCompact() {
    return compactInto(true);
}

bool TPackFileQX::compactInto(bool pending) {
    if (!Root) raise(u"Package not opened :" + FileName);
    // The file replaced is the package as found, in another letter case too, and where a link at
    // its name leads.
    std::string package = os::findCaseInsensitive(diskName(FileName));
    package = os::replacementTarget(package.empty() ? diskName(FileName) : package);
    // The work folder lives until the copy has taken the package's place (or failed to).
    os::WorkFolder work;
    os::File target;
    const std::string temp = createCompactionFile(package, work, target);
    if (temp.empty()) RaiseQX("cannot make the compacted copy of " + package, os::lastError());
    try {
        uint8_t header[4];
        SetDwordLE(header, 4);
        if (!writeAt(target, 0, header, 4)) RaiseQX("Ошибка упаковки директории :", target.error());
        THsFolderQX::Writer w;
        w.pending = pending;
        Root->CompactTo(Handle, target, 4, w);
    } catch (...) {
        target.close();
        os::deleteFile(temp);
        throw;
    }
    Close();
    // The copy stays held until it has taken the package's place, with the package's permissions.
    bool renamed = false;
    const bool replaced = os::publishFile(temp, package, os::keptMode(package), renamed);
    const int cause = replaced ? 0 : os::lastError();
    if (!renamed) os::deleteFile(temp);
    target.close();
    Open(FileName);
    if (!replaced)
        RaiseQX(renamed ? "replaced " + package +
                              " by its compacted copy, but the folder's new entry is not on disk"
                        : "cannot replace " + package + " by its compacted copy",
                cause);
    return true;
}

// Saving a package in place: new data and grown tables at the end, changed tables where they lie,
// the header last.
#include "pack/HsWriter.h"

#include <algorithm>
#include <cerrno>
#include <vector>

using namespace hs;

namespace hs {

// Packs a disk file as zlib blocks at pos; returns the end of the data and the size stored. A file
// of one block goes out in one write, its total word with it.
int64_t Data_Pack(os::File& handle, const WStr& source, int64_t pos, uint32_t& stored,
                  THsFolderQX::Writer& w) {
    os::File in;
    const WStr failed = u"Ошибка упаковки файла :" + source;
    if (!in.open(diskName(source), os::Access::Read)) raise(failed, in.error());
    const int64_t size = in.size();
    if (size < 0 || size + 4 >= kReach || pos + 4 >= kReach || !seekTo(handle, pos))
        raise(failed, size + 4 >= kReach || pos + 4 >= kReach ? EFBIG : handle.error());
    uint8_t* const out = w.packed.get();
    int64_t at = pos;
    int64_t remain = size;
    do {
        const int64_t piece = std::min<int64_t>(remain, kHsBlockSize);
        if (piece > 0 && in.read(w.raw.get(), piece) != piece)
            raise(u"Ошибка чтения данных для сжатия файла:" + source, in.error());
        const size_t length = libdeflate_zlib_compress(w.deflater(), w.raw.get(), static_cast<size_t>(piece),
                                                       out + 8, kHsPackBufSize);
        if (length == 0) raise(u"Ошибка сжатия файла:" + source);
        SetDwordLE(out + 4, static_cast<uint32_t>(length));
        // The first block carries the total word in front: final when the file has one block, else
        // written again at the end.
        const bool first = at == pos;
        SetDwordLE(out, static_cast<uint32_t>(8 + length));
        const uint8_t* from = first ? out : out + 4;
        const int64_t count = (first ? 8 : 4) + static_cast<int64_t>(length);
        if (!writeHere(handle, at, from, count))
            raise(u"Ошибка записи в пакетный файл файла:" + source, handle.error());
        at += count;
        remain -= piece;
    } while (remain > 0);
    if (size > kHsBlockSize) {
        if (!seekTo(handle, pos)) RaiseQX("Ошибка позиционирования в пакетном файле");
        uint8_t total[4];
        SetDwordLE(total, static_cast<uint32_t>(at - pos));
        if (!writeHere(handle, pos, total, 4))
            raise(u"Ошибка записи в пакетный файл файла:" + source, handle.error());
    }
    stored = static_cast<uint32_t>(size);
    return at;
}

// Stores a disk file plainly at pos: its length, then its bytes.
int64_t Data_Store(os::File& handle, const WStr& source, int64_t pos, uint32_t& stored,
                   THsFolderQX::Writer& w) {
    os::File in;
    const WStr failed = u"Ошибка упаковки файла :" + source;
    if (!in.open(diskName(source), os::Access::Read)) raise(failed, in.error());
    const int64_t size = in.size();
    if (size < 0 || pos + 4 + size > kReach || !seekTo(handle, pos))
        raise(failed, pos + 4 + size > kReach ? EFBIG : handle.error());
    uint8_t length[4];
    SetDwordLE(length, static_cast<uint32_t>(size));
    if (!writeHere(handle, pos, length, 4)) raise(failed, handle.error());
    uint8_t* const piece = w.raw.get();
    for (int64_t done = 0; done < size;) {
        const int64_t n = std::min<int64_t>(size - done, kHsBlockSize);
        if (in.read(piece, n) != n || !writeHere(handle, pos + 4 + done, piece, n))
            raise(failed, in.error() ? in.error() : handle.error());
        done += n;
    }
    stored = static_cast<uint32_t>(size);
    return pos + 4 + size;
}

bool writeTableAt(os::File& handle, int64_t pos, uint32_t tableSize, uint32_t count, uint32_t recordSize,
                  const THsEntryQX* records) {
    std::vector<uint8_t> image(static_cast<size_t>(tableBytes(count)));
    SetDwordLE(image.data(), tableSize);
    SetDwordLE(image.data() + 4, count);
    SetDwordLE(image.data() + 8, recordSize);
    for (uint32_t i = 0; i < count; ++i)
        encode(records[i], image.data() + kHeaderSize + size_t{kHsRecordSize} * i);
    return writeAt(handle, pos, image.data(), static_cast<int64_t>(image.size()));
}

}  // namespace hs

bool THsFolderQX::writeTable(os::File& handle, int64_t pos) const {
    return writeTableAt(handle, pos, TableSize, Count, RecordSize, Entries.data());
}

int64_t THsFolderQX::Assemble(os::File& handle, int64_t pos, Writer& w) {
    int64_t tablePos = 0;
    if (!Relocate) {
        if (Parent) {
            const int32_t i = Parent->linkIndex(this);
            if (i < 0) RaiseQX("Ошибка в файловой системе пакетного файла");
            tablePos = Parent->Entries[i].Offset;
        } else if (!Modified) {
            tablePos = -1;  // the root stays where the header points
        }
    }
    const bool write = Relocate || Modified || tablePos == 0;
    if (tablePos == 0) {
        tablePos = pos;
        pos += tableBytes(Count);
    }
    // The table is written once, after its entries have their final places: a save that fails on
    // the way leaves every table of the file pointing at data that is complete.
    for (uint32_t i = 0; i < Count; ++i) {
        THsEntryQX& e = Entries[i];
        if (e.Free != 0) continue;
        if (e.Kind == kHsKindFolder) {
            THsFolderQX* sub = Links_[i].Folder.get();
            if (!sub) RaiseQX("Неустранимая ошибка");
            const int64_t at = pos;
            pos = sub->Assemble(handle, pos, w);
            if (e.Offset == 0) e.Offset = static_cast<uint32_t>(at);
        } else if (e.Offset == 0) {
            // Only a file added here has a source; a pending entry read from a package has none,
            // and its name must not choose a disk file to read.
            if (!Links_[i].Source) raise(u"Ошибка упаковки файла :" + wideOf(pathBytes(e.Name_Bytes())));
            uint32_t stored = 0;
            const int64_t end = e.Kind == kHsKindPacked
                                    ? Data_Pack(handle, *Links_[i].Source, pos, stored, w)
                                    : Data_Store(handle, *Links_[i].Source, pos, stored, w);
            e.PackSize = static_cast<uint32_t>(end - pos);
            e.Offset = static_cast<uint32_t>(pos);
            e.Size = stored;
            Links_[i].Source.reset();
            pos = end;
        }
    }
    if (write && !writeTable(handle, tablePos))
        raise(u"Ошибка упаковки директории :" + wideOf(pathBytes({})), handle.error());
    Relocate = Modified = false;
    return pos;
}

bool TPackFileQX::Save() {
    if (!Root || !Handle.isOpen()) raise(u"Package not opened :" + FileName);
    int64_t end = Handle.size();
    if (end < 0) RaiseQX("Ошибка упаковки директории :", Handle.error());
    const bool moveRoot = Root->Relocate || Root->Modified;
    if (moveRoot && end == 0) end = 4;
    THsFolderQX::Writer w;
    Root->Assemble(Handle, end, w);
    // The header goes last, so the old tree stays reachable until the new one is complete.
    if (moveRoot) {
        uint8_t header[4];
        SetDwordLE(header, static_cast<uint32_t>(end));
        if (!writeAt(Handle, 0, header, 4)) RaiseQX("Ошибка упаковки директории :", Handle.error());
        RootOffset = static_cast<uint32_t>(end);
    }
    Close();
    Open(FileName);
    return true;
}

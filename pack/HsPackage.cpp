// TPackFileQX: creating, opening and closing a package, and where its bytes are read from.
#include "pack/HsFormat.h"

#include <algorithm>
#include <cstring>
#include <utility>

using namespace hs;

int64_t THsSourceQX::ReadSome(int64_t pos, void* buffer, int64_t count) const {
    if (pos < 0 || pos >= kReach || count < 0) return -1;
    if (HeldSize < 0) return File.seek(pos, 0) == pos ? File.read(buffer, count) : -1;
    const int64_t n = pos >= HeldSize ? 0 : std::min(count, HeldSize - pos);
    if (n > 0) std::memcpy(buffer, Held + pos, static_cast<size_t>(n));
    return n;
}

int64_t THsSourceQX::Size() const {
    return HeldSize >= 0 ? HeldSize : File.size();
}

namespace {

// The copy of the last package let go on this thread, for the next one held, when it is small
// enough to keep: a listing holds one package after the other.
struct SpareHeldBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
};
constexpr size_t kSpareHeldLimit = size_t{1} << 20;
thread_local SpareHeldBytes spareHeld;

}  // namespace

// ---- TPackFileQX

TPackFileQX::~TPackFileQX() {
    File_CloseAll();
    Close();
}

void TPackFileQX::SetFileName(WView fileName) {
    FileName = WStr(fileName);  // a copy first: fileName may view FileName itself
}

bool TPackFileQX::CreateNew(WView fileName) {
    if (Handle.isOpen() || Root) Close();
    SetFileName(fileName);
    if (!Handle.open(diskName(FileName), os::Access::ReadWrite, os::Disposition::CreateAlways))
        RaiseQX(WView(u"Error creating package file [READ|WRITE]:" + FileName), Handle.error());
    RootOffset = 4;
    Root = std::make_unique<THsFolderQX>();
    Root->Table_Init();
    return true;
}

bool TPackFileQX::Open(WView fileName, os::Access access) {
    return Open(fileName, access, 0);
}

bool TPackFileQX::Open(WView fileName, os::Access access, int64_t holdUpTo) {
    if (Handle.isOpen() || Root) Close();
    SetFileName(fileName);
    if (!Handle.open(diskName(FileName), access)) {
        const int code = Handle.error();
        RaiseQX(WView((access == os::Access::ReadWrite ? u"Error openning package file [READ|WRITE]:"
                                                       : u"Error openning package file [READ]:") +
                      FileName + u" GLE=" + wideOf(std::to_string(code))),
                code);
    }
    if (access != os::Access::ReadWrite && holdUpTo > 0) {
        // A file that grows between the size and the read is held as far as it was read.
        const int64_t size = Handle.size();
        if (size >= 0 && size <= holdUpTo) {
            const auto need = static_cast<size_t>(size);
            if (spareHeld.bytes && spareHeld.capacity >= need) {
                Held_ = std::move(spareHeld.bytes);
                HeldCapacity_ = std::exchange(spareHeld.capacity, 0);
            } else {
                Held_ = buffer(std::max<size_t>(need, 1));
                HeldCapacity_ = std::max<size_t>(need, 1);
            }
            const int64_t got = Handle.seek(0, 0) == 0 ? Handle.read(Held_.get(), size) : -1;
            if (got < 0) {
                const int code = Handle.error();
                Close();
                RaiseQX(WView(u"Error reading package file:" + FileName), code);
            }
            HeldSize_ = got;
        }
    }
    uint8_t header[4];
    const int64_t got = source().ReadSome(0, header, 4);
    if (got < 0) {
        const int code = Handle.error();
        Close();
        RaiseQX(WView(u"Error reading package file:" + FileName), code);
    }
    // A header shorter than 4 bytes leaves no room for a root table either.
    RootOffset = got == 4 ? GetDwordLE(header) : 0;
    Root = std::make_unique<THsFolderQX>();
    try {
        if (got != 4) RaiseQX("the header is cut short");
        Root->Table_Load(source(), RootOffset);
    } catch (const ErrorQX& e) {
        Root.reset();
        Close();
        RaiseQX("Error reading file system of the package file:" + diskName(FileName) + ": " + e.message(),
                e.code());
    }
    return true;
}

void TPackFileQX::DropHeldBytes() {
    HeldSize_ = -1;
    if (Held_ && HeldCapacity_ <= kSpareHeldLimit && HeldCapacity_ > spareHeld.capacity) {
        spareHeld.bytes = std::move(Held_);
        spareHeld.capacity = HeldCapacity_;
    }
    Held_.reset();
    HeldCapacity_ = 0;
}

bool TPackFileQX::Close() {
    if (!Handle.isOpen() && !Root) return false;
    File_CloseAll();
    Root.reset();
    DropHeldBytes();
    Handle.close();
    return true;
}

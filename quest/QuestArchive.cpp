/*
 * Extracts quest packages from archives through libarchive, or refuses archives in a build without
 * it. openReader sets up a reader with a fixed set of filters and formats. IsArchive uses it to
 * probe a file, and ReadArchive to walk the headers in order, giving each entry a kind. Only
 * regular ".pkg" entries within the per-entry and per-archive byte limits are copied by copyData
 * into a work file. A work folder in the quest folder is made for those files when the first one
 * is needed. Each work file is handed to onPackage and deleted afterwards. ArchiveEntryText is
 * shared by both builds and turns a refused entry's kind into language-table words.
 */
#include "quest/QuestArchive.h"

#include "base/QX_Mem.h"
#include "platform/Cause.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/LangTable.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#ifdef TOLVARIN_WITH_ARCHIVES
#include <archive.h>
#include <archive_entry.h>
#endif

namespace {

#ifdef TOLVARIN_WITH_ARCHIVES

// The last component of an archive name: either separator counts, as archives made on Windows
// use "\".
std::string lastComponent(const std::string& name) {
    // Both separators count: "pack\sub/q.pkg" gives "q.pkg", and a name ending in a separator
    // gives "".
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool isPackageName(const std::string& name) {
    return os::matchPattern(name, "*.pkg");
}

struct ArchiveDeleter {
    // Frees the reader on every way out of a scope, raises included.
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveDeleter>;

// A reader of the formats quests are shared in. Only filters libarchive decodes itself: none that
// would start an outside program; and no format that reads files named inside it (mtree).
ArchivePtr openReader(const std::string& path) {
    // archive_read_new gives null when no reader can be made.
    ArchivePtr a(archive_read_new());
    if (!a) RaiseQX("archive_read_new");
    archive* r = a.get();
    archive_read_support_filter_gzip(r);
    archive_read_support_filter_bzip2(r);
    archive_read_support_filter_xz(r);
    archive_read_support_filter_lzma(r);
    archive_read_support_filter_lzip(r);
    archive_read_support_filter_zstd(r);
    archive_read_support_filter_compress(r);
    archive_read_support_format_zip(r);
    archive_read_support_format_7zip(r);
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
    archive_read_support_format_tar(r);
    archive_read_support_format_cpio(r);
    archive_read_support_format_cab(r);
    archive_read_support_format_lha(r);
    archive_read_support_format_iso9660(r);
    // Reads in 64 KiB blocks; libarchive's message may be null, so "" is passed then.
    if (archive_read_open_filename(r, os::nativePath(path).c_str(), 64 * 1024) != ARCHIVE_OK)
        RaiseQX(LangTextOf(u"ArchiveInstall.NotArchive", {path, archive_error_string(r) ? archive_error_string(r) : ""}));
    return a;
}

std::string entryName(archive_entry* e) {
    // The UTF-8 form is preferred, then the raw bytes; with neither, the name is empty.
    if (const char* utf8 = archive_entry_pathname_utf8(e)) return utf8;
    if (const char* raw = archive_entry_pathname(e)) return raw;
    return {};
}

std::string errorOf(archive* a) {
    const char* s = archive_error_string(a);
    // Gives "?" when libarchive has no message.
    return s ? s : "?";
}

// Copies the current entry's data into file (at path), counting the bytes: Package, TooLarge when
// it passes limit, Damaged (with detail) when the data cannot be read. A failed write raises.
ArchiveEntryKind copyData(archive* a, os::File& file, const std::string& path, int64_t limit, int64_t& read,
                          std::string& detail) {
    // Keeps 64 KiB off the stack, and each thread has its own buffer, so concurrent reads do not
    // share it.
    static thread_local char buffer[64 * 1024];
    read = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        // Zero means the entry's data ended, so the whole entry is in the file.
        if (n == 0) return ArchiveEntryKind::Package;
        if (n < 0) {
            detail = errorOf(a);
            return ArchiveEntryKind::Damaged;
        }
        read += n;
        // The limit is checked before writing, so the chunk that passes it is never written: with
        // a limit of 100 and 64-byte chunks, 128 bytes read means TooLarge with 64 in the file.
        if (read > limit) return ArchiveEntryKind::TooLarge;
        // Our own work file failing is no fault of the archive: the read ends with the cause.
        if (file.write(buffer, n) != n) RaiseQX("TFileQX.Write. FileName=" + path, os::lastError());
    }
}

#endif

}  // namespace

#ifdef TOLVARIN_WITH_ARCHIVES

bool ArchivesSupported() {
    return true;
}

bool IsArchive(const std::string& path) {
    // A ".pkg" name is decided without opening the file.
    if (isPackageName(lastComponent(os::nativePath(path)))) return false;
    ArchivePtr a;
    try {
        a = openReader(path);
    } catch (const ErrorQX&) {
        return false;
    }
    archive_entry* e = nullptr;
    const int status = archive_read_next_header(a.get(), &e);
    // An archive without entries is one all the same (format known after the read); an encrypted
    // listing is one too, and the read says so.
    return status == ARCHIVE_OK || status == ARCHIVE_WARN || archive_format(a.get()) != 0;
}

TArchiveRead ReadArchive(const TGameFolder& game, const std::string& path,
                         const std::function<void(const TArchiveEntry&, const std::string&)>& onPackage) {
    TArchiveRead result;
    ArchivePtr a = openReader(path);
    os::WorkFolder work;
    bool workMade = false;
    int64_t total = 0;
    for (;;) {
        archive_entry* e = nullptr;
        const int status = archive_read_next_header(a.get(), &e);
        if (status == ARCHIVE_EOF) break;
        // ARCHIVE_OK and ARCHIVE_WARN go on; any worse status ends the walk.
        if (status < ARCHIVE_WARN) {
            // Nothing at all read: this is no archive of ours, or its first header is broken.
            if (result.Entries.empty() && archive_format(a.get()) == 0)
                RaiseQX(LangTextOf(u"ArchiveInstall.NotArchive", {path, errorOf(a.get())}));
            // An archive whose listing is encrypted (7z, rar) says so in plain words.
            result.Encrypted = archive_read_has_encrypted_entries(a.get()) > 0;
            result.Failure = result.Encrypted ? LangTextOf(u"ArchiveInstall.Encrypted") : errorOf(a.get());
            break;
        }
        // Ignored entries count toward the limit too, not only packages.
        if (result.Entries.size() >= static_cast<size_t>(kArchiveEntryLimit)) {
            result.TooManyEntries = true;
            break;
        }
        TArchiveEntry& entry = result.Entries.emplace_back();
        entry.Name = entryName(e);
        entry.FileName = lastComponent(entry.Name);
        const bool regular = archive_entry_filetype(e) == AE_IFREG && !archive_entry_hardlink(e) &&
                             !archive_entry_symlink(e);
        if (!regular) {
            entry.Kind = ArchiveEntryKind::NotFile;
            continue;
        }
        if (!isPackageName(entry.FileName)) {
            entry.Kind = ArchiveEntryKind::NotPackage;
            continue;
        }
        if (archive_entry_is_encrypted(e)) {
            entry.Kind = ArchiveEntryKind::Encrypted;
            continue;
        }
        // A declared size is trusted only when the header sets one; otherwise copyData's count
        // decides.
        if (archive_entry_size_is_set(e) && archive_entry_size(e) > kArchivePackageLimit) {
            entry.Kind = ArchiveEntryKind::TooLarge;
            continue;
        }
        // total counts every package byte read, including those of refused entries.
        if (total >= kArchiveReadLimit) {
            entry.Kind = ArchiveEntryKind::OverTotal;
            continue;
        }
        // Made only for the first package to read, so an archive without one leaves no work folder
        // behind.
        if (!workMade) {
            if (!work.create(game.Quests())) RaiseQX("TFileQX.CreateNew. FileName=" + game.Quests(), os::lastError());
            workMade = true;
        }
        std::string temp;
        {
            os::File file;
            temp = os::createWorkFile(work.path(), file);
            if (temp.empty()) RaiseQX("TFileQX.CreateNew. FileName=" + work.path(), os::lastError());
            int64_t read = 0;
            // The cap is whichever is smaller, the per-entry limit or what is left of the total:
            // with 10 MiB left, a 20 MiB entry stops just past 10 MiB.
            entry.Kind = copyData(a.get(), file, temp, std::min(kArchivePackageLimit, kArchiveReadLimit - total),
                                  read, entry.Detail);
            total += read;
            // The example above ends with total past kArchiveReadLimit and read below
            // kArchivePackageLimit, so the entry is reported as OverTotal, not as too large in
            // itself.
            if (entry.Kind == ArchiveEntryKind::TooLarge && total >= kArchiveReadLimit &&
                read <= kArchivePackageLimit)
                entry.Kind = ArchiveEntryKind::OverTotal;
            // Only a complete package is flushed; every other work file is removed anyway.
            if (entry.Kind == ArchiveEntryKind::Package && !file.flush())
                RaiseQX("TFileQX.Write. FileName=" + temp, os::lastError());
        }
        // Deletes the work file at the end of each iteration, also when onPackage raises, for
        // every kind of entry; temp is declared before it, so the reference stays valid.
        struct RemoveAtEnd {
            const std::string& path;
            ~RemoveAtEnd() { os::deleteFile(path); }
        } removeAtEnd{temp};
        if (entry.Kind == ArchiveEntryKind::Package) onPackage(entry, temp);
    }
    return result;
}

#else

bool ArchivesSupported() {
    return false;
}

bool IsArchive(const std::string&) {
    return false;
}

TArchiveRead ReadArchive(const TGameFolder&, const std::string& path,
                         const std::function<void(const TArchiveEntry&, const std::string&)>&) {
    // Always raises, so no result is ever returned here.
    RaiseQX(LangTextOf(u"ArchiveInstall.Unsupported", {path}));
}

#endif

std::string ArchiveEntryText(const TArchiveEntry& entry) {
    switch (entry.Kind) {
    case ArchiveEntryKind::Package:
        return {};
    case ArchiveEntryKind::NotPackage:
        return LangTextOf(u"ArchiveInstall.NotPackage");
    case ArchiveEntryKind::NotFile:
        return LangTextOf(u"ArchiveInstall.NotFile");
    case ArchiveEntryKind::TooLarge:
        // The limits are shown in MiB: 68 for one package (64 plus 4) and 1024 in all.
        return LangTextOf(u"ArchiveInstall.TooLarge", {std::to_string(kArchivePackageLimit >> 20)});
    case ArchiveEntryKind::OverTotal:
        return LangTextOf(u"ArchiveInstall.OverTotal", {std::to_string(kArchiveReadLimit >> 20)});
    case ArchiveEntryKind::Encrypted:
        return LangTextOf(u"ArchiveInstall.Encrypted");
    case ArchiveEntryKind::Damaged:
        return LangTextOf(u"ArchiveInstall.Damaged", {entry.Detail});
    }
    // Reached only for a value outside the enumerators.
    return {};
}

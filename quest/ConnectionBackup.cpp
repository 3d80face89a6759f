#include "quest/ConnectionBackup.h"

#include "base/CrcUnit.h"
#include "base/QX_Buf.h"
#include "base/QX_Mem.h"
#include "base/QX_Sys.h"
#include "params/QX_BlockPar.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WorkFiles.h"
#include "quest/Connection.h"
#include "quest/GameGuard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>

namespace {

const char* const kFiles[] = {"Tolvarin.txt", "Tolvarin.hst"};

// The connection file a name stands for ("Tolvarin.txt" in any letter case), or nullptr.
const char* connectionFileOf(const std::string& name) {
    for (const char* f : kFiles)
        if (os::equalsIgnoreAsciiCase(name, f)) return f;
    return nullptr;
}

std::string lastComponent(const std::string& path) {
    const std::string native = os::nativePath(path);
    const size_t slash = native.find_last_of('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

std::string readBytes(const std::string& path) {
    TBufQX buf;
    buf.LoadFromFile(path);
    return std::string(reinterpret_cast<const char*>(buf.Data), static_cast<size_t>(buf.Len));
}

// "20240131-235959" for a time in UTC, and back; -1 when the text is no such stamp. Fields out of
// their range carry over into the next larger one, as the C library's timegm does.
std::string stamp(int64_t t) {
    using namespace std::chrono;
    const sys_seconds time{seconds{t}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

int64_t parseStamp(const std::string& s) {
    int y, mo, d, h, mi, se;
    if (s.size() != 15 || std::sscanf(s.c_str(), "%4d%2d%2d-%2d%2d%2d", &y, &mo, &d, &h, &mi, &se) != 6)
        return -1;
    using namespace std::chrono;
    const int64_t months = int64_t{y} * 12 + (mo - 1);
    const int64_t wholeYears = months >= 0 ? months / 12 : -((11 - months) / 12);
    const auto month1 = static_cast<unsigned>(months - wholeYears * 12 + 1);
    const sys_days first = year{static_cast<int>(wholeYears)} / month{month1} / day{1};
    return int64_t{(first + days{d - 1}).time_since_epoch().count()} * 86400 + int64_t{h} * 3600 +
           int64_t{mi} * 60 + se;
}

bool allDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every copy in the folder, newest (highest sequence) first.
std::vector<TConnectionBackup> listIn(const std::string& folder) {
    std::vector<TConnectionBackup> list;
    if (folder.empty()) return list;
    for (const std::string& name : os::listFiles(folder, "*-*-*-Tolvarin.*")) {
        // "000012-20240131-235959-Tolvarin.txt"
        if (name.size() < 24 || name[6] != '-' || name[15] != '-' || name[22] != '-') continue;
        const std::string seq = name.substr(0, 6), file = name.substr(23);
        const int64_t time = parseStamp(name.substr(7, 15));
        if (!allDigits(seq) || time < 0 || !connectionFileOf(file) || file != connectionFileOf(file))
            continue;
        TConnectionBackup b;
        b.Path = folder + "/" + name;
        b.File = os::fromUtf8(file);
        b.Sequence = std::atoi(seq.c_str());
        b.Time = time;
        list.push_back(std::move(b));
    }
    std::sort(list.begin(), list.end(),
              [](const TConnectionBackup& a, const TConnectionBackup& b) { return a.Sequence > b.Sequence; });
    return list;
}

// The parameters of a parameter text as "name=value", in file order.
std::vector<WStr> parameters(const std::string& path) {
    TBlockParQX tree(false);
    tree.LoadFromFile(path, false, IncludeQX::Forbid);
    std::vector<WStr> out;
    for (int32_t i = 0; i < tree.Par_Count(); ++i)
        out.push_back(tree.Par_GetName(i) + u"=" + tree.Par_Get(i));
    return out;
}

// The elements of a that b lacks, counted with repeats.
std::vector<WStr> minus(const std::vector<WStr>& a, const std::vector<WStr>& b) {
    std::map<WStr, int> left;
    for (const WStr& s : b)
        ++left[s];
    std::vector<WStr> out;
    for (const WStr& s : a)
        if (left[s]-- <= 0) out.push_back(s);
    return out;
}

// Writes bytes as the file to, whole or not at all.
void writeBytes(const std::string& to, const TBufQX& bytes) {
    WriteFileReplacing(to, [&bytes](const std::string& temp) { bytes.SaveToFile(temp); });
}

}  // namespace

std::string ConnectionBackupFolder(const TGameFolder& gameFolder) {
    const std::string data = os::userDataFolder();
    if (data.empty()) return {};
    const std::string& game = gameFolder.Path();
    std::string name = lastComponent(game);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    if (name.empty() || name == "." || name == "..") name = "game";
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", Crc32(game.data(), static_cast<int32_t>(game.size())));
    return data + "/Tolvarin/backups/" + name + "-" + crc;
}

void BackupConnectionFile(const TGameFolder& game, const std::string& fileName, const TBufQX* replacement) {
    const char* file = connectionFileOf(lastComponent(fileName));
    const std::string source = os::findCaseInsensitive(fileName);
    if (!file || source.empty() || !os::fileExists(source)) return;
    const std::string folder = ConnectionBackupFolder(game);
    if (folder.empty()) return;  // no place for copies at all

    const std::vector<TConnectionBackup> existing = listIn(folder);
    TBufQX content;
    content.LoadFromFile(source);
    const std::string bytes(reinterpret_cast<const char*>(content.Data), static_cast<size_t>(content.Len));
    if (replacement && replacement->Len == content.Len &&
        std::equal(content.Data, content.Data + content.Len, replacement->Data))
        return;  // the rewrite changes nothing
    int32_t sequence = 0;
    for (const TConnectionBackup& b : existing) {
        sequence = std::max(sequence, b.Sequence);
    }
    for (const TConnectionBackup& b : existing) {
        if (os::toUtf8(b.File) != file) continue;
        if (readBytes(b.Path) == bytes) return;  // the newest copy holds it already
        break;
    }

    os::createPrivateFolders(folder);  // when it fails, so does the copy, which says where
    os::removeLeftovers(folder);       // the work files of a copy that was cut short
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%06d-", (sequence + 1) % 1000000);
    const std::string copy =
        folder + "/" + prefix + stamp(static_cast<int64_t>(std::time(nullptr))) + "-" + file;
    writeBytes(copy, content);

    // The copies of this file beyond the newest kConnectionBackupsKept go, but for the newest copy
    // of each of the last kConnectionBackupDays days (UTC), so that a day of many changes does not
    // push out every copy of the days before.
    const int64_t today = static_cast<int64_t>(std::time(nullptr)) / 86400;
    std::set<int64_t> days;  // the days whose newest copy was met (the list runs newest first)
    int kept = 0;
    for (const TConnectionBackup& b : listIn(folder)) {
        if (os::toUtf8(b.File) != file) continue;
        const int64_t day = b.Time / 86400;
        const bool newestOfItsDay = days.insert(day).second;
        if (++kept <= kConnectionBackupsKept || (newestOfItsDay && today - day < kConnectionBackupDays))
            continue;
        os::deleteFile(b.Path);
    }
}

std::vector<TConnectionBackup> ListConnectionBackups(const TGameFolder& game) {
    return listIn(ConnectionBackupFolder(game));
}

TConnectionDifference CompareWithCurrent(const TGameFolder& game, const TConnectionBackup& backup) {
    TConnectionDifference d;
    const std::string current = game.File(backup.File);
    if (!os::fileExists(current)) {
        d.CurrentExists = false;
        return d;
    }
    try {
        const std::string found = os::findCaseInsensitive(current);
        d.SameBytes = readBytes(backup.Path) == readBytes(found.empty() ? current : found);
        const std::vector<WStr> before = parameters(backup.Path), now = parameters(current);
        d.OnlyInBackup = minus(before, now);
        d.OnlyInCurrent = minus(now, before);
    } catch (const ErrorQX&) {
        d.Readable = false;
    } catch (const AbortQX&) {
        d.Readable = false;
    }
    return d;
}

void RestoreConnectionBackup(const TGameFolder& game, const TConnectionBackup& backup) {
    TGameFolderLock lock(game);            // from the copy of the file as it is to its replacement
    RequireWritableConnectionFiles(game);  // a file the user made read-only stays as it is
    const std::string current = game.File(backup.File);
    const std::string found = os::findCaseInsensitive(current);
    const std::string target = found.empty() ? current : found;
    TBufQX bytes;
    bytes.LoadFromFile(backup.Path);  // before keeping the file, which may retire the oldest copy
    BackupConnectionFile(game, target, &bytes);
    writeBytes(target, bytes);
}

namespace {

std::optional<std::string> stateOf(const std::string& path) {
    const std::string found = os::findCaseInsensitive(path);
    if (found.empty() || !os::fileExists(found)) return std::nullopt;
    return readBytes(found);
}

}  // namespace

TConnectionFilesState ReadConnectionFilesState(const TGameFolder& game) {
    return {stateOf(game.ConnectionList()), stateOf(game.ConnectionHistory())};
}

std::string RestoreConnectionFilesState(const TGameFolder& game, const TConnectionFilesState& before,
                                        const TConnectionFilesState& expected) {
    TGameFolderLock lock(game);  // from the comparison to the last write
    const TConnectionFilesState now = ReadConnectionFilesState(game);
    if (now.List != expected.List) return kFiles[0];
    if (now.History != expected.History) return kFiles[1];
    if (now == before) return {};
    RequireWritableConnectionFiles(game);
    // The list first: a connect taken back half-way then leaves what a disconnect leaves (the
    // history still holding the number), never a list naming a number the history lacks.
    const std::pair<const std::optional<std::string>*, std::string> files[] = {
        {&before.List, game.ConnectionList()}, {&before.History, game.ConnectionHistory()}};
    for (const auto& [bytes, path] : files) {
        const std::string found = os::findCaseInsensitive(path);
        const std::string target = found.empty() ? path : found;
        if (!*bytes) {
            if (found.empty()) continue;
            BackupConnectionFile(game, target);
            if (!os::deleteFile(target)) RaiseQX(game.Shown(target) + ": cannot be removed", os::lastError());
            continue;
        }
        TBufQX content;
        content.BufAdd((*bytes)->data(), static_cast<int32_t>((*bytes)->size()));
        BackupConnectionFile(game, target, &content);
        writeBytes(target, content);
    }
    return {};
}

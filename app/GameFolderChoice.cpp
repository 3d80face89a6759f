#include "app/GameFolderChoice.h"

#include "app/Dialogs.h"
#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "app/Startup.h"
#include "platform/FsPath.h"
#include "platform/Path.h"
#include "quest/GameSearch.h"

#include <QDir>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

const char16_t* const kGameFolderSetting = u"TolvarinGameDir";

namespace {

// Set while the program runs outside its game folder: where the usual places are, the
// folder the menu command chose for the next run of the windows, and the main window's geometry
// that the next run takes over.
struct ChangeState {
    std::string home;
    std::optional<std::string> next;
    QByteArray geometry;
};
std::optional<ChangeState> changeState;

// The folder as an absolute path against the current folder, without a trailing separator.
std::string absoluteFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::absolute(os::fsPath(folder), ec);
    if (ec) p = os::fsPath(folder);
    std::string s = os::fromFsPath(p.lexically_normal());
    // A root keeps its separator ("/", "C:/").
    while (s.size() > 1 && s.back() == '/' && !(s.size() == 3 && s[1] == ':'))
        s.pop_back();
    return s;
}

// The same folder, whatever path names it.
bool sameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(os::fsPath(a), os::fsPath(b), ec);
}

// A folder as the user reads it: with the system's own separators ("C:\Games\Zarvane").
std::string shownFolder(const std::string& folder) {
    return DiskName(QDir::toNativeSeparators(QString::fromStdString(folder)));
}

// A folder chosen or given that holds no game: named, with what to pick instead.
void refuseFolder(QWidget* owner, const std::string& folder) {
    CurrentDialogs().message(owner, QString::fromStdString(LangTextOf(u"Refusal.NoGame", {shownFolder(folder)})), QStringLiteral("Tolvarin"),
                             MsgIcon::Error, MsgButtons::Ok);
}

std::string rememberedFolder() {
    return os::toUtf8(RegReadString(u"", kGameFolderSetting, u""));
}

void remember(const std::string& folder) {
    RegWriteString(u"", kGameFolderSetting, os::fromUtf8(folder));
}

}  // namespace

QString GameFolderCommandText() {
    return QStringLiteral("Папка игры...");
}

std::string AskGameFolder(QWidget* owner, const std::string& home, const std::string& current) {
    // The folders found, with the current one first when the search did not find it; the current
    // one is marked and chosen at first.
    std::vector<std::string> found = FindInstalledGameFolders(home);
    if (!current.empty()) {
        const auto same = [&current](const std::string& folder) { return sameFolder(folder, current); };
        if (std::find_if(found.begin(), found.end(), same) == found.end())
            found.insert(found.begin(), current);
    }
    ChoiceRequest offer;
    offer.caption = QStringLiteral("Tolvarin");
    offer.text = QStringLiteral("Найдены папки игры Zarvane. Выберите папку, с которой работать:");
    for (const std::string& folder : found) {
        if (!current.empty() && sameFolder(folder, current)) {
            offer.selected = static_cast<int>(offer.items.size());
            offer.items << QString::fromStdString(LangTextOf(u"GameFolder.Current", {shownFolder(folder)}));
        } else {
            offer.items << QString::fromStdString(shownFolder(folder));
        }
    }
    offer.otherText = QStringLiteral("Другая папка...");
    const QString start = QDir::toNativeSeparators(QString::fromStdString(current.empty() ? home : current));

    for (;;) {
        std::string folder;
        if (!found.empty()) {
            const int pick = CurrentDialogs().chooseItem(owner, offer);
            if (pick >= 0 && pick < static_cast<int>(found.size())) {
                folder = found[static_cast<size_t>(pick)];
            } else if (pick != kChoiceOther) {
                return {};
            }
        }
        if (folder.empty()) {
            const QString chosen =
                CurrentDialogs().chooseFolder(owner, LangQ(u"FirstStart.Caption"), start);
            if (chosen.isEmpty()) {
                if (found.empty()) return {};
                continue;  // back to the offer
            }
            folder = absoluteFolder(DiskName(chosen));
        }
        if (HoldsGame(folder)) return folder;
        refuseFolder(owner, folder);
    }
}

std::string ChooseGameFolderAtStart(const GameFolderSources& sources) {
    changeState.reset();
    std::string folder;
    for (const std::string* given : {&sources.commandLine, &sources.environment}) {
        if (given->empty()) continue;
        folder = absoluteFolder(*given);
        if (!HoldsGame(folder)) {
            refuseFolder(nullptr, folder);
            return {};
        }
        break;
    }
    if (folder.empty()) {
        const std::string remembered = rememberedFolder();
        if (!remembered.empty() && HoldsGame(remembered)) folder = remembered;
    }
    if (folder.empty()) {
        folder = AskGameFolder(nullptr, sources.home, {});
        if (folder.empty()) {
            // Not a silent end: the program closes because no game folder was chosen.
            CurrentDialogs().message(nullptr, LangQ(u"FirstStart.Cancelled"), QStringLiteral("Tolvarin"),
                                     MsgIcon::Information, MsgButtons::Ok);
            return {};
        }
        remember(folder);
    }
    changeState = ChangeState{sources.home, std::nullopt, {}};
    return folder;
}

bool GameFolderChangeable() {
    return changeState.has_value();
}

bool ChangeGameFolder(QWidget* owner, const TGameFolder& game) {
    if (!changeState) return false;
    const std::string& current = game.Path();
    const std::string folder = AskGameFolder(owner, changeState->home, current);
    if (folder.empty()) return false;
    // A quest folder that cannot be used is refused before anything changes: the windows stay.
    if (const std::string refusal = QuestFolderRefusal(TGameFolder(folder)); !refusal.empty()) {
        CurrentDialogs().message(owner, QString::fromStdString(refusal), QStringLiteral("Tolvarin"),
                                 MsgIcon::Error, MsgButtons::Ok);
        return false;
    }
    remember(folder);
    if (folder == current) return false;
    changeState->next = folder;
    if (owner) changeState->geometry = owner->window()->saveGeometry();
    return true;
}

void ForgetGameFolderChange(const TGameFolder& current) {
    if (!changeState) return;
    remember(current.Path());
    changeState->next.reset();
    changeState->geometry.clear();
}

QByteArray TakeWindowGeometry() {
    if (!changeState) return {};
    return std::exchange(changeState->geometry, QByteArray());
}

bool TakeGameFolderChange(std::string& folder) {
    if (changeState && changeState->next) {
        folder = *changeState->next;
        changeState->next.reset();
        return true;
    }
    changeState.reset();
    return false;
}

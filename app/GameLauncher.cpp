/*
 * Finds, checks and later launches the command that starts the game. GameStartCommand tries
 * FindGameRunner with the command remembered for this game folder. When nothing is found, it asks
 * the user for a program file, retries with it, and stores it together with the folder it belongs
 * to. The checked command then waits in a file-level optional, set by SetPendingGameStart, until
 * StartPendingGame takes it, looks the program up on PATH and starts it detached.
 */
#include "app/GameLauncher.h"

#include "app/Dialogs.h"
#include "app/Global.h"
#include "app/LangText.h"
#include "app/QtText.h"
#include "platform/CodePage.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <utility>

const char16_t* const kGameCommandSetting = u"TolvarinGameCommand";
const char16_t* const kGameCommandFolderSetting = u"TolvarinGameCommandFolder";

namespace {

// At most one start waits, and setting a new one replaces it.
std::optional<GameRunCommand> pending;

void say(QWidget* owner, const QString& text) {
    CurrentDialogs().message(owner, text, QStringLiteral("Tolvarin"), MsgIcon::Error, MsgButtons::Ok);
}

std::string searchPath() {
    return qEnvironmentVariable("PATH").toStdString();
}

// The command the user gave for this game folder, as words.
std::vector<std::string> rememberedCommand(const TGameFolder& game) {
    // The remembered command belongs to the folder it was saved with, and any other folder gets no
    // user command.
    if (os::toUtf8(RegReadString(u"", kGameCommandFolderSetting, u"")) != game.Path()) return {};
    std::vector<std::string> words;
    // splitCommand breaks the stored string into words by its quoting, so the quoted path written
    // below comes back as one word even when it holds spaces.
    for (const QString& word : QProcess::splitCommand(Q(RegReadString(u"", kGameCommandSetting, u""))))
        words.push_back(word.toStdString());
    return words;
}

bool startDetached(const GameRunCommand& command, const std::string& programPath) {
    QProcess process;
    process.setProgram(QString::fromStdString(programPath));
    QStringList arguments;
    for (const std::string& a : command.arguments)
        arguments << QString::fromStdString(a);
    process.setArguments(arguments);
    process.setWorkingDirectory(QString::fromStdString(command.folder));
    // The game gets the whole system environment, with the command's own variables added or
    // overriding.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : command.environment)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process.setProcessEnvironment(env);
    // Detached, the game keeps running after this process exits. The result is true only if the
    // process started.
    return process.startDetached();
}

}  // namespace

std::optional<GameRunCommand> GameStartCommand(QWidget* owner, const TGameFolder& game) {
    GameRunnerSources sources;
    sources.home = QDir::homePath().toStdString();
    sources.userCommand = rememberedCommand(game);
    std::optional<GameRunCommand> command = FindGameRunner(game.Path(), sources);
    if (!command) {
        // Nothing known holds the game: the user names the program that starts it, once.
        CurrentDialogs().message(owner, QString::fromStdString(LangTextOf(u"GameStart.Ask", {game.Path()})),
                                 QStringLiteral("Tolvarin"), MsgIcon::Information, MsgButtons::Ok);
        FileDialogRequest request;
        request.initialFolder = QString::fromStdString(game.Path());
        const QStringList chosen = CurrentDialogs().chooseFiles(owner, request);
        if (chosen.isEmpty()) return std::nullopt;
        const QString program = QDir::toNativeSeparators(chosen.front());
        // The chosen path replaces any remembered command, as a single word.
        sources.userCommand = {program.toStdString()};
        command = FindGameRunner(game.Path(), sources);
        // When the runner search still finds nothing, returns without saving the choice.
        if (!command) return std::nullopt;
        // The quotes keep a path with spaces as one word when rememberedCommand splits it.
        RegWriteString(u"", kGameCommandSetting, W(QStringLiteral("\"%1\"").arg(program)));
        RegWriteString(u"", kGameCommandFolderSetting, os::fromUtf8(game.Path()));
    }
    if (const GameRunProblem problem = GameRunProblemOf(*command, searchPath()); !problem.key.empty()) {
        say(owner, QString::fromStdString(LangTextOf(problem.key, {problem.name})));
        // A program of the user's that cannot run is asked for again next time.
        if (command->kind == GameRunnerKind::User) RegWriteString(u"", kGameCommandSetting, u"");
        return std::nullopt;
    }
    return command;
}

void SetPendingGameStart(const GameRunCommand& command) {
    pending = command;
}

void DropPendingGameStart() {
    pending.reset();
}

bool GameStartPending() {
    return pending.has_value();
}

bool StartPendingGame() {
    if (!pending) return false;
    // The exchange empties pending before the attempt, so a failed start is never retried.
    const GameRunCommand command = *std::exchange(pending, std::nullopt);
    // An empty path means the program was not found on PATH. That case and a failed start both
    // report GameStart.Failed.
    const std::string program = FindProgram(command.program, searchPath());
    if (!program.empty() && startDetached(command, program)) return true;
    say(nullptr, QString::fromStdString(LangTextOf(u"GameStart.Failed", {command.program})));
    return false;
}

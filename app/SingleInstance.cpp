/*
 * Keeps one program per user and game folder through a local socket named from both. A later
 * start's RaiseRunningCopy sends "raise" and waits for "done". The running copy's TInstanceServer
 * reads that line, calls onRaise and answers. Both sides derive the name through
 * InstanceSocketName from the same folder.
 */
#include "app/SingleInstance.h"

#include "platform/FsPath.h"
#include "platform/RunGuard.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QWidget>
#include <filesystem>

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kDone[] = "done\n";

// When the path cannot be resolved, the folder is used as given, so two spellings of one folder
// may then name different sockets.
QString canonicalFolder(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(os::fsPath(folder), ec);
    return QString::fromStdString(ec ? folder : os::fromFsPath(p));
}

QString userName() {
    for (const char* name : {"USER", "USERNAME", "LOGNAME"})
        if (const QString user = qEnvironmentVariable(name); !user.isEmpty()) return user;
    return QStringLiteral("user");
}

}  // namespace

QString InstanceSocketName(const std::string& gameFolder) {
    // The NUL separator keeps user and folder apart in the hashed key. The first 24 hex digits of
    // the SHA-256 follow "tolvarin-".
    const QByteArray key = (userName() + QChar(0) + canonicalFolder(gameFolder)).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("tolvarin-") + QString::fromLatin1(hash);
#ifdef _WIN32
    // A named pipe: the machine has one set of names, and the user's name is in the hash.
    return name;
#else
    // Beside the run guard's lock file, in a folder of the user's own, when there is one (and the
    // path fits a socket address); else Qt's place for the name.
    const QString folder = QString::fromStdString(os::RunGuard::lockFolder());
    // The limit of 100 characters keeps the full path, with its slash, within a Unix socket
    // address. Past it, the bare name goes to Qt's default place.
    if (!folder.isEmpty() && folder.size() + name.size() < 100) return folder + QLatin1Char('/') + name;
    return name;
#endif
}

bool RaiseRunningCopy(const std::string& gameFolder, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(InstanceSocketName(gameFolder));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The reply may arrive in pieces. Each wait returns false on timeout, which ends the request
    // as unanswered.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    return socket.readLine() == kDone;
}

void RaiseProgramWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !qobject_cast<QMainWindow*>(w)) continue;
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->raise();
        w->activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

TInstanceServer::TInstanceServer(const std::string& gameFolder, std::function<void()> onRaise)
    : server_(std::make_unique<QLocalServer>()) {
    const QString name = InstanceSocketName(gameFolder);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // The run guard is ours: a socket that is still there was left by a killed run.
    if (!server_->listen(name) && server_->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, onRaise] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, onRaise] {
                // A partial line waits for the next readyRead. Any line other than "raise" closes
                // the connection without an answer.
                if (!socket->canReadLine()) return;
                if (socket->readLine() != kRaise) {
                    socket->disconnectFromServer();
                    return;
                }
                if (onRaise) onRaise();
                socket->write(kDone);
                socket->flush();
            });
        }
    });
}

TInstanceServer::~TInstanceServer() = default;

bool TInstanceServer::listening() const {
    return server_->isListening();
}

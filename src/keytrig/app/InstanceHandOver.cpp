/*
 * Lets a later start pass its file to the program already running, over a local socket. The later
 * start connects, sends one line and waits for a one-line answer. On the running side,
 * InstanceServer gives each connection its own HandOverConnection, which gathers bytes until
 * ReadHandOver accepts or refuses them, answers, and for an accepted message emits the server's
 * OpenRequested. Listen must succeed before any of this can happen.
 */
#include "keytrig/app/InstanceHandOver.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <string_view>

#include "keytrig/app/HandOverMessage.h"
#include "keytrig/app/NativePath.h"

namespace keytrig::app {

namespace {
constexpr int kConnectTimeoutMs = 1000;
// Longer than kMessageTimeoutMs, so that a refusal for lateness can still reach the waiting start.
constexpr int kAnswerTimeoutMs = 5000;
constexpr int kMessageTimeoutMs = 2000;  // for the whole message, however it is sent
constexpr char kTaken[] = "1\n";
constexpr char kRefused[] = "0\n";

// One later start's connection: reads its message within the time bound, answers once
// and goes.
class HandOverConnection : public QObject {
  public:
    HandOverConnection(QLocalSocket* socket, InstanceServer& server)
        : QObject(&server), socket_(socket), server_(server) {
        // The socket now belongs to this object and is deleted with it.
        socket_->setParent(this);
        connect(socket_, &QLocalSocket::readyRead, this, &HandOverConnection::Read);
        connect(socket_, &QLocalSocket::disconnected, this, &QObject::deleteLater);
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this,
                [this] { Refuse("no complete message in time"); });
        deadline_.start(kMessageTimeoutMs);
        // Bytes may have arrived before readyRead was connected, and no signal would announce
        // those again.
        Read();
    }

  private:
    void Read() {
        // The read size stays above zero while a message is incomplete: 4097 bytes without a
        // newline are already refused, so at most 4096 are held and at least 2 more are asked for.
        while (!answered_ && socket_->bytesAvailable() > 0) {
            // At most one byte more than a message and its newline.
            buffer_ += socket_->read(kMaxHandOverBytes + 2 - buffer_.size());
            const HandOverRead read =
                ReadHandOver(std::string_view(buffer_.constData(), buffer_.size()),
                             socket_->bytesAvailable() > 0);
            if (read.state == HandOverRead::State::Refused) {
                Refuse(read.reason);
            } else if (read.state == HandOverRead::State::Taken) {
                // Answering first means the reply says only that the request was accepted, not
                // that the file could be opened.
                Answer(kTaken);
                const QByteArray bytes = QByteArray::fromStdString(read.path);
                emit server_.OpenRequested(
                    bytes.isEmpty() ? QString() : QDir::cleanPath(PathFromNativeBytes(bytes)));
            }
        }
    }

    void Refuse(const char* reason) {
        std::fprintf(stderr, "Keytrig: ignored a request from another start: %s\n", reason);
        Answer(kRefused);
    }

    void Answer(const char* answer) {
        // Ends the loop in Read, and with the timer stopped no second answer follows.
        answered_ = true;
        deadline_.stop();
        socket_->write(answer);
        socket_->disconnectFromServer();
        // Gone by now unless the other end holds the connection open.
        QTimer::singleShot(kMessageTimeoutMs, this, &QObject::deleteLater);
    }

    QLocalSocket* socket_;
    InstanceServer& server_;
    QTimer deadline_;
    QByteArray buffer_;
    bool answered_ = false;
};
}  // namespace

QString DefaultInstanceSocketName() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        return {};
    }
    return folder + QStringLiteral("/keytrig-instance");
}

HandOverResult HandOverToRunningInstance(const QString& socketName, const QString& absolutePath) {
    QLocalSocket socket;
    socket.connectToServer(socketName);
    if (!socket.waitForConnected(kConnectTimeoutMs)) {
        return HandOverResult::NoInstance;
    }
    // Measured in encoded bytes, not characters, because the receiver's limit counts bytes too.
    const QByteArray message = NativeBytesOfPath(absolutePath);
    if (message.size() > kMaxHandOverBytes) {
        return HandOverResult::Refused;
    }
    socket.write(message + '\n');
    socket.waitForBytesWritten(kConnectTimeoutMs);
    QByteArray answer;
    // Gathers the answer piece by piece, as it may arrive split; a timeout or a closed connection
    // ends the wait, and an answer that matches neither reply becomes NoAnswer.
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerTimeoutMs)) {
        answer += socket.read(16);
    }
    if (answer.startsWith(kTaken)) {
        return HandOverResult::HandedOver;
    }
    return answer.startsWith(kRefused) ? HandOverResult::Refused : HandOverResult::NoAnswer;
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    // Restricts the socket to the same user; it has to be set before listening to take effect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& socketName) {
    // Qt puts its socket in place by a rename, over whatever has the name: look first.
    // Only a socket that no instance answers on is left over; anything else is not ours.
    const QString path =
        QDir::isAbsolutePath(socketName) ? socketName : QDir::tempPath() + '/' + socketName;
    struct stat existing;
    // Otherwise the reason of an earlier failed attempt would hide the server's own error in
    // ErrorString.
    error_.clear();
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a
    // socket.
    if (lstat(NativeBytesOfPath(path).constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error_ = QStringLiteral("something other than a socket is there; it is left as it is");
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kConnectTimeoutMs)) {
            error_ = QStringLiteral("another instance answers there");
            return false;
        }
        QLocalServer::removeServer(path);
    }
    return server_->listen(socketName);
}

QString InstanceServer::ErrorString() const {
    return error_.isEmpty() ? server_->errorString() : error_;
}

void InstanceServer::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // No pointer is kept: the connection deletes itself when done, and as a child of this
        // server it goes with it at the latest.
        new HandOverConnection(socket, *this);
    }
}

}  // namespace keytrig::app

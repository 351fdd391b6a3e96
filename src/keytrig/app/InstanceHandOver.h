#pragma once

#include <QObject>
#include <QString>

#include "keytrig/app/HandOverMessage.h"

class QLocalServer;

namespace keytrig::app {

// A second start of the program hands its file to the one already running, over a local
// socket that only the same user can reach. The message is the file's absolute name, or
// nothing to only bring the window to the front, then a newline; the running program
// answers with one line, "1" taken or "0" refused.

// The socket in the user's runtime folder, or empty where the user has none (then every
// start runs on its own).
QString DefaultInstanceSocketName();

enum class HandOverResult {
    NoInstance,  // nothing listens: run as the first instance
    HandedOver,
    Refused,   // the running program did not take the file name
    NoAnswer,  // something listens but did not answer in time
};

// Sends `absolutePath` (or empty) to the instance listening on socketName.
HandOverResult HandOverToRunningInstance(const QString& socketName, const QString& absolutePath);

// The running instance's end. Whatever arrives is untrusted: one message of at most
// kMaxHandOverBytes bytes and a newline within a time bound, no NUL, an absolute file
// name; anything else is dropped with a line on standard error.
class InstanceServer : public QObject {
    Q_OBJECT

  public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on socketName, replacing a socket file that nothing answers on any more.
    // Anything else there (a live instance, a file that is no socket) is left alone, and
    // the server does not listen.
    bool Listen(const QString& socketName);
    QString ErrorString() const;

  signals:
    // A later start asks for the window, and for this file when it is not empty.
    void OpenRequested(const QString& path);

  private:
    void OnNewConnection();

    QLocalServer* server_;
    QString error_;  // why Listen refused, when not the server's own error
};

}  // namespace keytrig::app

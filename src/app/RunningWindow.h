#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The window that runs on a settings file, as a second start of the program on the same
// settings reaches it: a local socket whose name is worked out from the file and the user.
namespace RunningWindow {

// The socket's name: a hash of the settings file's canonical path (every name of the file
// meets one socket, as it meets one lock) and the user's id, so that one user's start never
// calls on another user's window. Never the path itself: QLocalServer takes a name with a
// slash for the socket file's own path.
QString serverName(const QString &settingsFile);

enum class Answer {
    Came,      // the window came to the front
    Absent,    // nobody listens, or the listener hung up without answering
    Unanswered // a listener took the call but gave no answer in time, or not the one asked for
};

// Asks the window running on settingsFile to come to the front, and waits for its answer up
// to answerWaitMs; events run meanwhile.
Answer askToCome(const QString &settingsFile, int answerWaitMs);

// The running window's side: takes the calls and answers each once comeToFrontRequested's
// handlers have run.
class Server : public QObject
{
    Q_OBJECT
public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    // Listens for settingsFile. Only for the holder of its lock: a socket file of the same name
    // can then only be left by a window that died, and is taken over. False when the socket
    // cannot be made (the window runs all the same; a second start is then told it is in use).
    bool listen(const QString &settingsFile);
    // Stops taking calls; calls in progress are hung up on.
    void close();
    bool isListening() const;

signals:
    void comeToFrontRequested();

private:
    void take();
    void readCall(QLocalSocket *socket);

    QLocalServer *m_server;
};

} // namespace RunningWindow

/*
 * Finds the window already running on a settings file and brings it to the front, over a local
 * socket that only the current user can reach. serverName works out the socket name from the file
 * and the user, and both sides must use it. askToCome is the calling side: it connects, writes one
 * call line, then runs a local event loop until an answer, a hangup or its timer decides the
 * outcome. Server is the running window's side: it accepts connections and checks each first line
 * against the call. After comeToFrontRequested's handlers have run, it writes the answer and hangs
 * up.
 */
#include "app/RunningWindow.h"

#include "settings/SettingsLock.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <optional>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace RunningWindow {

namespace {

// Call and answer are each one newline-ended line; both sides wait for canReadLine, so the newline
// is what completes a message.
const QByteArray kCall = QByteArrayLiteral("wendmoor-mmu: come to the front\n");
const QByteArray kAnswer = QByteArrayLiteral("in front\n");

// Empty on Windows when USERNAME is unset.
QByteArray userId()
{
#ifdef Q_OS_UNIX
    return QByteArray::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME").toUtf8();
#endif
}

} // namespace

QString serverName(const QString &settingsFile)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(SettingsLock::canonicalPath(settingsFile).toUtf8());
    // A NUL between path and user id keeps different path/id splits of the same bytes from hashing
    // alike.
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(userId());
    // 32 hex digits, the first 16 bytes of the digest.
    return QStringLiteral("wendmoor-mmu-") + QString::fromLatin1(hash.result().toHex().left(32));
}

Answer askToCome(const QString &settingsFile, int answerWaitMs)
{
    QLocalSocket socket;
    QEventLoop loop;
    QTimer timer;
    std::optional<Answer> answer;
    // The first decided outcome wins and later signals are ignored. A full line decides by itself.
    // Without one, a readyRead's Came means a partial answer and keeps waiting, while Absent or
    // Unanswered end the wait.
    const auto settle = [&](Answer otherwise) {
        if (answer)
            return;
        if (socket.canReadLine())
            answer = socket.readLine(kAnswer.size() + 1) == kAnswer ? Answer::Came : Answer::Unanswered;
        else if (otherwise == Answer::Came)
            return; // more of the answer to come
        else
            answer = otherwise;
        loop.quit();
    };
    QObject::connect(&socket, &QLocalSocket::connected, [&] { socket.write(kCall); });
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] {
        // More bytes than the answer holds and still no newline cannot become the answer, so give
        // up at once rather than wait for the timer.
        if (!socket.canReadLine() && socket.bytesAvailable() > kAnswer.size())
            settle(Answer::Unanswered); // not our window
        else
            settle(Answer::Came);
    });
    // Nobody listens, or the listener hung up: a window just starting or quitting.
    QObject::connect(&socket, &QLocalSocket::disconnected, [&] { settle(Answer::Absent); });
    // Also covers a server that is not found or refuses the connection.
    QObject::connect(&socket, &QLocalSocket::errorOccurred, [&] { settle(Answer::Absent); });
    timer.setSingleShot(true);
    // Bounds the whole wait; it decides Unanswered only if nothing else has.
    QObject::connect(&timer, &QTimer::timeout, [&] { settle(Answer::Unanswered); });
    timer.start(answerWaitMs);
    // A socket that is not there is told at once, before any event loop runs.
    socket.connectToServer(serverName(settingsFile));
    // When connectToServer already settled, quit ran before exec and has no effect. Since settle
    // ignores every later signal, exec would then never return.
    if (!answer)
        loop.exec();
    // abort can emit disconnected or errorOccurred, so the handlers are cut first and reach none
    // of these locals.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    socket.abort();
    // exec returns only after settle has set answer.
    return *answer;
}

Server::Server(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // The socket is accessible to the current user only.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &Server::take);
}

Server::~Server()
{
    close();
}

bool Server::listen(const QString &settingsFile)
{
    const QString name = serverName(settingsFile);
    // Clears a socket file left by a window that died; listen would otherwise fail on the name.
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void Server::close()
{
    m_server->close();
    // Accepted connections are children of m_server, so this also hangs up on calls still being
    // read.
    for (QLocalSocket *socket : m_server->findChildren<QLocalSocket *>())
        socket->abort();
}

bool Server::isListening() const
{
    return m_server->isListening();
}

void Server::take()
{
    // Drains every pending connection, not just one per signal.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCall(socket); });
        // Bytes may already have arrived before the readyRead connection was made.
        readCall(socket);
    }
}

void Server::readCall(QLocalSocket *socket)
{
    // Waits for a whole line; more buffered bytes than the call without a newline can never be the
    // call.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kCall.size())
            socket->abort(); // not our call
        return;
    }
    if (socket->readLine(kCall.size() + 1) != kCall) {
        socket->abort();
        return;
    }
    // A handler of comeToFrontRequested may run events or close the server, which aborts the
    // socket and can delete it.
    QPointer<QLocalSocket> guard(socket);
    emit comeToFrontRequested();
    if (!guard)
        return;
    socket->write(kAnswer);
    // Closes after pending bytes are written; the disconnected signal then deletes the socket.
    socket->disconnectFromServer(); // once the answer is written
}

} // namespace RunningWindow

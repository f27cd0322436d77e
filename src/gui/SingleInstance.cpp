#include "SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include "InstanceScope.h"
#include "RunningCopy.h"

namespace {
constexpr int ConnectMilliseconds = 500;
// How long a second copy waits for a first one that is still starting to listen.
constexpr int StartingCopyMilliseconds = 10000;
const QByteArray ShowCommand = "show\n";
const QByteArray QuitCommand = "quit\n";
// The answer to "quit": the process that is ending, so that the asker can wait for it to be gone.
const QByteArray EndingAnswer = "ending ";

// Connects to the first of ANames that answers, trying again while the lock named ALock is held
// (its copy is starting) until ADeadline.
bool Reach(QLocalSocket& ASocket, const QStringList& ANames, const QString& ALock,
           const QDeadlineTimer& ADeadline) {
    const auto reached = [&ASocket](const QString& AName) {
        ASocket.connectToServer(AName);
        return ASocket.waitForConnected(ConnectMilliseconds);
    };
    for (;;) {
        if (std::any_of(ANames.cbegin(), ANames.cend(), reached)) return true;
        if (ADeadline.hasExpired() || !TRunningCopy::HeldElsewhere(ALock.toStdString()))
            return false;
        QThread::msleep(50);
    }
}
}  // namespace

// One channel per user: on Linux the socket lies in the user's own runtime folder (readable by
// nobody else), so that another user's copy, or another user's socket, is never taken for this
// user's; on Windows the pipe's name carries the user's and the session's.
TSingleInstance::TSingleInstance(const QString& AIniPath, QObject* AParent) : QObject(AParent) {
    const QString path = QDir::cleanPath(QDir(AIniPath).absolutePath());
    const auto nameOf = [](const QString& AKey) {
        return QStringLiteral("kestaro-zelvan-") +
               QString::fromLatin1(
                   QCryptographicHash::hash(AKey.toUtf8(), QCryptographicHash::Sha1).toHex());
    };
    const QString key = QString::fromStdString(TInstanceScope::Key(path.toStdString()));
#ifdef Q_OS_WIN
    FName = nameOf(key);
    FOldNames = {nameOf(path.toLower()) + u'-' + qEnvironmentVariable("USERNAME"), nameOf(path)};
#else
    FName = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + nameOf(key);
    FOldNames = {nameOf(path)};
#endif
}

TSingleInstance::~TSingleInstance() = default;

// On Linux a file beside the socket; on Windows a mutex of the pipe's name.
QString TSingleInstance::LockName() const {
#ifdef Q_OS_WIN
    return FName;
#else
    return FName + QStringLiteral(".lock");
#endif
}

// The lock comes first: from then on this copy is found, also before it listens. Where no lock
// can be had at all (no runtime folder), the channel alone decides, as it did before.
void TSingleInstance::TakeLock() {
    if (!FLock) FLock = std::make_unique<TRunningCopy>(LockName().toStdString());
}

bool TSingleInstance::Claim() {
    TakeLock();
    const bool another = !FLock->Held() && TRunningCopy::HeldElsewhere(LockName().toStdString());
    QLocalSocket other;
    const QDeadlineTimer deadline(another ? StartingCopyMilliseconds : 0);
    if (Reach(other, {FName}, another ? LockName() : QString(), deadline)) {
        other.write(ShowCommand);
        other.waitForBytesWritten(ConnectMilliseconds);
        return false;
    }
    if (another) return false;  // it never came to listen: it runs, or ends, without this one
    Listen();
    return true;
}

void TSingleInstance::Listen() {
    // Nobody answered: whatever socket file is left belongs to a copy that has ended.
    QLocalServer::removeServer(FName);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FName)) return;  // run anyway rather than not at all
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                const QByteArray said = socket->readAll();
                if (said.contains(ShowCommand.trimmed())) emit ShowRequested();
                if (!said.contains(QuitCommand.trimmed())) return;
                socket->write(EndingAnswer + QByteArray::number(TRunningCopy::ThisProcess()) +
                              '\n');
                socket->flush();
                FQuitAsked = true;
                emit QuitRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

// A copy of an earlier version listens on a name copies had before they were kept apart by user
// and session: an installer that upgrades it must still be able to end it. Such a copy does not
// name its process; it has ended when its channel closes.
TSingleInstance::TQuit TSingleInstance::AskToQuit(int AWaitMilliseconds) {
    const QDeadlineTimer deadline(AWaitMilliseconds);
    QLocalSocket other;
    if (!Reach(other, QStringList{FName} + FOldNames, LockName(), deadline))
        return TRunningCopy::HeldElsewhere(LockName().toStdString()) ? TQuit::StillRunning
                                                                     : TQuit::NoneRunning;
    other.write(QuitCommand);
    other.waitForBytesWritten(ConnectMilliseconds);
    qint64 process = 0;
    if (other.canReadLine() || other.waitForReadyRead(int(deadline.remainingTime()))) {
        const QByteArray answer = other.readLine().trimmed();
        if (answer.startsWith(EndingAnswer)) process = answer.mid(EndingAnswer.size()).toLongLong();
    }
    const bool closed = other.state() == QLocalSocket::UnconnectedState ||
                        other.waitForDisconnected(int(deadline.remainingTime()));
    // A copy in this very process (a test's) has ended when its channel closes.
    if (process <= 0 || process == TRunningCopy::ThisProcess())
        return closed ? TQuit::Ended : TQuit::StillRunning;
    return TRunningCopy::WaitForEnd(process, int(std::max<qint64>(0, deadline.remainingTime())))
               ? TQuit::Ended
               : TQuit::StillRunning;
}

#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class TRunningCopy;

// Keeps one running copy per configuration file and user. The first copy takes a lock from its
// first moment and listens on a local socket named after the file's path, in the user's own
// runtime folder; a second copy started by the same user with the same file finds it (waiting
// for one that is still starting), asks it to show its window, and ends. Copies in other folders
// (other files), and other users' copies, run side by side.
class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& AIniPath, QObject* AParent = nullptr);
    ~TSingleInstance() override;

    // Takes the lock by which this copy is found from its first moment, before the toolkit
    // starts; Claim takes it where this was not called.
    void TakeLock();
    // True when this copy is now the one that runs; false when another copy already does (it has
    // then been asked to show itself).
    bool Claim();

    // What asking the running copy to end came to.
    enum class TQuit { NoneRunning, Ended, StillRunning };
    // Asks the copy that runs with this file to end, and waits at most AWaitMilliseconds for its
    // process to be gone; a copy still starting is waited for until it listens. Needs no window
    // and claims nothing.
    TQuit AskToQuit(int AWaitMilliseconds);

    // Whether this copy has been asked to end, for a receiver connected after the asking.
    bool QuitAsked() const { return FQuitAsked; }

    // The socket's name (on Linux its path), for the tests' eyes.
    const QString& Name() const { return FName; }

signals:
    void ShowRequested();
    void QuitRequested();

private:
    QString LockName() const;
    void Listen();

    QString FName;
    std::unique_ptr<TRunningCopy> FLock;
    bool FQuitAsked = false;
    QStringList FOldNames;  // the names earlier versions listened on
    QLocalServer* FServer = nullptr;
};

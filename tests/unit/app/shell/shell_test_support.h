#pragma once
// Helpers of the desktop-shell tests: desktop entries in the test's private data folder, the
// user's registered link handlers, and the probe program that stands for the real one.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace zadi::test {

// Private XDG config and data folders for the life of the object (tests run in parallel, and
// xdg-mime rewrites the user's mimeapps.list).
class PrivateXdgFolders {
public:
    PrivateXdgFolders();
    ~PrivateXdgFolders();

private:
    QTemporaryDir folder_;
    QByteArray config_;
    QByteArray data_;
};

// Writes <XDG data folder>/applications/<id> with the given Exec line.
void installDesktopEntry(const QString& id, const QString& exec);
// What `xdg-mime query default x-scheme-handler/<scheme>` answers.
QString defaultHandlerOf(const QString& scheme);

// A running shell probe (tests/unit/app/shell/shell_probe.cpp) and what it printed.
class Probe {
public:
    // Starts the probe with `arguments`; kills it when destroyed.
    explicit Probe(const QStringList& arguments, const QProcessEnvironment& environment =
                                                     QProcessEnvironment::systemEnvironment());
    ~Probe();
    // Waits for the next line the probe prints; empty when it ended first.
    QString nextLine();
    // Waits for the probe to end and answers its exit code (-1 when it crashed).
    int finish();
    QProcess& process() { return *process_; }

private:
    std::unique_ptr<QProcess> process_;
};

// Runs the probe to its end with `arguments` and answers its exit code.
int runProbe(const QStringList& arguments,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace zadi::test

/*
 * Installs the build into a fresh temporary prefix with `cmake --install`, then checks the
 * installed tree from outside: the file layout, desktop and AppStream validation, the icon
 * contents, a launch of the installed program with a remembered repository, and an ask-pass round
 * trip on a private X server. initTestCase does the install once and keeps a copy of the manifest,
 * and every later test reads m_prefix. QtTest runs the slots in declaration order, so
 * uninstallRemovesEverything, which empties the prefix using that manifest copy, must stay last.
 * Each launch gets its own config and data folders through XDG variables, so the remembered state
 * and the log file belong to that test alone.
 */
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/Recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

using testsupport::ScratchRepo;

// `cmake --install` into a temporary prefix, then the installed program as a user starts it:
// it opens the remembered repository and runs its terminal through the installed TermRelay.
// The desktop entry and the metadata pass the desktop's own validators.
class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void layout();
    void desktopFilesValidate_data();
    void desktopFilesValidate();
    void icons();
    void installedProgramRunsItsTerminal();
    void installedHookAsksInTheWindow();
    void uninstallRemovesEverything();

private:
    static QString run(const QString &program, const QStringList &arguments, int *exitCode);
    bool startInstalled(QProcess *lorvane, const QProcessEnvironment &environment, const QString &folder) const;

    // Installation prefix made by initTestCase; every installed path the tests check is built from
    // it.
    QString m_prefix;
    // Copy of the install manifest written by this install, kept in its own temporary folder for
    // the uninstall test.
    QString m_manifest;
    // Contents of the build folder's manifest from before the install, written back once the
    // install has replaced it.
    QByteArray m_savedManifest;
    // Whether the build folder had a manifest before the install; when false nothing is written
    // back, and the build is left without one.
    bool m_hadManifest = false;
};

namespace {
// Application id from the build. It replaces %1 in the desktop entry, metainfo and icon file
// names, and it is the expected value of the entry's Icon key.
const QString kAppId = QStringLiteral(LORVANE_APP_ID);

// The remembered state of a user: one repository, open; the footer with its terminal open or not.
void rememberOpen(const QString &configHome, const QString &repository, bool footerOpen)
{
    // Written as an INI file under the given config home, which the launches below point
    // XDG_CONFIG_HOME at; QSettings writes the values out when it goes out of scope at the end of
    // the function.
    QSettings settings(configHome + QStringLiteral("/tarnholt/Lorvane.conf"), QSettings::IniFormat);
    // A one-element array: index 0 is the only project, so the file lists exactly this repository,
    // collapsed.
    settings.beginWriteArray(QStringLiteral("projects"));
    settings.setArrayIndex(0);
    // The project URL is stored as UTF-8 bytes, while loadedURL below is stored as a QString; both
    // hold the same file URL.
    settings.setValue(QStringLiteral("localURL"), QUrl::fromLocalFile(repository).toString().toUtf8());
    settings.setValue(QStringLiteral("expanded"), false);
    settings.endArray();
    settings.setValue(QStringLiteral("loadedURL"), QUrl::fromLocalFile(repository).toString());
    settings.setValue(QStringLiteral("footerOpen"), footerOpen);
    settings.setValue(QStringLiteral("showHelpOverlay"), false);
}

// Returns an empty string when the file cannot be opened, so a log that does not exist yet simply
// contains nothing the waits look for.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
}

// Blocks for up to four minutes (240000 ms), with standard error merged into standard output. The
// exit code is -1 when the process has not finished in time, has not started, or crashed, so a
// check for 0 fails in each case. On a timeout the returned text ends in "<not finished>", which
// then shows in the failure message.
QString TestInstall::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(240000);
    *exitCode = done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll()) + (done ? QString() : QStringLiteral("<not finished>"));
}

// Starts the installed binary under m_prefix with the given environment and no arguments, and
// waits up to ten seconds for it to start. Standard error stays forwarded to the test's own, so
// the program's messages appear in the test output.
bool TestInstall::startInstalled(QProcess *lorvane, const QProcessEnvironment &environment, const QString &folder) const
{
    lorvane->setProcessEnvironment(environment);
    lorvane->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing reads its standard output here; a pipe nobody empties would stop it once full.
    lorvane->setStandardOutputFile(QProcess::nullDevice());
    // Started from somewhere else than the build, so nothing can be found beside the build's programs.
    lorvane->setWorkingDirectory(folder);
    lorvane->start(m_prefix + QStringLiteral("/bin/Lorvane"), QStringList());
    return lorvane->waitForStarted(10000);
}

// Saves the build's manifest, installs, moves the freshly written manifest to a temporary copy,
// then restores the saved one. The order matters: the install overwrites install_manifest.txt in
// the build folder, so reading it first is the only way to keep what was there.
void TestInstall::initTestCase()
{
    // The build's own manifest belongs to whoever installed from this build; it is put back.
    const QString buildManifest = QStringLiteral(LORVANE_BUILD_DIR "/install_manifest.txt");
    QFile saved(buildManifest);
    // A failed open means there was no manifest, and nothing is restored later.
    m_hadManifest = saved.open(QIODevice::ReadOnly);
    if (m_hadManifest)
        m_savedManifest = saved.readAll();
    saved.close();

    m_prefix = testsupport::makeTempDir(QStringLiteral("install prefix"));
    int exitCode = -1;
    // Uses the CMake the build was configured with; on a non-zero exit, its output becomes the
    // failure message.
    const QString output = run(QStringLiteral(LORVANE_CMAKE_COMMAND),
                               {"--install", QStringLiteral(LORVANE_BUILD_DIR), "--prefix", m_prefix}, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
    // QFile::copy does not overwrite an existing file, and a new temporary folder guarantees the
    // destination is free.
    m_manifest = testsupport::makeTempDir(QStringLiteral("manifest")) + QStringLiteral("/install_manifest.txt");
    QVERIFY(QFile::copy(buildManifest, m_manifest));
    // The manifest written by this install lists the files under the temporary prefix, so it is
    // removed from the build folder in either case.
    QFile::remove(buildManifest);
    if (m_hadManifest) {
        QFile restore(buildManifest);
        QVERIFY(restore.open(QIODevice::WriteOnly));
        restore.write(m_savedManifest);
    }
}

void TestInstall::cleanupTestCase()
{
}

// Checks where the install put things: the main binary in bin, helpers in libexec/lorvane, and the
// desktop files and icons under share.
void TestInstall::layout()
{
    const QString helpers = m_prefix + QStringLiteral("/libexec/lorvane/");
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/Lorvane")).isExecutable());
    QVERIFY(QFileInfo(helpers + QStringLiteral("TermRelay")).isExecutable());
    // Programs only Lorvane starts are kept out of the user's PATH.
    QVERIFY(!QFile::exists(m_prefix + QStringLiteral("/bin/TermRelay")));
    // The ask-pass hooks go with them, when this build has them.
    for (const QString hook : {QStringLiteral("Lorvane--ask-pass-hook"), QStringLiteral("Lorvane--ask-yesno-hook")}) {
        // A hook counts as built when it sits in the build's bin folder. The install must then
        // have it as an executable in libexec, and must not have it when the build lacks it.
        const bool built = QFile::exists(testsupport::binDir() + QLatin1Char('/') + hook);
        QCOMPARE(QFileInfo(helpers + hook).isExecutable(), built);
        QVERIFY(!QFile::exists(m_prefix + QStringLiteral("/bin/") + hook));
    }
    // Each path is relative to the prefix, with %1 standing for the application id; a missing file
    // names itself in the failure.
    for (const QString &file : {QStringLiteral("/share/applications/%1.desktop"), QStringLiteral("/share/metainfo/%1.metainfo.xml"),
                                QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg"),
                                QStringLiteral("/share/icons/hicolor/256x256/apps/%1.png")})
        QVERIFY2(QFile::exists(m_prefix + file.arg(kAppId)), qPrintable(file.arg(kAppId)));
}

// Two rows, one per validator: the program to look up on PATH, its leading arguments, and the
// installed file to check, with %1 for the application id.
void TestInstall::desktopFilesValidate_data()
{
    QTest::addColumn<QString>("validator");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList() << "/share/applications/%1.desktop";
    QTest::newRow("AppStream metadata") << "appstreamcli" << QStringList{"validate", "--no-net"}
                                        << "/share/metainfo/%1.metainfo.xml";
}

void TestInstall::desktopFilesValidate()
{
    QFETCH(QString, validator);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    // Fails, rather than skips, when a validator is not installed, and names the missing program.
    const QString program = QStandardPaths::findExecutable(validator);
    QVERIFY2(!program.isEmpty(), qPrintable(validator + QStringLiteral(" is missing: run scripts/install-deps.sh")));
    int exitCode = -1;
    const QString output = run(program, arguments << m_prefix + file.arg(kAppId), &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
    // Warnings count as failures too.
    QVERIFY2(!output.contains(QLatin1String("warning"), Qt::CaseInsensitive)
                 && !output.contains(QLatin1String("error"), Qt::CaseInsensitive),
             qPrintable(output));

    // The entry starts the installed program, wherever the prefix's bin folder is.
    if (validator == QLatin1String("desktop-file-validate")) {
        // Only for the desktop entry, which is read back as INI: its Key=Value lines sit under a
        // [Desktop Entry] group.
        QSettings entry(m_prefix + file.arg(kAppId), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        // Exec must be exactly the absolute path of the binary in this prefix, and Icon the bare
        // application id, so the icon theme finds the installed icons by name.
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), m_prefix + QStringLiteral("/bin/Lorvane"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), kAppId);
    }
}

// Loads the installed PNG and SVG. The PNG must be 256 by 256, and the SVG only has to contain an
// <svg tag.
void TestInstall::icons()
{
    const QImage png(m_prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/%1.png").arg(kAppId));
    QCOMPARE(png.size(), QSize(256, 256));
    // Drawn, not empty: the tile is opaque in the middle and clear in the corner.
    QCOMPARE(qAlpha(png.pixel(128, 128)), 255);
    // Pixel (1, 1) lies in the top-left corner, outside the drawn tile, while (128, 128) is the
    // centre.
    QCOMPARE(qAlpha(png.pixel(1, 1)), 0);
    QFile svg(m_prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
}

// Launches the installed binary with a remembered repository and the footer open. A script given
// as SHELL shows that the terminal's shell runs in the repository and was started by the installed
// TermRelay. Finally, SIGTERM must end the program normally with code 0.
void TestInstall::installedProgramRunsItsTerminal()
{
    ScratchRepo repo(QStringLiteral("installed 'run'"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");

    const QString configHome = testsupport::makeTempDir(QStringLiteral("config"));
    const QString dataHome = testsupport::makeTempDir(QStringLiteral("data"));
    rememberOpen(configHome, repo.path(), true);
    // The "shell" notes where it runs and which program started it, then keeps the terminal open.
    const QString record = testsupport::makeTempDir(QStringLiteral("shell")) + QStringLiteral("/record");
    // The script writes the physical working directory and the resolved executable of its parent
    // process, each followed by a NUL byte, to a .part file and then renames it, so the record
    // file only ever appears complete. exec sleep 600 keeps the shell's process alive for ten
    // minutes, so the terminal stays open.
    const QString shell = recorder::writeExecutable(testsupport::makeTempDir(QStringLiteral("bin")) + QStringLiteral("/shell"),
                                      "#!/bin/sh\n"
                                      "{ printf '%s\\0' \"$(pwd -P)\" \"$(readlink /proc/$PPID/exe)\"; } > \"$SHELL_RECORD.part\"\n"
                                      "mv \"$SHELL_RECORD.part\" \"$SHELL_RECORD\"\n"
                                      "exec sleep 600\n");
    QVERIFY(!shell.isEmpty());

    QProcess lorvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    // The offscreen platform and the software Quick backend let the program run without a display
    // or a GPU.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // Debug output of the two categories is turned on; the wait below looks for a scanning line in
    // the log file under the data home.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tarnholt.scanning.debug=true\ntarnholt.ptyhost.debug=true"));
    environment.insert(QStringLiteral("SHELL"), shell);
    environment.insert(QStringLiteral("SHELL_RECORD"), record);
    // Started from the data folder, so neither the build nor the repository is the working
    // directory; the shell's working directory can only come from the program.
    QVERIFY(startInstalled(&lorvane, environment, dataHome));

    const QString logFile = dataHome + QStringLiteral("/tarnholt/Lorvane/logfile.txt");
    auto log = [&logFile] { return readText(logFile); };
    // Waits up to 60 s until the shell has written its record and the log reports the repository
    // scanned, or until the program has exited. Checking the state afterwards turns an early exit
    // into a failure with the log attached, instead of waiting out the full timeout.
    const bool ran = QTest::qWaitFor([&] {
        return (QFile::exists(record) && log().contains(QStringLiteral("finished scanning: ") + repo.path()))
            || lorvane.state() != QProcess::Running;
    }, 60000);
    QVERIFY2(ran && lorvane.state() == QProcess::Running, qPrintable(log()));

    const QStringList fields = recorder::read(record);
    // pwd -P and readlink both give resolved paths, so the expected values are canonical too. The
    // second field shows that the shell's parent is TermRelay under the prefix's libexec folder.
    QCOMPARE(fields, (QStringList{QDir(repo.path()).canonicalPath(),
                                  QDir(m_prefix).canonicalPath() + QStringLiteral("/libexec/lorvane/TermRelay")}));

    // terminate sends SIGTERM; the program must then exit on its own within 20 s, normally and
    // with code 0.
    lorvane.terminate();
    QVERIFY(lorvane.waitForFinished(20000));
    QCOMPARE(lorvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvane.exitCode(), 0);
}

// git runs the installed pass hook with its question; the installed program, on a real X server,
// shows it in its window, and what the user types there reaches git through the hook, and only git.
void TestInstall::installedHookAsksInTheWindow()
{
    // Both tools are required, and the test fails when either is not on PATH.
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!xvfb.isEmpty() && !xdotool.isEmpty(), "Xvfb or xdotool is missing: run scripts/install-deps.sh");

    // A display of our own: Xvfb picks a free number and writes it once it accepts clients.
    QProcess server;
    // -displayfd 1 makes Xvfb write its display number to standard output. TCP listening is off,
    // and the single screen is 1280x800 at 24-bit depth.
    server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    QVERIFY(server.waitForStarted(10000));
    // Waits up to 20 s for that line or for the server to die; if it died, the line read below is
    // empty.
    QVERIFY(QTest::qWaitFor([&] { return server.canReadLine() || server.state() != QProcess::Running; }, 20000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
    // A lone ":" means no number arrived, and the server's standard error explains why.
    QVERIFY2(display.size() > 1, qPrintable(server.readAllStandardError()));
    // The scope guards stop the processes on every way out of the test, failed checks included.
    // stopLorvane is declared after this guard, so it runs first and the program is gone before
    // its display.
    auto stopServer = qScopeGuard([&server] {
        server.terminate();
        server.waitForFinished(10000);
    });

    ScratchRepo repo(QStringLiteral("asked"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    const QString configHome = testsupport::makeTempDir(QStringLiteral("config"));
    const QString dataHome = testsupport::makeTempDir(QStringLiteral("data"));
    // The footer is remembered closed, so no terminal is opened in this launch.
    rememberOpen(configHome, repo.path(), false);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("DISPLAY"), display);
    // The xcb platform against the private display, so the window is a real X window that receives
    // the synthetic input below.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Info output of the ask_hook category is on; the waits below follow its log lines.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarnholt.ask_hook.info=true"));
    QProcess lorvane;
    QVERIFY(startInstalled(&lorvane, environment, dataHome));
    // Terminates first, and kills the program if it has not ended after 20 s.
    auto stopLorvane = qScopeGuard([&lorvane] {
        lorvane.terminate();
        if (!lorvane.waitForFinished(20000))
            lorvane.kill();
    });

    const QString logFile = dataHome + QStringLiteral("/tarnholt/Lorvane/logfile.txt");
    auto log = [&logFile] { return readText(logFile); };
    // Returns the text after "export NAME=" up to the end of that log line, taken from the first
    // such line in the log; it is empty while no such line exists.
    auto exported = [&log](const QString &name) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("export %1=(.*)$").arg(name), QRegularExpression::MultilineOption)
                .match(log());
        return match.hasMatch() ? match.captured(1) : QString();
    };
    // Waits up to 60 s for the window to be reported shown before anything asks.
    QVERIFY2(QTest::qWaitFor([&] { return log().contains(QLatin1String("Main window shown")); }, 60000), qPrintable(log()));
    // git is pointed at the installed hook, not at one beside a build.
    const QString hook = exported(QStringLiteral("GIT_ASKPASS"));
    QCOMPARE(QFileInfo(hook).canonicalFilePath(),
             QFileInfo(m_prefix + QStringLiteral("/libexec/lorvane/Lorvane--ask-pass-hook")).canonicalFilePath());

    // What git does: the hook with the question as its argument, the connection in its environment.
    QProcess asking;
    // A new environment holding only the connection value taken from the log, so the hook can
    // reach the program through that and nothing inherited from the test.
    QProcessEnvironment hookEnvironment;
    hookEnvironment.insert(QStringLiteral("LORVANE_HOOK_CONNECTION"), exported(QStringLiteral("LORVANE_HOOK_CONNECTION")));
    asking.setProcessEnvironment(hookEnvironment);
    // As with git, the question is the hook's single argument, and the hook's answer comes on its
    // standard output.
    asking.start(hook, {QStringLiteral("Password for 'http://ann@127.0.0.1:9': ")});
    QVERIFY(asking.waitForStarted(10000));
    // The program logs the question on receipt; the fixed wait after it gives the box time to
    // appear.
    QVERIFY2(QTest::qWaitFor([&] { return log().contains(QLatin1String("ask-hook: question of kind 'P'")); }, 20000),
             qPrintable(log()));
    // The box takes the keys once it is shown; typing goes to the window under the pointer.
    QTest::qWait(1500);
    // Spaces, a double quote, a semicolon and $(...) would be split, quoted or expanded if any
    // step passed the answer through a shell, so an exact echo proves the text travelled
    // literally.
    const QString secret = QStringLiteral("s3 cr\"et;$(x)");
    QProcess typing;
    QProcessEnvironment typingEnvironment = QProcessEnvironment::systemEnvironment();
    typingEnvironment.insert(QStringLiteral("DISPLAY"), display);
    typing.setProcessEnvironment(typingEnvironment);
    // Moves the pointer to (400, 300) inside the window, then types with 30 ms between keys;
    // Return is sent in a separate run to confirm the box.
    typing.start(xdotool, {"mousemove", "400", "300", "type", "--delay", "30", secret});
    QVERIFY(typing.waitForFinished(20000));
    typing.start(xdotool, {"key", "Return"});
    QVERIFY(typing.waitForFinished(20000));

    // The hook ends once the answer arrives. It must exit 0 and print exactly the secret followed
    // by one newline.
    QVERIFY(asking.waitForFinished(20000));
    QCOMPARE(asking.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(asking.readAllStandardOutput()), secret + QLatin1Char('\n'));
    // Only after the answered line has appeared is the whole log checked for the secret.
    QVERIFY(QTest::qWaitFor([&] { return log().contains(QLatin1String("ask-hook: answered")); }, 10000));
    QVERIFY2(!log().contains(secret), "the secret reached the log");
}

// Runs the project's uninstall script in CMake script mode with the saved manifest and the helper
// folder, then walks the prefix for any file left behind, hidden and system files included.
void TestInstall::uninstallRemovesEverything()
{
    int exitCode = -1;
    const QString output = run(QStringLiteral(LORVANE_CMAKE_COMMAND),
                               {"-DMANIFEST=" + m_manifest, "-DHELPER_DIR=libexec/lorvane", "-P",
                                QStringLiteral(LORVANE_SOURCE_DIR "/cmake/Uninstall.cmake")},
                               &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
    QStringList left;
    // Only files are listed, so empty directories do not count, except libexec/lorvane, which must
    // itself be gone.
    QDirIterator it(m_prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    // Comparing with an empty list puts the leftover paths into the failure output.
    QCOMPARE(left, QStringList());
    QVERIFY(!QFileInfo::exists(m_prefix + QStringLiteral("/libexec/lorvane")));
}

LORVANE_TEST_CORE_MAIN(TestInstall)
#include "tst_Install.moc"

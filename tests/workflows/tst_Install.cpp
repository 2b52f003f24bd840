#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/workflows/Recorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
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
    void uninstallRemovesEverything();

private:
    static QString run(const QString &program, const QStringList &arguments, int *exitCode);

    QString m_prefix;
    QString m_manifest;
    QByteArray m_savedManifest;
    bool m_hadManifest = false;
};

namespace {
const QString kAppId = QStringLiteral(LORVANE_APP_ID);
}

QString TestInstall::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(240000);
    *exitCode = done && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll()) + (done ? QString() : QStringLiteral("<not finished>"));
}

void TestInstall::initTestCase()
{
    // The build's own manifest belongs to whoever installed from this build; it is put back.
    const QString buildManifest = QStringLiteral(LORVANE_BUILD_DIR "/install_manifest.txt");
    QFile saved(buildManifest);
    m_hadManifest = saved.open(QIODevice::ReadOnly);
    if (m_hadManifest)
        m_savedManifest = saved.readAll();
    saved.close();

    m_prefix = testsupport::makeTempDir(QStringLiteral("install prefix"));
    int exitCode = -1;
    const QString output = run(QStringLiteral(LORVANE_CMAKE_COMMAND),
                               {"--install", QStringLiteral(LORVANE_BUILD_DIR), "--prefix", m_prefix}, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
    m_manifest = testsupport::makeTempDir(QStringLiteral("manifest")) + QStringLiteral("/install_manifest.txt");
    QVERIFY(QFile::copy(buildManifest, m_manifest));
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

void TestInstall::layout()
{
    const QString helpers = m_prefix + QStringLiteral("/libexec/lorvane/");
    QVERIFY(QFileInfo(m_prefix + QStringLiteral("/bin/Lorvane")).isExecutable());
    QVERIFY(QFileInfo(helpers + QStringLiteral("TermRelay")).isExecutable());
    // Programs only Lorvane starts are kept out of the user's PATH.
    QVERIFY(!QFile::exists(m_prefix + QStringLiteral("/bin/TermRelay")));
    // The ask-pass hooks go with them, when this build has them.
    for (const QString hook : {QStringLiteral("Lorvane--ask-pass-hook"), QStringLiteral("Lorvane--ask-yesno-hook")}) {
        const bool built = QFile::exists(testsupport::binDir() + QLatin1Char('/') + hook);
        QCOMPARE(QFileInfo(helpers + hook).isExecutable(), built);
        QVERIFY(!QFile::exists(m_prefix + QStringLiteral("/bin/") + hook));
    }
    for (const QString &file : {QStringLiteral("/share/applications/%1.desktop"), QStringLiteral("/share/metainfo/%1.metainfo.xml"),
                                QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg"),
                                QStringLiteral("/share/icons/hicolor/256x256/apps/%1.png")})
        QVERIFY2(QFile::exists(m_prefix + file.arg(kAppId)), qPrintable(file.arg(kAppId)));
}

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
        QSettings entry(m_prefix + file.arg(kAppId), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), m_prefix + QStringLiteral("/bin/Lorvane"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), kAppId);
    }
}

void TestInstall::icons()
{
    const QImage png(m_prefix + QStringLiteral("/share/icons/hicolor/256x256/apps/%1.png").arg(kAppId));
    QCOMPARE(png.size(), QSize(256, 256));
    // Drawn, not empty: the tile is opaque in the middle and clear in the corner.
    QCOMPARE(qAlpha(png.pixel(128, 128)), 255);
    QCOMPARE(qAlpha(png.pixel(1, 1)), 0);
    QFile svg(m_prefix + QStringLiteral("/share/icons/hicolor/scalable/apps/%1.svg").arg(kAppId));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
}

void TestInstall::installedProgramRunsItsTerminal()
{
    ScratchRepo repo(QStringLiteral("installed 'run'"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");

    // The remembered state of a user: the repository open, the footer with its terminal open.
    const QString configHome = testsupport::makeTempDir(QStringLiteral("config"));
    const QString dataHome = testsupport::makeTempDir(QStringLiteral("data"));
    {
        QSettings settings(configHome + QStringLiteral("/tarnholt/Lorvane.conf"), QSettings::IniFormat);
        settings.beginWriteArray(QStringLiteral("projects"));
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("localURL"), QUrl::fromLocalFile(repo.path()).toString().toUtf8());
        settings.setValue(QStringLiteral("expanded"), false);
        settings.endArray();
        settings.setValue(QStringLiteral("loadedURL"), QUrl::fromLocalFile(repo.path()).toString());
        settings.setValue(QStringLiteral("footerOpen"), true);
        settings.setValue(QStringLiteral("showHelpOverlay"), false);
    }
    // The "shell" notes where it runs and which program started it, then keeps the terminal open.
    const QString record = testsupport::makeTempDir(QStringLiteral("shell")) + QStringLiteral("/record");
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
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("tarnholt.scanning.debug=true\ntarnholt.ptyhost.debug=true"));
    environment.insert(QStringLiteral("SHELL"), shell);
    environment.insert(QStringLiteral("SHELL_RECORD"), record);
    lorvane.setProcessEnvironment(environment);
    lorvane.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Nothing reads its standard output here; a pipe nobody empties would stop it once full.
    lorvane.setStandardOutputFile(QProcess::nullDevice());
    // Started from somewhere else than the build, so nothing can be found beside the build's programs.
    lorvane.setWorkingDirectory(dataHome);
    lorvane.start(m_prefix + QStringLiteral("/bin/Lorvane"), QStringList());
    QVERIFY(lorvane.waitForStarted(10000));

    const QString logFile = dataHome + QStringLiteral("/tarnholt/Lorvane/logfile.txt");
    auto log = [&logFile] {
        QFile file(logFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const bool ran = QTest::qWaitFor([&] {
        return (QFile::exists(record) && log().contains(QStringLiteral("finished scanning: ") + repo.path()))
            || lorvane.state() != QProcess::Running;
    }, 60000);
    QVERIFY2(ran && lorvane.state() == QProcess::Running, qPrintable(log()));

    const QStringList fields = recorder::read(record);
    QCOMPARE(fields, (QStringList{QDir(repo.path()).canonicalPath(),
                                  QDir(m_prefix).canonicalPath() + QStringLiteral("/libexec/lorvane/TermRelay")}));

    lorvane.terminate();
    QVERIFY(lorvane.waitForFinished(20000));
    QCOMPARE(lorvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lorvane.exitCode(), 0);
}

void TestInstall::uninstallRemovesEverything()
{
    int exitCode = -1;
    const QString output = run(QStringLiteral(LORVANE_CMAKE_COMMAND),
                               {"-DMANIFEST=" + m_manifest, "-DHELPER_DIR=libexec/lorvane", "-P",
                                QStringLiteral(LORVANE_SOURCE_DIR "/cmake/Uninstall.cmake")},
                               &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
    QStringList left;
    QDirIterator it(m_prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next();
    QCOMPARE(left, QStringList());
    QVERIFY(!QFileInfo::exists(m_prefix + QStringLiteral("/libexec/lorvane")));
}

LORVANE_TEST_CORE_MAIN(TestInstall)
#include "tst_Install.moc"

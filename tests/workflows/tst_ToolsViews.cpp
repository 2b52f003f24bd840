/*
 * Starts the whole program through Bootstrap on a scratch repository and drives its Qt Quick
 * window with mouse and key events. Links the window opens "in the browser" are caught by an http
 * URL handler into m_opened, the version check is answered by a local TinyHttpServer, and
 * configured git GUI tools run a recorder executable that writes a record to the file named by
 * TOOL_RECORD, which waitForRecord reads and removes. initTestCase prepares the environment and
 * settings before the Bootstrap is created, and every test function then shares that one window,
 * repository and state, run by Qt in declaration order.
 */
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"
#include "tests/workflows/Recorder.h"
#include "tests/workflows/TinyHttpServer.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

using testsupport::ScratchRepo;

// The program's own window: the head line's tools and update link, the tools of a file's
// diff, the help overlay's addresses and F3 / F7. Run twice by CTest: with the project's
// addresses configured, and (TOOLS_VIEWS_NO_ADDRESSES) without any.
class TestToolsViews : public QObject
{
    Q_OBJECT
public slots:
    // Receives what the window opens "in the browser".
    void openUrl(const QUrl &url) { m_opened << url.toString(); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void updateLinkAndShortcuts();
    void helpOverlayShowsOnlyConfiguredAddresses();
    void headLineToolsMenu();
    void toolFromAPositionInTheDiff();

private:
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    QQuickItem *find(const QString &name) const { return testsupport::findItem(window(), name); }
    // Opens the named menu entry of the popup menu shown now.
    bool choose(const QString &entry);
    QStringList waitForRecord();
    static QQuickItem *findAnywhere(QQuickItem *root, const QString &name);

    // Set from TOOLS_VIEWS_NO_ADDRESSES in initTestCase; the tests branch on it.
    bool m_addresses = true;
    TinyHttpServer m_server{"200 OK", "Lorvane-v999.0.0.tar.gz"}; // offers a newer version
    // Every URL passed to openUrl, in order; updateLinkAndShortcuts clears it before its own
    // clicks.
    QStringList m_opened;
    testsupport::WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
    ScratchRepo *m_repo = nullptr;
    // m_record is the file the recorder writes; m_recorder is the recorder's path, reused as the
    // terminal command.
    QString m_record;
    QString m_recorder;
};

namespace {
QString urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}
}

void TestToolsViews::initTestCase()
{
    // Only an unset or empty variable counts as having addresses.
    m_addresses = qEnvironmentVariableIsEmpty("TOOLS_VIEWS_NO_ADDRESSES");
    // Only http URLs are routed to openUrl; the mailto feedback address is only checked as text in
    // the help overlay.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QVERIFY(m_server.listen());
    // The addresses go into the environment before Bootstrap is created; the update URL points at
    // the local server, which offers the newer version.
    if (m_addresses) {
        qputenv("LORVANE_UPDATE_URL", m_server.url().toUtf8() + "/downloads");
        qputenv("LORVANE_ISSUE_TRACKER_URL", "http://127.0.0.1:9/issues");
        qputenv("LORVANE_CHAT_URL", "http://127.0.0.1:9/chat");
        qputenv("LORVANE_FEEDBACK_URL", "mailto:feedback@127.0.0.1");
    }

    m_record = testsupport::makeTempDir(QStringLiteral("records")) + QStringLiteral("/record");
    // Placed in the environment so that the tools the program starts can write to this file.
    qputenv("TOOL_RECORD", QFile::encodeName(m_record));
    const QString recorder = m_recorder = recorder::writeExecutable(
        testsupport::makeTempDir(QStringLiteral("bin")) + QStringLiteral("/recorder"), recorder::script());
    // An empty path means the recorder could not be written.
    QVERIFY(!recorder.isEmpty());

    // A change in two hunks, with non-ASCII text above the second one.
    m_repo = new ScratchRepo(QStringLiteral("tools view"));
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("Zeile %1 – Größe 😀 日本").arg(i);
    m_repo->commitFile(QStringLiteral("notes ü.txt"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    lines[1] = QStringLiteral("zwei geändert 😀😀");
    lines[24] = QStringLiteral("twenty-five changed");
    m_repo->write(QStringLiteral("notes ü.txt"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    // The recorder path is single-quoted inside the shell command; $FILENAME and $LINE are filled
    // in per use, and only "Open at line" is marked as needing a file.
    m_repo->git({"config", "guitool.Open at line.cmd", "'" + recorder + "' $FILENAME --line $LINE"});
    m_repo->git({"config", "guitool.Open at line.needsfile", "yes"});
    m_repo->git({"config", "guitool.Whole repository.cmd", "'" + recorder + "' whole $FILENAME"});

    // The settings are written before the Bootstrap exists: the repository is listed as the one
    // project and as loadedURL, and the help overlay is turned off so it does not cover the
    // window.
    lorvane::Bootstrap::setIdentity();
    QSettings settings;
    settings.setValue("showHelpOverlay", false);
    settings.beginWriteArray("projects");
    settings.setArrayIndex(0);
    settings.setValue("localURL", urlOf(m_repo->path()).toUtf8());
    settings.setValue("expanded", false);
    settings.endArray();
    settings.setValue("loadedURL", urlOf(m_repo->path()));
    // Written out now, before the program starts.
    settings.sync();

    m_guard = new testsupport::WarningGuard;
    // The test's branch has no upstream; the load logs that.
    m_guard->allow(QStringLiteral("Git::trackingBranch(): get branch remote"));
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Ready alone is not enough: the tests begin only once the Overview is shown and no action is
    // running, each wait up to 30 s.
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    QVERIFY(QTest::qWaitFor([this] { return state()->mainState() == QLatin1String("Overview") && !state()->hasActiveAction(); },
                            30000));
}

void TestToolsViews::cleanupTestCase()
{
    // The repository is deleted only after the program that had it open, and the URL handler is
    // removed before this object goes away.
    m_bootstrap->shutDown();
    delete m_bootstrap;
    delete m_repo;
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // Warnings are checked last so that teardown is covered too, and printed on failure.
    QVERIFY2(m_guard->warnings().isEmpty(), qPrintable(m_guard->warnings().join(QLatin1Char('\n'))));
    delete m_guard;
}

QQuickItem *TestToolsViews::findAnywhere(QQuickItem *root, const QString &name)
{
    // Breadth-first over child items from root, returning the first visible item with that object
    // name, or null.
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == name && item->isVisible())
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

bool TestToolsViews::choose(const QString &entry)
{
    QQuickItem *item = nullptr;
    // The entry must exist and be laid out with a height before its centre can be clicked; false
    // after 5 s.
    if (!QTest::qWaitFor([&] { return (item = findAnywhere(window()->contentItem(), entry)) != nullptr
                                      && item->height() > 0; }, 5000))
        return false;
    QTest::qWait(300); // the menu's opening transition
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

QStringList TestToolsViews::waitForRecord()
{
    // Up to 20 s for the tool to write; a missing record becomes a one-field list that fails the
    // caller's comparison with a readable value.
    if (!QTest::qWaitFor([this] { return QFile::exists(m_record); }, 20000))
        return {QStringLiteral("<the tool did not run>")};
    const QStringList fields = recorder::read(m_record);
    // Removed after reading so the next call waits for a new run instead of seeing this one.
    QFile::remove(m_record);
    return fields;
}

void TestToolsViews::updateLinkAndShortcuts()
{
    // With addresses the download page is the server's /downloads; without them it is empty.
    QCOMPARE(state()->downloadUrl(), m_addresses ? m_server.url() + QStringLiteral("/downloads") : QString());
    m_opened.clear();
    if (m_addresses) {
        // The check made at start-up finds the newer version; the link appears and opens the page.
        QVERIFY(QTest::qWaitFor([this] { return find(QStringLiteral("updateLink")) != nullptr; }, 30000));
        QVERIFY(state()->newVersionAvailable());
        // Exactly one request, the check made at start-up.
        QCOMPARE(m_server.requests.size(), 1);
        QVERIFY(testsupport::clickItem(window(), QStringLiteral("updateLink")));
    } else {
        QTest::qWait(1000);
        QCOMPARE(find(QStringLiteral("updateLink")), nullptr);
        // After a second's wait without addresses, no link is shown and the server has not even
        // been connected to.
        QCOMPARE(m_server.connections, 0);
    }
    QTest::keyClick(window(), Qt::Key_F3);
    QTest::keyClick(window(), Qt::Key_F7);
    QCoreApplication::processEvents();
    // With addresses m_opened holds the download page twice, from the link click and from F3, then
    // the issue tracker from F7; without addresses neither key opens anything.
    if (m_addresses)
        QCOMPARE(m_opened, (QStringList{state()->downloadUrl(), state()->downloadUrl(), "http://127.0.0.1:9/issues"}));
    else
        QCOMPARE(m_opened, QStringList());
}

void TestToolsViews::helpOverlayShowsOnlyConfiguredAddresses()
{
    // F1 toggles the overlay; the openLogfile item marks it shown, and its absence marks it closed
    // again.
    QTest::keyClick(window(), Qt::Key_F1);
    QQuickItem *shortcuts = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return testsupport::findItem(window(), QStringLiteral("openLogfile")) != nullptr; }, 5000));
    shortcuts = testsupport::findItem(window(), QStringLiteral("helpShortcuts"));
    QQuickItem *chat = testsupport::findItem(window(), QStringLiteral("helpChatLink"));
    QQuickItem *feedback = testsupport::findItem(window(), QStringLiteral("helpFeedbackLink"));
    // The shortcut lines and the chat and feedback links exist only when their addresses are
    // configured; without them none of the three items is present.
    if (m_addresses) {
        QVERIFY(shortcuts && chat && feedback);
        QCOMPARE(shortcuts->property("text").toString(), QStringLiteral("F7 - Bugtracker\nF3 - Downloadpage"));
        QVERIFY(chat->property("text").toString().contains(QLatin1String("http://127.0.0.1:9/chat")));
        QVERIFY(feedback->property("text").toString().contains(QLatin1String("mailto:feedback@127.0.0.1")));
    } else {
        QVERIFY(!shortcuts && !chat && !feedback);
    }
    QTest::keyClick(window(), Qt::Key_F1);
    QVERIFY(QTest::qWaitFor([&] { return testsupport::findItem(window(), QStringLiteral("openLogfile")) == nullptr; }, 5000));
}

void TestToolsViews::headLineToolsMenu()
{
    // canonicalPath resolves symbolic links; every expected record begins with this resolved root.
    const QString root = QDir(m_repo->path()).canonicalPath();
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("headLineTools")));
    QVERIFY(choose(QStringLiteral("headLineTool:Whole repository")));
    // The record is root, then the arguments, with $FILENAME given as the repository root.
    QCOMPARE(waitForRecord(), (QStringList{root, "whole", root}));

    // By keyboard: the tools item takes the focus and opens its menu with Return; the terminal
    // named by TERMINAL starts in the repository.
    qputenv("TERMINAL", QFile::encodeName(m_recorder) + " --terminal");
    QQuickItem *tools = find(QStringLiteral("headLineTools"));
    QVERIFY(tools);
    tools->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(tools->hasActiveFocus());
    QTest::keyClick(window(), Qt::Key_Return);
    QVERIFY(choose(QStringLiteral("headLineToolTerminal")));
    // The record holds root and the one argument that TERMINAL adds.
    QCOMPARE(waitForRecord(), (QStringList{root, "--terminal"}));
}

void TestToolsViews::toolFromAPositionInTheDiff()
{
    const QString root = QDir(m_repo->path()).canonicalPath();
    // The full path with its non-ASCII name, as the tool receives it for $FILENAME.
    const QString file = root + QStringLiteral("/notes ü.txt");
    QQuickItem *bar = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (bar = find(QStringLiteral("diffFile"))) != nullptr; }, 20000));
    const QPoint barCentre = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint();
    // The file's own menu: the tool gets line 0.
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, barCentre);
    QVERIFY(choose(QStringLiteral("diffFileTool:Open at line")));
    QCOMPARE(waitForRecord(), (QStringList{root, file, "--line", "0"}));
    // The same menu copies the file's name.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, barCentre);
    QVERIFY(choose(QStringLiteral("diffFileCopyName")));
    // The clipboard was cleared above, so the QTRY can pass only on the text this click copies.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("notes ü.txt"));

    // Opened, a right click on a line of the rendered diff starts the tool at that line.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, barCentre);
    QQuickItem *text = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (text = find(QStringLiteral("diffTextBody"))) != nullptr; }, 10000));
    const struct
    {
        QString line;
        QString number;
    } clicks[] = {
        {QStringLiteral("+twenty-five changed"), QStringLiteral("25")},
        {QStringLiteral(" Zeile 27 – Größe 😀 日本"), QStringLiteral("27")},
        {QStringLiteral("+zwei geändert 😀😀"), QStringLiteral("2")},
    };
    for (const auto &click : clicks) {
        // The middle of the line as the view draws it.
        QString shown;
        // Reading through the item's getText keeps positions in the item's own characters; the
        // click goes to the middle character's rectangle, away from the line's ends.
        QVERIFY(QMetaObject::invokeMethod(text, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                                          Q_ARG(int, text->property("length").toInt())));
        const int at = shown.indexOf(click.line);
        QVERIFY2(at >= 0, qPrintable(shown));
        QRectF place;
        QVERIFY(QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, place),
                                          Q_ARG(int, at + click.line.size() / 2)));
        // Each right click opens the menu afresh, and the tool must receive the clicked line's
        // number.
        QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, text->mapToScene(place.center()).toPoint());
        QVERIFY(choose(QStringLiteral("diffFileTool:Open at line")));
        QCOMPARE(waitForRecord(), (QStringList{root, file, "--line", click.number}));
    }
}

LORVANE_TEST_MAIN(TestToolsViews)
#include "tst_ToolsViews.moc"

/*
 * Tests of the root window as the program starts it, where each slot builds a fresh Bootstrap
 * after init has cleared the settings and set up a WarningGuard, and cleanup shuts it down and
 * fails on any warning the guard did not allow. A test writes the settings it needs before calling
 * start(), because the window reads its layout, the help overlay flag and the remembered
 * repository when it starts. ScratchRepo provides real git repositories on disk to load. The quit
 * shortcuts are declared last, and QtTest runs slots in declaration order, because after a quit
 * request every nested event loop of the process returns at once.
 */
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/RepositoryModel.h"
#include "terminal/PTYHost.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

namespace {
// One remembered repository, loaded at start.
void rememberLoadedRepository(const QString &path, bool expanded)
{
    // Index 0 makes this the only remembered project, since init cleared the settings. The URL
    // goes into the array as bytes and into loadedURL as a string.
    const QByteArray url = QUrl::fromLocalFile(path).toString().toUtf8();
    QSettings settings;
    settings.beginWriteArray(QStringLiteral("projects"));
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("localURL"), url);
    settings.setValue(QStringLiteral("expanded"), expanded);
    settings.endArray();
    // loadedURL sits outside the array and names the remembered repository to load at start.
    settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(url));
}
}

// The root window as the program starts it: remembered layout, help overlay, shortcuts.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startUpLayout_data();
    void startUpLayout();
    void helpOverlayIsRemembered();
    void firstFrameBeforeViewsAndRepositories();
    void partsMadeOnFirstUse_data();
    void partsMadeOnFirstUse();
    void footerRunsTheRepositoryShell();
    void guideViewOffersTheLifecycle();
    void controlsWithoutOperationsAreAbsent();
    // Last: once the application was asked to quit, every nested event loop of this
    // process returns at once (nothing restarts the main loop in a test).
    void quitShortcuts_data();
    void quitShortcuts();

private:
    bool start();
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    qreal rootReal(const char *name) const { return window()->property(name).toReal(); }

    testsupport::WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
};

// Runs before every slot, so a setting one test writes, such as showHelpOverlay, never reaches the
// next test.
void TestMainWindow::init()
{
    lorvane::Bootstrap::setIdentity();
    QSettings().clear();
    m_guard = new testsupport::WarningGuard;
}

void TestMainWindow::cleanup()
{
    // A test that never reached start() leaves the pointer null. Resetting it stops the next
    // slot's cleanup from shutting down a deleted object.
    if (m_bootstrap) {
        m_bootstrap->shutDown();
        delete m_bootstrap;
        m_bootstrap = nullptr;
    }
    // Any warning the guard did not allow, from init to shutdown, fails the test here.
    QCOMPARE(m_guard->warnings(), QStringList());
    delete m_guard;
    m_guard = nullptr;
}

// Returns false when Bootstrap cannot start or has no window. Otherwise it waits for exposure and
// then up to 30 s for isReady, which comes only after the first frame (see
// firstFrameBeforeViewsAndRepositories).
bool TestMainWindow::start()
{
    m_bootstrap = new lorvane::Bootstrap;
    if (!m_bootstrap->start() || !window())
        return false;
    return QTest::qWaitForWindowExposed(window()) && QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000);
}

void TestMainWindow::startUpLayout_data()
{
    // Remembered window size and handle positions (0: none); what the window shows.
    QTest::addColumn<int>("width");
    QTest::addColumn<qreal>("leftAreaWidth");
    QTest::addColumn<qreal>("footerHandlePos");
    QTest::addColumn<bool>("footerOpen");
    // With width 0 nothing about the window is remembered. An expectedFooter of -1 skips the
    // footer position check.
    QTest::addColumn<qreal>("expectedLeft");   // in units of the window width
    QTest::addColumn<qreal>("expectedFooter"); // in units of the window height
    QTest::newRow("first start: chooser at two thirds of half, footer closed")
        << 0 << 0.0 << 0.0 << false << 1.0 / 3 << 1 - 0.9 * 2 / 3;
    QTest::newRow("remembered positions are kept") << 1000 << 300.0 << 500.0 << false << 0.3 << -1.0;
    QTest::newRow("too wide a chooser is clamped to half the window") << 1000 << 900.0 << 0.0 << false << 0.5 << -1.0;
    QTest::newRow("a footer below the window is clamped to 90 %") << 1000 << 300.0 << 5000.0 << true << 0.3 << 0.9;
}

void TestMainWindow::startUpLayout()
{
    QFETCH(int, width);
    QFETCH(qreal, leftAreaWidth);
    QFETCH(qreal, footerHandlePos);
    QFETCH(bool, footerOpen);
    QFETCH(qreal, expectedLeft);
    QFETCH(qreal, expectedFooter);
    {
        QSettings settings;
        if (width) {
            // Size and overlay flag are written only together, and the height is always 700. So
            // the fourth row's handle at 5000 lies below the window and is expected at 0.9 × 700 =
            // 630.
            settings.setValue("width", width);
            settings.setValue("height", 700);
            settings.setValue("showHelpOverlay", false);
        }
        if (leftAreaWidth > 0)
            settings.setValue("leftAreaWidth", leftAreaWidth);
        if (footerHandlePos > 0)
            settings.setValue("footerHandlePos", footerHandlePos);
        // footerOpen is written on every row, false included, unlike the two handle positions.
        settings.setValue("footerOpen", footerOpen);
    }
    QVERIFY(start());
    const qreal w = window()->width();
    const qreal h = window()->height();
    if (width)
        QCOMPARE(int(w), width);
    // For example, row three remembers 900 on a 1000 window and expects 1000 × 0.5 = 500, while
    // row two keeps 1000 × 0.3 = 300 unchanged.
    QCOMPARE(rootReal("leftAreaWidth"), w * expectedLeft);
    QQuickItem *chooser = testsupport::findItem(window(), "repositoryChooser");
    QVERIFY(chooser);
    QCOMPARE(chooser->width(), w * expectedLeft);
    if (expectedFooter >= 0)
        QCOMPARE(rootReal("footerHandlePos"), h * expectedFooter);
    QQuickItem *footer = testsupport::findItem(window(), "footer");
    QVERIFY(footer);
    // dpr is only checked for a plausible range here; it then scales the closed footer's bar
    // height of 40.
    const qreal dpr = rootReal("dpr");
    QVERIFY(dpr > 0.5 && dpr < 3);
    // An open footer's top edge sits at the handle position; a closed one is only checked for its
    // bar height.
    if (footerOpen)
        QCOMPARE(footer->y(), rootReal("footerHandlePos"));
    else
        QCOMPARE(footer->height(), 40 * dpr);
    // With nothing remembered the help overlay greets the user.
    QCOMPARE(testsupport::findItem(window(), "helpOverlay") != nullptr, width == 0);
}

void TestMainWindow::helpOverlayIsRemembered()
{
    // The overlay shows because init cleared the settings. Clicking it away stores false, and F1
    // brings it back and stores true.
    QVERIFY(start());
    QVERIFY(testsupport::findItem(window(), "helpOverlay"));
    QVERIFY(testsupport::clickItem(window(), "helpOverlay"));
    QTRY_VERIFY(!testsupport::findItem(window(), "helpOverlay"));
    QTRY_COMPARE(QSettings().value("showHelpOverlay").toString(), QStringLiteral("false"));
    QTest::keyClick(window(), Qt::Key_F1);
    QTRY_VERIFY(testsupport::findItem(window(), "helpOverlay"));
    QTRY_COMPARE(QSettings().value("showHelpOverlay").toString(), QStringLiteral("true"));
    // The footer's help icon toggles it too (the overlay is clicked away first).
    QVERIFY(testsupport::clickItem(window(), "helpOverlay"));
    QVERIFY(testsupport::clickItem(window(), "helpIcon"));
    QTRY_VERIFY(testsupport::findItem(window(), "helpOverlay"));
}

void TestMainWindow::quitShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+W") << int(Qt::Key_W);
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q);
}

// The spy watches the engine's quit signal, so the test counts quit requests without leaving the
// test run.
void TestMainWindow::quitShortcuts()
{
    QFETCH(int, key);
    QSettings().setValue("showHelpOverlay", false);
    QVERIFY(start());
    window()->requestActivate();
    // The shortcut is pressed into the window, so the window must be active before the key presses
    // mean anything.
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QSignalSpy quit(m_bootstrap->engine(), &QQmlEngine::quit);

    // Typed into a text input the key stays there (a shell deletes a word with Ctrl+W).
    QString typed;
    // The std::function<void(QString)> wrapper selects the questionBox form that answers with
    // text, not the bool answer of a yes/no box. typed is captured by reference, which is sound
    // because the box is answered before the test returns.
    state()->questionBox(QStringLiteral("Name"), QStringLiteral("Your name:"),
                         std::function<void(QString)>([&](QString text) { typed = text; }), false);
    QVERIFY(testsupport::typeInto(window(), "messageBoxText", "ab"));
    // The shortcut press goes to the focused input: no quit is counted, and the box with its text
    // stays.
    QTest::keyClick(window(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(quit.count(), 0);
    QVERIFY(testsupport::findItem(window(), "messageBoxText"));
    QVERIFY(testsupport::clickItem(window(), "messageBoxOk"));
    QTRY_COMPARE(typed, QStringLiteral("ab"));

    // After a click on the empty window the key quits.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, QPoint(window()->width() - 5, window()->height() / 2));
    // Guards that focus has left the text input, so the next press tests the window-level shortcut
    // and not the input.
    QVERIFY(!window()->activeFocusItem()->inherits("QQuickTextInput"));
    QTest::keyClick(window(), Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(quit.count(), 1);
}

void TestMainWindow::guideViewOffersTheLifecycle()
{
    QSettings().setValue("showHelpOverlay", false);
    QVERIFY(start());
    // No repository is remembered, so the program starts in the guide.
    QCOMPARE(state()->mainState(), QStringLiteral("GuideView"));
    for (const char *name : {"guideNewRepository", "guideCloneRepository", "guideOpenRepository"})
        QVERIFY2(testsupport::findItem(window(), name), name);
    // In a narrow window a long caption takes a second line instead of losing its end, and the
    // three stay as tall as each other.
    const int width = window()->width();
    // At 560 px the buttons narrow below 200 px, and their captions must wrap, not truncate.
    window()->setWidth(560);
    QTRY_VERIFY(testsupport::findItem(window(), "guideOpenRepository")->width() < 200);
    QList<qreal> heights;
    for (const char *name : {"guideNewRepository", "guideCloneRepository", "guideOpenRepository"}) {
        QQuickItem *button = testsupport::findItem(window(), name);
        heights << button->height();
        for (QQuickItem *child : button->childItems()) {
            // Only children that have a truncated property (text items) are checked.
            if (child->property("truncated").isValid())
                QTRY_VERIFY2(!child->property("truncated").toBool(), qPrintable(child->property("text").toString()));
        }
    }
    // All three heights equal the first one.
    QCOMPARE(heights.count(heights.first()), 3);
    window()->setWidth(width);
    QTRY_VERIFY(testsupport::findItem(window(), "guideOpenRepository")->width() > 200);
    // The new-repository view opens from the guide and its cancel returns there.
    QVERIFY(testsupport::clickItem(window(), "guideNewRepository"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("NewRepositoryView"));
    // Create with no folder chosen raises the message box checked below and stays in the view.
    QVERIFY(testsupport::clickItem(window(), "newRepositoryCreate"));
    QQuickItem *message = testsupport::findItem(window(), "messageBoxMessage");
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(),
             QStringLiteral("Please select a folder where we should create a repository."));
    QVERIFY(testsupport::clickItem(window(), "messageBoxOk"));
    QVERIFY(testsupport::clickItem(window(), "newRepositoryCancel"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("GuideView"));
    QVERIFY(!state()->hasActiveAction());
}

// The first frame shows the window's bars only: no view is made and no repository read
// before it. Right after it come the views, the submodules, the remembered expanded rows
// and the remembered repository's load.
void TestMainWindow::firstFrameBeforeViewsAndRepositories()
{
    testsupport::ScratchRepo inner(QStringLiteral("inner"));
    inner.commitFile(QStringLiteral("i.txt"), "i\n");
    testsupport::ScratchRepo super(QStringLiteral("super"));
    super.commitFile(QStringLiteral("s.txt"), "s\n");
    super.submodule(inner.path(), QStringLiteral("libs/inner"));
    // The remembered repository has no upstream, so the tracking-branch lookup logs "was not
    // found".
    m_guard->allow(QStringLiteral("was not found"));
    rememberLoadedRepository(super.path(), true);
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    RepositoryModel *model = m_bootstrap->repositoryModel();
    bool viewsAtFirstFrame = true;
    int childrenAtFirstFrame = -1;
    // A direct connection runs the lambda as the frame is swapped, not later through the event
    // queue, so it records that frame's state. The check against -1 keeps only the first frame.
    connect(window(), &QQuickWindow::frameSwapped, this, [&] {
        if (childrenAtFirstFrame >= 0)
            return;
        viewsAtFirstFrame = window()->findChild<QObject *>(QStringLiteral("repositoryChooser")) != nullptr;
        childrenAtFirstFrame = model->roots().first()->children.size();
    }, Qt::DirectConnection);
    // Right after start(), before exposure, nothing is ready and no operation runs.
    QVERIFY(!m_bootstrap->isReady());
    QVERIFY(!state()->hasActiveAction());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QTRY_VERIFY(childrenAtFirstFrame >= 0);
    QVERIFY(!viewsAtFirstFrame);
    QCOMPARE(childrenAtFirstFrame, 0);

    QTRY_VERIFY_WITH_TIMEOUT(m_bootstrap->isReady(), 30000);
    QObject *tree = window()->findChild<QObject *>(QStringLiteral("repositoryView"));
    QVERIFY(tree);
    // Once ready, the superproject's root has one child: the libs/inner submodule.
    QCOMPARE(model->roots().first()->children.size(), 1);
    QVariant expanded;
    // isExpanded is called on the QML tree with row 0's index wrapped in a QVariant. It must
    // report the expansion remembered by rememberLoadedRepository(..., true).
    QVERIFY(QMetaObject::invokeMethod(tree, "isExpanded", Q_RETURN_ARG(QVariant, expanded),
                                      Q_ARG(QVariant, QVariant::fromValue(model->index(0, 0)))));
    QVERIFY(expanded.toBool());
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 20000);
}

void TestMainWindow::partsMadeOnFirstUse_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"settingsPopup", "userDataPopup", "workflowChooser", "switchBranchPopup",
                             "newRepositoryView", "cloneRepositoryView"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// What the first view does not show is not made at start; asking for it by name makes it,
// once.
void TestMainWindow::partsMadeOnFirstUse()
{
    QFETCH(QString, name);
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);
    QVERIFY(start());
    // Absent before the first request; the second request returns the same object, and an unknown
    // name gives null.
    QVERIFY(!window()->findChild<QObject *>(name));
    QObject *made = state()->getQMLObject(name);
    QVERIFY(made);
    QCOMPARE(made->objectName(), name);
    QCOMPARE(window()->findChild<QObject *>(name), made);
    QCOMPARE(state()->getQMLObject(name), made);
    QVERIFY(!state()->getQMLObject(QStringLiteral("noSuchPart")));
}

void TestMainWindow::controlsWithoutOperationsAreAbsent()
{
    testsupport::ScratchRepo repo(QStringLiteral("controls"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    m_guard->allow(QStringLiteral("was not found"));
    rememberLoadedRepository(repo.path(), false);
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);
    // A single-commit repository with no remote, so some controls may have no operation and be
    // absent.
    QVERIFY(start());
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 10000);
    QTRY_VERIFY(!state()->hasActiveAction());
    QTest::qWait(400); // the column's slide
    // Every control shown does something: it opens its view.
    int shown = 0;
    for (const char *name : {"controlButtonUpdate", "controlButtonCommit", "controlButtonPush",
                             "controlButtonMerge", "controlButtonBranch"}) {
        // Absent controls are skipped. Each one shown must leave the Overview when clicked, and is
        // cancelled back before the next.
        if (!testsupport::findItem(window(), name))
            continue;
        ++shown;
        QVERIFY(testsupport::clickItem(window(), name));
        QTRY_VERIFY2(state()->mainState() != QStringLiteral("Overview"), name);
        state()->onCancelActiveAction();
        QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    }
    // A column without controls is no grey strip: the action area takes its place.
    QQuickItem *column = testsupport::findItem(window(), "controlColumn");
    QQuickItem *area = testsupport::findItem(window(), "actionArea");
    QVERIFY(area);
    QCOMPARE(column != nullptr, shown > 0);
    // The action area starts at the column's right edge, or at x 0 when no column exists.
    QCOMPARE(area->x(), column ? column->x() + column->width() : 0.0);
}

void TestMainWindow::footerRunsTheRepositoryShell()
{
    // A remembered, loaded repository and an open footer: the footer starts the
    // repository's own shell, and the command log of git operations lands in it.
    testsupport::ScratchRepo repo(QStringLiteral("shell repo"));
    repo.commitFile(QStringLiteral("a.txt"), "a\n");
    // A fixed shell makes the typed commands and their output predictable. The relay program is
    // taken from the tests' binary folder.
    qputenv("SHELL", "/bin/sh");
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
    // A repository without upstream: the tracking-branch lookup says so in the log.
    m_guard->allow(QStringLiteral("was not found"));
    rememberLoadedRepository(repo.path(), false);
    QSettings().setValue(QStringLiteral("footerOpen"), true);
    QVERIFY(start());
    QQuickItem *terminal = nullptr;
    // The assignment inside the retried condition keeps the item once it appears, within 10 s.
    QTRY_VERIFY_WITH_TIMEOUT((terminal = testsupport::findItem(window(), QStringLiteral("repositoryTerminal"))), 10000);
    QVERIFY(terminal->inherits("TerminalScreen"));
    // Joins the text of every child item that has some, so output can be searched whatever row it
    // lands on.
    auto screenText = [terminal] {
        QStringList lines;
        for (QQuickItem *item : terminal->findChildren<QQuickItem *>()) {
            const QString text = item->property("text").toString();
            if (!text.isEmpty())
                lines << text;
        }
        return lines.join(QLatin1Char('\n'));
    };
    terminal->forceActiveFocus();
    QTest::qWait(300);
    // The screen shows the typed line as "in-$((6*7))". Only a running shell prints "in-42", so
    // the check below proves execution, not echo.
    for (QChar c : QStringLiteral("echo in-$((6*7))"))
        QTest::keyClick(window(), c.toLatin1());
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(QStringLiteral("in-42")), 10000);
    // The shell runs in the repository.
    for (QChar c : QStringLiteral("pwd"))
        QTest::keyClick(window(), c.toLatin1());
    QTest::keyClick(window(), Qt::Key_Return);
    // The scratch repository's folder ends in "shell repo", so pwd shows the shell started in the
    // repository.
    QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(QStringLiteral("/shell repo")), 10000);
    // Text sent through the command log, then finished, must appear on the same terminal screen as
    // the shell.
    state()->terminalOut(QStringLiteral("git status\n"));
    state()->terminalOutFinish();
    QTRY_VERIFY_WITH_TIMEOUT(screenText().contains(QStringLiteral("git status")), 10000);
    // Unset so the shell choice does not carry into later tests.
    qunsetenv("SHELL");
}

LORVANE_TEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"


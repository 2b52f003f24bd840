#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/RepositoryModel.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

// The whole window from the keyboard: the order Tab walks, the focus mark on every stop,
// and real operations done with keys alone, checked with git.
class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void tabOrder_data();
    void tabOrder();
    void everyStopIsMarked_data();
    void everyStopIsMarked();
    void workflowChosenWithArrows();
    void logRowsMoveWithArrows();
    void branchLabelMenuWithArrows();
    void openRepositoryAndDiscardWithKeys();

private:
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    QObject *repositoryModel() const { return m_bootstrap->repositoryModel(); }
    QString focusName() const { return testsupport::describe(window()->activeFocusItem()); }
    // Presses Tab until the named item has the focus (false when the walk comes round).
    bool tabTo(const QString &name);
    // Brings the window into the scene and puts the focus where a walk starts.
    void showScene(const QString &scene);
    // Focus on the window's background, as when it has just come up: Tab starts at the
    // first control, Shift+Tab at the last.
    void focusBackground();
    QStringList walk(bool backwards);
    int visibleFocusMarks() const;
    // After a box or overlay has gone, Tab still finds a control (the focus is not lost).
    bool tabFindsAControl();
    // The stops of `chain` that show no focus mark, or more than one.
    QStringList unmarked(const QList<QQuickItem *> &chain);
    // The overview's commit list, with the keyboard on its commits.
    QQuickItem *focusOverviewLog();

    testsupport::WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
    testsupport::ScratchRepo *m_repo = nullptr;
};

namespace {

// The list rotated so that it starts with `first` (unchanged when `first` is missing).
QStringList startingWith(QStringList list, const QString &first)
{
    const int at = list.indexOf(first);
    if (at > 0)
        list = list.mid(at) + list.mid(0, at);
    return list;
}

QStringList reversed(const QStringList &list)
{
    QStringList out;
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        out << *it;
    return out;
}

bool isTextInput(QQuickItem *item)
{
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
           && !item->property("readOnly").toBool();
}

int countVisibleMarks(QQuickItem *item)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return 0;
    int count = item->objectName() == QLatin1String("focusMark") ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countVisibleMarks(child);
    return count;
}

}

void TestKeyboard::initTestCase()
{
    lorvane::Bootstrap::setIdentity();
    QSettings().clear();
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);
    // A published project with two changed files: tasks, diffs and a log on the overview.
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    m_repo = new testsupport::ScratchRepo(QStringLiteral("keys project"));
    m_repo->commitFile(QStringLiteral("a.txt"), "first\n", QStringLiteral("Start"));
    m_repo->commitFile(QStringLiteral("b.txt"), "second\n", QStringLiteral("Add b"));
    m_repo->addRemote(QStringLiteral("origin"), origin.path());
    m_repo->write(QStringLiteral("a.txt"), "first, changed\n");
    testsupport::rememberRepository(m_repo->path());

    m_guard = new testsupport::WarningGuard;
    // The folder dialog is the platform's widget dialog; its window warns that the offscreen
    // platform ignores size hints, raising and keyboard grabs.
    m_guard->allow(QStringLiteral("This plugin does not support"));
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 20000);
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("overviewLog")));
    QTest::qWait(400); // the control column's slide
}

void TestKeyboard::cleanupTestCase()
{
    m_bootstrap->shutDown();
    delete m_bootstrap;
    delete m_repo;
    QCOMPARE(m_guard->warnings(), QStringList());
    delete m_guard;
}

bool TestKeyboard::tabTo(const QString &name)
{
    QStringList seen;
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(window(), Qt::Key_Tab);
        const QString now = focusName();
        if (now == name)
            return true;
        if (seen.contains(now))
            break;
        seen << now;
    }
    qWarning("Tab did not reach %s; it went %s", qPrintable(name), qPrintable(seen.join(QStringLiteral(", "))));
    return false;
}

int TestKeyboard::visibleFocusMarks() const
{
    return countVisibleMarks(window()->contentItem());
}

void TestKeyboard::showScene(const QString &scene)
{
    if (scene == QLatin1String("question")) {
        state()->questionBox(QStringLiteral("Keys"), QStringLiteral("Go on?"), [](bool) {});
        QTRY_VERIFY(window()->activeFocusItem()
                    && window()->activeFocusItem()->objectName().startsWith(QLatin1String("messageBox")));
        return;
    }
    if (scene == QLatin1String("CommitView"))
        state()->onStartCommit();
    QTRY_COMPARE(state()->mainState(), scene);
    QTest::qWait(300); // the view's slide
    focusBackground();
}

void TestKeyboard::focusBackground()
{
    QQuickItem *background = testsupport::findItem(window(), QStringLiteral("background"));
    QVERIFY(background);
    background->forceActiveFocus();
    QCOMPARE(window()->activeFocusItem(), background);
}

QStringList TestKeyboard::walk(bool backwards)
{
    QStringList names;
    const QList<QQuickItem *> chain = testsupport::tabChain(window(), backwards);
    for (QQuickItem *item : chain)
        names << testsupport::describe(item);
    return names;
}

void TestKeyboard::tabOrder_data()
{
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QStringList>("expected");
    const QStringList top{"chooserHead", "headLineName", "headLineBranch", "headLineRefresh", "headLineTodo",
                          "headLineStash", "headLineTools", "headLineWorkflow", "controlButtonUpdate",
                          "controlButtonCommit", "controlButtonPush", "controlButtonMerge",
                          "controlButtonBranch", "controlSettings"};
    const QStringList footer{"terminalToggle", "versionString", "helpIcon"};
    QTest::newRow("overview") << "Overview"
                              << top + QStringList{"taskCommitButton", "fetchButton", "startNew", "overviewDiffs",
                                                   "overviewLog"} + footer;
    QTest::newRow("commit view") << "CommitView"
                                 << top + QStringList{"plainStageAll", "plainDiscardAll", "commitFile:a.txt",
                                                      "commitBranchCheckBox", "amendCheckBox", "commitTitleText",
                                                      "commitBodyInput", "commitButton"} + footer;
    QTest::newRow("question box") << "question" << QStringList{"messageBoxYes", "messageBoxNo"};
}

// Tab walks every control in reading order, each with its mark, and comes round to the
// start; Shift+Tab walks the same stops backwards.
void TestKeyboard::tabOrder()
{
    QFETCH(QString, scene);
    QFETCH(QStringList, expected);
    showScene(scene);
    QQuickItem *start = window()->activeFocusItem();
    QStringList forward;
    const QList<QQuickItem *> chain = testsupport::tabChain(window());
    for (QQuickItem *item : chain)
        forward << testsupport::describe(item);
    qInfo("Tab order (%s): %s", qPrintable(scene), qPrintable(forward.join(QStringLiteral(" > "))));
    forward = startingWith(forward, expected.value(0));
    QCOMPARE(forward, expected);

    const QStringList unmarkedStops = unmarked(chain);
    QVERIFY2(unmarkedStops.isEmpty(), qPrintable(unmarkedStops.join(QStringLiteral(", "))));

    start->forceActiveFocus();
    QStringList backward = walk(true);
    qInfo("Shift+Tab order (%s): %s", qPrintable(scene), qPrintable(backward.join(QStringLiteral(" > "))));
    QCOMPARE(startingWith(reversed(backward), expected.value(0)), expected);

    if (scene == QLatin1String("question")) {
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!state()->getQMLObject(QStringLiteral("messageBox"))->property("open").toBool());
    } else if (scene != QLatin1String("Overview")) {
        state()->onCancelActiveAction();
        QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    }
}

bool TestKeyboard::tabFindsAControl()
{
    QTest::keyClick(window(), Qt::Key_Tab);
    QQuickItem *focus = window()->activeFocusItem();
    return focus && focus->activeFocusOnTab();
}

QStringList TestKeyboard::unmarked(const QList<QQuickItem *> &chain)
{
    // Every stop shows where the keyboard is: one mark, or the text cursor of an input.
    QStringList out;
    for (QQuickItem *item : chain) {
        item->forceActiveFocus(Qt::TabFocusReason);
        if (!isTextInput(item) && visibleFocusMarks() != 1)
            out << QStringLiteral("%1 (%2 marks)").arg(testsupport::describe(item)).arg(visibleFocusMarks());
    }
    return out;
}

void TestKeyboard::everyStopIsMarked_data()
{
    QTest::addColumn<QString>("scene");
    for (const char *scene : {"UpdateView", "PushView", "MergeView", "BranchView", "settingsPopup",
                              "workflowChooser", "switchBranchPopup", "helpOverlay"})
        QTest::newRow(scene) << QString::fromLatin1(scene);
}

// The other views and the popups: Tab reaches their controls, each with its mark.
void TestKeyboard::everyStopIsMarked()
{
    QFETCH(QString, scene);
    // Views are made by opening them, popups when first asked for.
    QObject *popup = scene.endsWith(QLatin1String("View")) || scene == QLatin1String("helpOverlay")
                         ? nullptr
                         : state()->getQMLObject(scene);
    if (scene.endsWith(QLatin1String("View"))) {
        QVERIFY(QMetaObject::invokeMethod(state(), qPrintable(QStringLiteral("onStart") + scene.chopped(4))));
        QTRY_COMPARE(state()->mainState(), scene);
        QTest::qWait(300); // the view's slide
        focusBackground();
    } else if (scene == QLatin1String("helpOverlay")) {
        QTest::keyClick(window(), Qt::Key_F1);
        QTRY_VERIFY(testsupport::findItem(window(), scene));
    } else {
        QVERIFY(popup);
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
    }
    const QList<QQuickItem *> chain = testsupport::tabChain(window());
    QStringList names;
    for (QQuickItem *item : chain)
        names << testsupport::describe(item);
    qInfo("Tab order (%s): %s", qPrintable(scene), qPrintable(names.join(QStringLiteral(" > "))));
    const QStringList unmarkedStops = unmarked(chain);

    if (scene.endsWith(QLatin1String("View"))) {
        state()->onCancelActiveAction();
    } else {
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!testsupport::findItem(window(), QStringLiteral("helpOverlay")));
        QTRY_VERIFY(!popup || !popup->property("visible").toBool());
    }
    QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    QVERIFY2(tabFindsAControl(), qPrintable(focusName()));
    QVERIFY(chain.size() > 1);
    QVERIFY2(unmarkedStops.isEmpty(), qPrintable(unmarkedStops.join(QStringLiteral(", "))));
}

// The workflow chooser is a group of radio buttons: the arrows move the choice, Return sets it.
void TestKeyboard::workflowChosenWithArrows()
{
    QObject *popup = state()->getQMLObject(QStringLiteral("workflowChooser"));
    QVERIFY(popup);
    const int before = state()->workflow();
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    QTRY_COMPARE(testsupport::describe(window()->activeFocusItem()),
                 QStringLiteral("workflowChoice%1").arg(before));
    // From "No workflow" down to "git-flow", up to "feature-branch", down past the end.
    for (int i = 0; i < before; ++i)
        QTest::keyClick(window(), Qt::Key_Up);
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Down);
    QCOMPARE(testsupport::describe(window()->activeFocusItem()), QStringLiteral("workflowChoice2"));
    QVERIFY(testsupport::findItem(window(), QStringLiteral("workflowChoice2"))->property("checked").toBool());
    QTest::keyClick(window(), Qt::Key_Up);
    QCOMPARE(testsupport::describe(window()->activeFocusItem()), QStringLiteral("workflowChoice1"));
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Down);
    QCOMPARE(testsupport::describe(window()->activeFocusItem()), QStringLiteral("workflowChoice3"));
    QTest::keyClick(window(), Qt::Key_Up);
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(!popup->property("visible").toBool());
    QCOMPARE(state()->workflow(), 2);
    QTRY_VERIFY(!state()->hasActiveAction());
    // Back as it was.
    QMetaObject::invokeMethod(popup, "open");
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("workflowChoice%1").arg(before)));
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("workflowSet")));
    QTRY_VERIFY(!popup->property("visible").toBool());
    QCOMPARE(state()->workflow(), before);
    QTRY_VERIFY(!state()->hasActiveAction());
}

// The commits of the overview are one stop: the arrows move the marked row, Return opens it.
QQuickItem *TestKeyboard::focusOverviewLog()
{
    if (!QTest::qWaitFor([this] { return state()->mainState() == QLatin1String("Overview"); }, 5000))
        return nullptr;
    focusBackground();
    if (!tabTo(QStringLiteral("overviewLog")))
        return nullptr;
    return testsupport::findItem(window(), QStringLiteral("overviewLog"))->property("list").value<QQuickItem *>();
}

namespace {
QQuickItem *rowOf(QQuickItem *list, int row)
{
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    return item;
}
} // namespace

void TestKeyboard::logRowsMoveWithArrows()
{
    QQuickItem *list = focusOverviewLog();
    QVERIFY(list);
    auto rowOpen = [list](int row) {
        QQuickItem *item = rowOf(list, row);
        return item && item->property("open").toBool();
    };
    const char *keyRow = "keyRow";
    QCOMPARE(list->property(keyRow).toInt(), 0);
    QTest::keyClick(window(), Qt::Key_Down);
    QCOMPARE(list->property(keyRow).toInt(), 1);
    QTest::keyClick(window(), Qt::Key_Down);
    QCOMPARE(list->property(keyRow).toInt(), 1); // the last commit stays marked
    QCOMPARE(focusName(), QStringLiteral("overviewLog"));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(rowOpen(1));
    QVERIFY(!rowOpen(0));
    QTest::keyClick(window(), Qt::Key_Up);
    QCOMPARE(list->property(keyRow).toInt(), 0);
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(rowOpen(0));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(!rowOpen(0));
    QCOMPARE(focusName(), QStringLiteral("overviewLog"));
}

// Right moves from a commit onto its branch labels, Return opens the label's menu as a
// click does, Left goes back to the commit; moving to another commit leaves the label.
void TestKeyboard::branchLabelMenuWithArrows()
{
    QQuickItem *list = focusOverviewLog();
    QVERIFY(list);
    QTRY_COMPARE(list->property("keyRow").toInt(), 0);
    QQuickItem *head = rowOf(list, 0);
    QVERIFY(head);
    // The newest commit carries the branch "main".
    QTRY_VERIFY(head->property("labelCount").toInt() >= 1);
    QCOMPARE(head->property("markedLabel").toInt(), -1);
    QTest::keyClick(window(), Qt::Key_Right);
    QCOMPARE(head->property("markedLabel").toInt(), 0);
    for (int i = 0; i < 5; ++i) // stays on the last label
        QTest::keyClick(window(), Qt::Key_Right);
    QCOMPARE(head->property("markedLabel").toInt(), head->property("labelCount").toInt() - 1);
    while (head->property("markedLabel").toInt() > 0)
        QTest::keyClick(window(), Qt::Key_Left);

    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("refMenuCopy")));
    QVERIFY(!head->property("open").toBool()); // the label's menu, not the commit
    QTest::keyClick(window(), Qt::Key_Escape);
    QTRY_VERIFY(!testsupport::findItem(window(), QStringLiteral("refMenuCopy")));
    QTRY_COMPARE(focusName(), QStringLiteral("overviewLog"));

    QTest::keyClick(window(), Qt::Key_Left);
    QCOMPARE(head->property("markedLabel").toInt(), -1);
    QTest::keyClick(window(), Qt::Key_Right);
    QTest::keyClick(window(), Qt::Key_Down);
    QCOMPARE(list->property("keyRow").toInt(), 1);
    QCOMPARE(head->property("markedLabel").toInt(), -1);
    QTest::keyClick(window(), Qt::Key_Up);
}

// Opening a repository through the chooser's dialog, and discarding a file's changes
// after answering the question, all with keys.
void TestKeyboard::openRepositoryAndDiscardWithKeys()
{
    testsupport::ScratchRepo second(QStringLiteral("second project"));
    second.commit({{QStringLiteral("keep.txt"), "keep\n"}, {QStringLiteral("drop.txt"), "drop\n"}});
    second.write(QStringLiteral("keep.txt"), "keep, changed\n");
    second.write(QStringLiteral("drop.txt"), "drop, changed\n");

    focusBackground();
    QVERIFY(tabTo(QStringLiteral("chooserHead")));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_COMPARE(state()->chooserState(), QStringLiteral("open"));
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("chooserAdd")));
    QVERIFY(tabTo(QStringLiteral("chooserAdd")));
    QTest::keyClick(window(), Qt::Key_Return);
    QFileDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&dialog] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(widget); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }, 5000));
    QTRY_VERIFY(QApplication::focusWidget() && dialog->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), second.path());
    // The dialog goes away while Return is down: no release for a widget that is gone.
    QPointer<QWidget> field = QApplication::focusWidget();
    QTest::keyPress(field, Qt::Key_Return);
    if (field)
        QTest::keyRelease(field, Qt::Key_Return);
    // The window is active again once the dialog has gone (a window manager's work).
    window()->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window()));
    QTRY_COMPARE_WITH_TIMEOUT(repositoryModel()->property("selectionName").toString(),
                              QStringLiteral("second project"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 20000);
    // The overview showed the first repository already; the chooser closes once the second
    // one's load has put its overview in place.
    QTRY_COMPARE_WITH_TIMEOUT(state()->chooserState(), QString(), 20000);
    // A repository without a workflow asks for one; Escape leaves it so.
    if (QTest::qWaitFor([this] { return testsupport::findItem(window(), QStringLiteral("workflowChoice0")) != nullptr; },
                        3000)) {
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!testsupport::findItem(window(), QStringLiteral("workflowChoice0")));
    }
    // The head line shows the branch git has checked out.
    QTRY_COMPARE(testsupport::findItem(window(), QStringLiteral("headLineBranch"))->property("text").toString(),
                 QStringLiteral("Branch: ") + QString::fromUtf8(second.git({"branch", "--show-current"}).trimmed()));

    focusBackground();
    QVERIFY(tabTo(QStringLiteral("controlButtonCommit")));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_COMPARE(state()->mainState(), QStringLiteral("CommitView"));
    QTRY_COMPARE(focusName(), QStringLiteral("commitTitleText"));
    // The empty title shows what it is for while it has the keyboard.
    QQuickItem *titleInput = testsupport::findItem(window(), QStringLiteral("commitTitleInput"));
    QVERIFY(titleInput);
    QCOMPARE(titleInput->property("text").toString(), QString());
    bool placeholderShown = false;
    for (QQuickItem *child : titleInput->childItems())
        placeholderShown |= child->isVisible() && child->property("text").toString() == QLatin1String("Description");
    QVERIFY(placeholderShown);
    QVERIFY(tabTo(QStringLiteral("commitFile:drop.txt")));
    QTest::keyClick(window(), Qt::Key_Menu);
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("menuDiscard")));
    QTest::keyClick(window(), Qt::Key_Down); // Copy Filename
    QTest::keyClick(window(), Qt::Key_Down); // Discard Changes
    QTest::keyClick(window(), Qt::Key_Return);
    QObject *box = state()->getQMLObject(QStringLiteral("messageBox"));
    QTRY_VERIFY(box->property("open").toBool());
    QTRY_VERIFY(focusName().startsWith(QLatin1String("messageBox")));
    QTest::keyClick(window(), Qt::Key_Y);
    QTRY_VERIFY(!box->property("open").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(second.git({"status", "--porcelain"})),
                              QStringLiteral(" M keep.txt\n"), 10000);
    QCOMPARE(second.read(QStringLiteral("drop.txt")), QByteArray("drop\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 10000);
    // The discarded file's row has gone with the keyboard on it: a stop of the view has it
    // now, and Tab goes on from there.
    QTRY_VERIFY(!testsupport::findItem(window(), QStringLiteral("commitFile:drop.txt")));
    QTRY_VERIFY2(window()->activeFocusItem() && window()->activeFocusItem()->activeFocusOnTab(),
                 qPrintable(focusName()));
    QVERIFY2(tabFindsAControl(), qPrintable(focusName()));
    m_guard->clear();
}

LORVANE_TEST_MAIN(TestKeyboard)
#include "tst_Keyboard.moc"

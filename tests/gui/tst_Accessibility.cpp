/*
 * Checks, for each of nineteen scenes of the running application, that a screen reader can read
 * every control in it. initTestCase builds one scratch repository with a tag, a remote, a side
 * branch and an uncommitted change, starts the application once and waits until it rests idle in
 * the Overview. Each data row then opens its scene through showScene, collects offenders, and
 * closes the scene again through leaveScene, which for most scenes also waits for the Overview to
 * return. offenders walks two trees: the accessibility tree for controls without a name, and the
 * item tree for keyboard-focusable items that the accessibility tree lacks or does not show as a
 * named control. A warning guard held from before startup to after shutdown must have caught no
 * warnings.
 */
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QAccessible>
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSet>
#include <QTest>
#include <QUrl>

// What a screen reader gets of each view: every control it finds has a name, and every
// control the keyboard reaches is one it finds, with a role that says what it is.
class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyControlIsNamed_data();
    void everyControlIsNamed();

private:
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    // Opens the scene named by a data row, by an AppState call, a key press or a popup's own open
    // method, and waits until it is up.
    void showScene(const QString &scene);
    // Closes what showScene opened and waits until no action is active; for most scenes it also
    // waits for the Overview.
    void leaveScene(const QString &scene);
    // Popups are made when first asked for: this asks.
    QObject *rootObject(const char *name) const { return state()->getQMLObject(QLatin1String(name)); }
    // Controls the accessibility tree shows without a name, and focusable items that are no
    // named control there.
    QStringList offenders(int *controls) const;

    // Made before the bootstrap and checked only after shutdown, so warnings from startup to
    // shutdown all count.
    testsupport::WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
    // Owned here and deleted in cleanupTestCase, after the application is shut down.
    testsupport::ScratchRepo *m_repo = nullptr;
};

namespace {

// Roles that count as controls: the first walk counts and names only these, and the second walk
// reports a focusable item whose role is outside this set. The set is built once, on first call.
const QSet<QAccessible::Role> &controlRoles()
{
    static const QSet<QAccessible::Role> roles{
        QAccessible::Button,      QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::ComboBox,
        QAccessible::EditableText, QAccessible::SpinBox, QAccessible::Slider,      QAccessible::List,
        QAccessible::ListItem,    QAccessible::Tree,     QAccessible::TreeItem,    QAccessible::MenuItem,
        QAccessible::ButtonMenu,  QAccessible::ButtonDropDown, QAccessible::Link,  QAccessible::PageTab,
        QAccessible::Table,       QAccessible::PopupMenu};
    return roles;
}

// Names the interface's object for a report: a Quick item through testsupport::describe, any other
// object by its class name, and an empty string when the interface has no object.
QString where(QAccessibleInterface *face)
{
    QObject *object = face->object();
    auto *item = qobject_cast<QQuickItem *>(object);
    return item ? testsupport::describe(item) : (object ? QString::fromLatin1(object->metaObject()->className()) : QString());
}

// Returns how many controls were read.
int collectUnnamed(QAccessibleInterface *face, QStringList *out, int depth = 0)
{
    // A null child, an invisible subtree or a depth past 60 adds nothing, so the walk stops there
    // with all children below.
    if (!face || depth > 60 || face->state().invisible)
        return 0;
    int controls = 0;
    if (controlRoles().contains(face->role())) {
        ++controls;
        // Trimmed, so a name of only spaces counts as missing; the role is printed in hex, so role
        // 43 shows as "2b".
        if (face->text(QAccessible::Name).trimmed().isEmpty())
            *out << QStringLiteral("unnamed %1: %2").arg(QString::number(int(face->role()), 16), where(face));
    }
    // Controls inside controls are read too, and their counts add up into the one total for the
    // scene.
    for (int i = 0; i < face->childCount(); ++i)
        controls += collectUnnamed(face->child(i), out, depth + 1);
    return controls;
}

// An item counts as shown only if it and every ancestor up to the root are visible with opacity
// above zero.
bool shown(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    }
    return true;
}

void collectUnreadable(QQuickItem *item, QStringList *out)
{
    // A hidden or fully transparent item is skipped together with its whole subtree.
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    // Only items the Tab key can reach are judged, and only while enabled; shown() also looks at
    // ancestors above the item the walk started from.
    if (item->activeFocusOnTab() && item->isEnabled() && shown(item)) {
        // The three findings are tried in order, so an item gets only the first that applies: no
        // interface, then a role outside controlRoles, then an empty name.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
        if (!face)
            *out << QStringLiteral("not accessible: %1").arg(testsupport::describe(item));
        else if (!controlRoles().contains(face->role()))
            *out << QStringLiteral("role %1 is no control: %2").arg(QString::number(int(face->role()), 16),
                                                                  testsupport::describe(item));
        else if (face->text(QAccessible::Name).trimmed().isEmpty())
            *out << QStringLiteral("unnamed: %1").arg(testsupport::describe(item));
    }
    for (QQuickItem *child : item->childItems())
        collectUnreadable(child, out);
}

}

void TestAccessibility::initTestCase()
{
    // Controls set their roles only while accessibility is active, as it is with a reader.
    QAccessible::setActive(true);
    lorvane::Bootstrap::setIdentity();
    // Stored settings are cleared so nothing from an earlier run changes what the views show.
    QSettings().clear();
    QSettings().setValue(QStringLiteral("showHelpOverlay"), false);
    // A published project with a change, a branch to merge and a tag: every view has rows.
    testsupport::ScratchRepo origin(QStringLiteral("origin.git"), true);
    // The steps that follow leave "main" checked out with a.txt changed and uncommitted, a v1.0
    // tag on the first commit, and feature/x one commit ahead, so the commit, push, merge and
    // branch views all have rows.
    m_repo = new testsupport::ScratchRepo(QStringLiteral("reader project"));
    m_repo->commitFile(QStringLiteral("a.txt"), "first\n", QStringLiteral("Start"));
    m_repo->tag(QStringLiteral("v1.0"));
    m_repo->addRemote(QStringLiteral("origin"), origin.path());
    const QString main = m_repo->currentBranch();
    m_repo->branch(QStringLiteral("feature/x"));
    m_repo->checkout(QStringLiteral("feature/x"));
    m_repo->commitFile(QStringLiteral("b.txt"), "feature\n", QStringLiteral("Feature"));
    m_repo->checkout(main);
    m_repo->write(QStringLiteral("a.txt"), "first, changed\n");
    testsupport::rememberRepository(m_repo->path());

    m_guard = new testsupport::WarningGuard;
    m_bootstrap = new lorvane::Bootstrap;
    // The repository and the settings must be ready before start, since the application reads them
    // while starting.
    QVERIFY(m_bootstrap->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    // The Overview must be reached and any running action finished before the first row, since
    // every row starts from this state.
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 20000);
    QTest::qWait(400); // the control column's slide
}

void TestAccessibility::cleanupTestCase()
{
    // The application is shut down before the repository it works in is deleted.
    m_bootstrap->shutDown();
    delete m_bootstrap;
    delete m_repo;
    // Checked last so warnings logged during shutdown count as well.
    QCOMPARE(m_guard->warnings(), QStringList());
    delete m_guard;
}

// Only the accessibility walk sets the count of controls; the item walk adds offenders only.
// Repeated identical lines are reported once.
QStringList TestAccessibility::offenders(int *controls) const
{
    QStringList out;
    *controls = collectUnnamed(QAccessible::queryAccessibleInterface(window()), &out);
    collectUnreadable(window()->contentItem(), &out);
    out.removeDuplicates();
    return out;
}

void TestAccessibility::showScene(const QString &scene)
{
    // Each of these scenes is opened by an AppState slot named as text; invokeMethod returns false
    // for a name the meta-object does not know, which fails the row.
    const QMap<QString, const char *> views{{QStringLiteral("UpdateView"), "onStartUpdate"},
                                             {QStringLiteral("CommitView"), "onStartCommit"},
                                             {QStringLiteral("PushView"), "onStartPush"},
                                             {QStringLiteral("MergeView"), "onStartMerge"},
                                             {QStringLiteral("BranchView"), "onStartBranch"}};
    // The Overview is the resting state, so it is only confirmed.
    if (scene == QLatin1String("Overview")) {
        QCOMPARE(state()->mainState(), scene);
    } else if (views.contains(scene)) {
        QVERIFY(QMetaObject::invokeMethod(state(), views.value(scene)));
        QTRY_COMPARE(state()->mainState(), scene);
    } else if (scene == QLatin1String("NewRepositoryView")) {
        state()->startCreateNewRepository();
        QTRY_COMPARE(state()->mainState(), scene);
    } else if (scene == QLatin1String("CloneRepositoryView")) {
        state()->startCloneFromServer();
        QTRY_COMPARE(state()->mainState(), scene);
    } else if (scene == QLatin1String("GuideView") || scene == QLatin1String("Scanning")) {
        // Both states are forced through the override and need no wait for an action.
        state()->setMainStateOverride(scene == QLatin1String("GuideView") ? AppState::MainStateGuideView
                                                                            : AppState::MainStateScanning);
    } else if (scene == QLatin1String("chooser")) {
        state()->onClickedHeadLine();
        QTRY_COMPARE(state()->chooserState(), QStringLiteral("open"));
    } else if (scene == QLatin1String("question")) {
        // The two question boxes differ in their callback: one takes yes or no, the other takes
        // the typed text.
        state()->questionBox(QStringLiteral("Sure?"), QStringLiteral("Go on?"), [](bool) {});
    } else if (scene == QLatin1String("text question")) {
        state()->questionBox(QStringLiteral("Name"), QStringLiteral("Your name:"),
                             std::function<void(QString)>([](QString) {}), false);
    } else if (scene == QLatin1String("error")) {
        state()->messageBox(QStringLiteral("Failed"), QStringLiteral("Something broke."));
    } else if (scene == QLatin1String("help overlay")) {
        QTest::keyClick(window(), Qt::Key_F1);
        QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("helpOverlay")));
    } else {
        // A popup of the root window.
        QObject *popup = rootObject(qPrintable(scene));
        QVERIFY2(popup, qPrintable(scene));
        // The branch popup is opened with a starting branch name, here "main", instead of its
        // plain open.
        if (scene == QLatin1String("switchBranchPopup"))
            QMetaObject::invokeMethod(popup, "openFrom", Q_ARG(QVariant, QStringLiteral("main")));
        else
            QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
    }
    // Fixed wait so the accessibility tree is read after animations have ended.
    QTest::qWait(300); // slides and fades
}

void TestAccessibility::leaveScene(const QString &scene)
{
    // Clearing the override hands the main state back to the application.
    if (scene == QLatin1String("GuideView") || scene == QLatin1String("Scanning")) {
        state()->setMainStateOverride(AppState::MainStateStateNone);
    } else if (scene == QLatin1String("chooser")) {
        // The head line toggles the chooser, so a second click closes it.
        state()->onClickedHeadLine();
        QTRY_VERIFY(state()->chooserState() != QLatin1String("open"));
    } else if (scene == QLatin1String("question") || scene == QLatin1String("text question")
               || scene == QLatin1String("error") || scene == QLatin1String("help overlay")) {
        // Escape closes the message box or the help overlay; both checks run for all four scenes,
        // and each holds for the one not shown.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTRY_VERIFY(!state()->getQMLObject(QStringLiteral("messageBox"))->property("open").toBool());
        QTRY_VERIFY(!testsupport::findItem(window(), QStringLiteral("helpOverlay")));
    } else if (scene.endsWith(QLatin1String("Popup")) || scene == QLatin1String("workflowChooser")) {
        // Both calls look the popup up again by name, then wait until it is hidden.
        QMetaObject::invokeMethod(rootObject(qPrintable(scene)), "close");
        QTRY_VERIFY(!rootObject(qPrintable(scene))->property("visible").toBool());
    } else if (scene.endsWith(QLatin1String("RepositoryView"))) {
        // These two end by their own Cancel.
        QQuickItem *view = testsupport::findItem(window(), scene.at(0).toLower() + scene.mid(1));
        // The view's object name is the scene with its first letter lowered, so
        // "NewRepositoryView" is looked up as "newRepositoryView".
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "cancel");
    } else if (scene != QLatin1String("Overview")) {
        // Every other view is an action of its own and ends by cancelling it.
        state()->onCancelActiveAction();
    }
    QTRY_VERIFY(!state()->hasActiveAction());
    // The guide view and the two repository views do not lead back to the Overview, which is why
    // they are the last rows.
    if (scene != QLatin1String("GuideView") && !scene.endsWith(QLatin1String("RepositoryView")))
        QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
}

void TestAccessibility::everyControlIsNamed_data()
{
    QTest::addColumn<QString>("scene");
    // The repository's views and popups first; the last three leave the guide view behind.
    for (const char *scene : {"Overview", "CommitView", "UpdateView", "PushView", "MergeView", "BranchView",
                              "Scanning", "chooser", "question", "text question", "error", "help overlay",
                              "settingsPopup", "workflowChooser", "switchBranchPopup", "userDataPopup",
                              "GuideView", "NewRepositoryView", "CloneRepositoryView"})
        QTest::newRow(scene) << QString::fromLatin1(scene);
}

// The scene is left before the checks, so a failing row still closes its scene for the rows after
// it; the count above zero fails a scene whose walk found no controls at all.
void TestAccessibility::everyControlIsNamed()
{
    QFETCH(QString, scene);
    showScene(scene);
    int controls = 0;
    const QStringList found = offenders(&controls);
    qInfo("%s: %d controls read", qPrintable(scene), controls);
    leaveScene(scene);
    QVERIFY(controls > 0);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

LORVANE_TEST_MAIN(TestAccessibility)
#include "tst_Accessibility.moc"

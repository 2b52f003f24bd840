#include "app/AppState.h"
#include "models/DiffModel.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"
#include "tests/workflows/CommitWindow.h"
#include "tests/workflows/Recorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using testsupport::ScratchRepo;

namespace {

// Five changed lines, each between unchanged ones (two of them look like diff headers).
QByteArray text(const char *first, const char *second, const char *third, const char *fourth, const char *fifth)
{
    return QByteArray("Заголовок: отчёт 2024\n") + first + "\n--\n" + second + "\n++\n" + third + "\n--\n" + fourth
           + "\n==\n" + fifth + "\n";
}
const QByteArray kBase = text("первая строка", "second line", "三行目", "fourth 🙂 line", "fifth line");
const QByteArray kChanged =
    text("первая строка — исправлена", "second line, changed", "三行目を変更", "fourth 🚀 line", "fifth line, changed");

} // namespace

// The commit view driven as a user drives it: clicks, a selection in a diff, the menus, the
// message box, typed text; the repository is checked with git after every step.
class TestCommitView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolsInTheFileAndRangeMenus();
    void formFoldsIntoOneLine();
    void stageTwoLinesAndCommit();
    void revertRangeInWorkingCopy();
    void applyStagedRangeToWorkingCopy();
    void stageAllAndUnstageAll();
    void discardOneFileAndAll();
    void commitWithoutIdentityAsksForIt();
    void fixupFromTheCommitMenu();
    void stageLineWithKeys();
    void longListsShowAPageAtATime();

private:
    QQuickWindow *window() const { return w->window(); }
    AppState *state() const { return w->state(); }
    QQuickItem *item(const QString &name) const { return testsupport::findItem(window(), name); }
    bool rightClick(QQuickItem *target);
    bool chooseMenu(QQuickItem *target, const QString &entry);
    bool clickMenuEntry(const QString &entry);
    // Clicks the named item once it is shown, enabled and no longer moving (lists and menus
    // lay themselves out after a change).
    bool clickSteady(const QString &name);
    QQuickItem *steadyItem(const QString &name);
    // Opens the file's diff (in the staged list when `staged`) and selects from the start of
    // `from` to the end of `to`.
    QQuickItem *selectInDiff(const QString &path, const QString &from, const QString &to, bool staged = false);
    // Right-clicks the middle of the first line of the shown diff that begins with `line`.
    bool rightClickLine(QQuickItem *diff, const QString &line);
    // The arguments a tool was started with (its working folder first), once it has run.
    QStringList toolRecord();
    bool showCommitView();
    // Opens the folded commit form by clicking its line, as a user does.
    bool openForm();

    testsupport::CommitWindow *w = nullptr;
    ScratchRepo *repo = nullptr;
    QString record;
};

void TestCommitView::initTestCase()
{
    w = new testsupport::CommitWindow;
    repo = new ScratchRepo("view");
    repo->commitFile("text.txt", kBase, "Base");
    repo->commitFile("other.txt", "other\n", "Other");
    repo->write("text.txt", kChanged);
    // A tool that writes down how it was started.
    record = testsupport::makeTempDir(QStringLiteral("records")) + QStringLiteral("/record");
    qputenv("TOOL_RECORD", QFile::encodeName(record));
    const QString recorder = recorder::writeExecutable(
        testsupport::makeTempDir(QStringLiteral("bin")) + QStringLiteral("/recorder"), recorder::script());
    QVERIFY(!recorder.isEmpty());
    repo->git({"config", "guitool.Show at line.cmd", "'" + recorder + "' $FILENAME --line $LINE"});
    repo->git({"config", "guitool.Show at line.needsfile", "yes"});
    QVERIFY(w->open(repo->path()));
}

void TestCommitView::cleanupTestCase()
{
    const QStringList warnings = w->guard()->warnings();
    delete w;
    delete repo;
    QCOMPARE(warnings, QStringList());
}

bool TestCommitView::rightClick(QQuickItem *target)
{
    if (!target)
        return false;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, qMin(target->height() / 2, 10.0)));
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool TestCommitView::chooseMenu(QQuickItem *target, const QString &entry)
{
    // A row found before a reload settled may stand for another file by now.
    QQuickItem *settled = target && !target->objectName().isEmpty() ? steadyItem(target->objectName()) : target;
    return settled && rightClick(settled) && clickMenuEntry(entry);
}

QQuickItem *TestCommitView::steadyItem(const QString &name)
{
    QPointF last(-1, -1);
    int still = 0;
    QQuickItem *found = nullptr;
    const bool steady = QTest::qWaitFor(
        [&] {
            found = item(name);
            if (!found || !found->isEnabled() || state()->hasActiveAction()) {
                still = 0;
                return false;
            }
            const QPointF at = found->mapToScene(QPointF(0, 0));
            still = at == last ? still + 1 : 0;
            last = at;
            return still >= 3;
        },
        10000);
    return steady ? found : nullptr;
}

bool TestCommitView::clickSteady(const QString &name)
{
    return steadyItem(name) && testsupport::clickItem(window(), name);
}

bool TestCommitView::clickMenuEntry(const QString &entry)
{
    // Clicked only once the menu has opened and laid its entries out.
    if (!QTest::qWaitFor(
            [&] {
                QQuickItem *it = item(entry);
                QObject *menu = it ? it->property("menu").value<QObject *>() : nullptr;
                return it && it->isEnabled() && menu && menu->property("opened").toBool();
            },
            5000))
        return false;
    return clickSteady(entry);
}

bool TestCommitView::showCommitView()
{
    if (state()->mainState() != QLatin1String("CommitView") && !testsupport::clickItem(window(), "controlButtonCommit"))
        return false;
    return QTest::qWaitFor([this] { return state()->mainState() == QLatin1String("CommitView") && item("commitForm"); });
}

bool TestCommitView::openForm()
{
    if (item("collapsedCommitTitle") && !clickSteady("collapsedCommitTitle"))
        return false;
    return QTest::qWaitFor([this] { return item("commitTitleText"); }, 5000);
}

QQuickItem *TestCommitView::selectInDiff(const QString &path, const QString &from, const QString &to, bool staged)
{
    const QString diffName = (staged ? "stagedDiff:" : "fileDiff:") + path;
    const QString fileName = (staged ? "stagedFile:" : "commitFile:") + path;
    if (!item(diffName)) {
        if (!QTest::qWaitFor([&] { return item(fileName); }, 10000))
            return nullptr;
        testsupport::clickItem(window(), fileName);
        if (!QTest::qWaitFor([&] { return item(diffName); }, 10000))
            return nullptr;
    }
    QQuickItem *diff = item(diffName);
    const QString shown = diff->property("text").toString();
    // What the view shows as plain text: the positions a selection by mouse gives.
    QString plain;
    QMetaObject::invokeMethod(diff, "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                              Q_ARG(int, diff->property("length").toInt()));
    const int start = plain.indexOf(from);
    const int end = plain.indexOf(to, start) + to.size();
    if (start < 0 || end < start)
        return nullptr;
    QMetaObject::invokeMethod(diff, "select", Q_ARG(int, start), Q_ARG(int, end));
    Q_UNUSED(shown)
    return diff;
}

bool TestCommitView::rightClickLine(QQuickItem *diff, const QString &line)
{
    QString shown;
    QMetaObject::invokeMethod(diff, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                              Q_ARG(int, diff->property("length").toInt()));
    // Lines of the shown text end with a paragraph separator.
    const QRegularExpression start(QStringLiteral("(^|[\\n\\x{2029}])") + QRegularExpression::escape(line));
    const QRegularExpressionMatch match = start.match(shown);
    if (!match.hasMatch())
        return false;
    QRectF place;
    QMetaObject::invokeMethod(diff, "positionToRectangle", Q_RETURN_ARG(QRectF, place),
                              Q_ARG(int, match.capturedEnd() - line.size() / 2));
    QTest::mouseClick(window(), Qt::RightButton, Qt::NoModifier, diff->mapToScene(place.center()).toPoint());
    return true;
}

QStringList TestCommitView::toolRecord()
{
    if (!QTest::qWaitFor([this] { return QFile::exists(record); }, 10000))
        return {};
    const QStringList fields = recorder::read(record);
    QFile::remove(record);
    return fields;
}

void TestCommitView::toolsInTheFileAndRangeMenus()
{
    QVERIFY(showCommitView());
    const QString root = QDir(repo->path()).canonicalPath();
    const QString file = root + QStringLiteral("/text.txt");
    // From the file's row: the file, and no line.
    QTRY_VERIFY(item("commitFile:text.txt"));
    QVERIFY(chooseMenu(item("commitFile:text.txt"), "commitFileTool:Show at line"));
    QCOMPARE(toolRecord(), (QStringList{root, file, "--line", "0"}));
    // From the diff: the line under the pointer, counted in the new file, with non-ASCII
    // text on the lines before it.
    QQuickItem *diff = selectInDiff("text.txt", "+fourth 🚀 line", "+fourth 🚀 line");
    QVERIFY(diff);
    const struct
    {
        const char *line;
        const char *number;
    } clicks[] = {{"+fifth line, changed", "10"}, {"+三行目を変更", "6"}, {" ++", "5"}};
    for (const auto &click : clicks) {
        QVERIFY(rightClickLine(diff, QString::fromUtf8(click.line)));
        QVERIFY(clickMenuEntry("commitFileTool:Show at line"));
        QCOMPARE(toolRecord(), (QStringList{root, file, "--line", click.number}));
    }
    // The selection is still there for the range entries.
    QCOMPARE(diff->property("selectedText").toString(), QStringLiteral("+fourth 🚀 line"));
}

void TestCommitView::formFoldsIntoOneLine()
{
    QVERIFY(showCommitView());
    QTRY_VERIFY(item("commitFile:text.txt"));
    state()->setCommitTitle("Folded title");
    // Keyboard and pointer on the diffs: the form is one line with its title and button.
    QQuickItem *row = item("commitFile:text.txt");
    QTest::mouseMove(window(), row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    row->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(item("collapsedCommitTitle"));
    QCOMPARE(item("collapsedCommitTitle")->property("text").toString(), QStringLiteral("Commit: Folded title"));
    QVERIFY(!item("commitTitleText"));
    QVERIFY(item("collapsedCommitButton"));
    // The pointer over it opens the form; leaving folds it again.
    QQuickItem *line = item("commitFormCollapsed");
    QTest::mouseMove(window(), line->mapToScene(QPointF(line->width() / 4, line->height() / 2)).toPoint());
    QTRY_VERIFY(item("commitTitleText"));
    row = item("commitFile:text.txt");
    QTest::mouseMove(window(), row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    QTRY_VERIFY(item("collapsedCommitTitle"));
    // From the keyboard: Tab on from the file rows opens the form at its first field.
    row->forceActiveFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && item("collapsedCommitTitle"); ++i)
        QTest::keyClick(window(), Qt::Key_Tab);
    QTRY_VERIFY(item("commitBranchCheckBox") && item("commitBranchCheckBox")->hasActiveFocus());
    QVERIFY(!item("collapsedCommitTitle"));
    state()->setCommitTitle(QString());
}

void TestCommitView::stageTwoLinesAndCommit()
{
    QVERIFY(showCommitView());
    // Two lines of the five changed ones, below and among non-ASCII text.
    QQuickItem *diff = selectInDiff("text.txt", "-second line", "+三行目を変更");
    QVERIFY(diff);
    QVERIFY(chooseMenu(diff, "menuStageRange"));
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));

    // The file is now partly staged: the view shows the staging area.
    QTRY_VERIFY(item("stagedArea"));
    QTRY_VERIFY(item("commitFile:text.txt"));
    QVERIFY(openForm());
    QQuickItem *title = item("commitTitleText");
    QVERIFY(title);
    title->setProperty("text", QString());
    QVERIFY(testsupport::typeInto(window(), "commitTitleText", "Fix the second line"));
    QVERIFY(clickSteady("commitButton"));
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));

    QCOMPARE(repo->git({"log", "-1", "--format=%s"}), QByteArray("Fix the second line\n"));
    QCOMPARE(repo->git({"show", "HEAD:text.txt"}),
             text("первая строка", "second line, changed", "三行目を変更", "fourth 🙂 line", "fifth line"));
    QByteArrayList left;
    for (const QByteArray &line : repo->git({"diff", "-U0"}).split('\n')) {
        if ((line.startsWith('+') || line.startsWith('-')) && !line.startsWith("+++") && !line.startsWith("---"))
            left << line;
    }
    QCOMPARE(left, QByteArrayList({"-первая строка", "+первая строка — исправлена", "-fourth 🙂 line",
                                   "+fourth 🚀 line", "-fifth line", "+fifth line, changed"}));
    QCOMPARE(repo->read("text.txt"), kChanged);
    QCOMPARE(state()->commitTitle(), QString());
}

void TestCommitView::revertRangeInWorkingCopy()
{
    QVERIFY(showCommitView());
    QQuickItem *diff = selectInDiff("text.txt", "-fourth 🙂 line", "+fourth 🚀 line");
    QVERIFY(diff);
    QVERIFY(chooseMenu(diff, "menuRevertRange"));
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Do you want to DELETE the changes in the selection?"));
    QVERIFY(w->answer(true));
    QVERIFY(w->waitIdle());
    QCOMPARE(QString::fromUtf8(repo->read("text.txt")),
             QString::fromUtf8(text("первая строка — исправлена", "second line, changed", "三行目を変更", "fourth 🙂 line",
                  "fifth line, changed")));
}

void TestCommitView::applyStagedRangeToWorkingCopy()
{
    // Staged, then taken out of the working copy again (as an editor would): the staged
    // list brings it back.
    repo->git({"add", "text.txt"});
    const QByteArray staged = repo->git({"diff", "--cached"});
    const QByteArray withFirst = repo->read("text.txt");
    const QByteArray withoutFirst =
        text("первая строка", "second line, changed", "三行目を変更", "fourth 🙂 line", "fifth line, changed");
    repo->write("text.txt", withoutFirst);
    QVERIFY(w->reload());
    QVERIFY(showCommitView());
    QTRY_VERIFY(item("stagedArea"));
    QQuickItem *diff = selectInDiff("text.txt", "-первая строка", "+первая строка — исправлена", true);
    QVERIFY(diff);
    QVERIFY(chooseMenu(diff, "menuApplyRange"));
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));
    QCOMPARE(repo->read("text.txt"), withFirst);
    QCOMPARE(repo->git({"diff", "--cached"}), staged);
    QCOMPARE(repo->git({"diff"}), QByteArray());
}

void TestCommitView::stageAllAndUnstageAll()
{
    repo->write("new file.txt", "new\n");
    QVERIFY(w->reload());
    QVERIFY(showCommitView());
    QTRY_VERIFY(item("plainStageAll"));
    QVERIFY(clickSteady("plainStageAll"));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo->git({"diff", "--cached", "--name-only"}), QByteArray("new file.txt\ntext.txt\n"));
    QCOMPARE(repo->git({"diff", "--name-only"}), QByteArray());
    QTRY_VERIFY(item("plainUnstageAll"));
    QVERIFY(clickSteady("plainUnstageAll"));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo->git({"diff", "--cached", "--name-only"}), QByteArray());
    QCOMPARE(repo->git({"status", "--porcelain"}), QByteArray(" M text.txt\n?? \"new file.txt\"\n"));
}

void TestCommitView::discardOneFileAndAll()
{
    repo->write("other.txt", "other, changed\n");
    QVERIFY(w->reload());
    QVERIFY(showCommitView());
    QTRY_VERIFY(item("commitFile:other.txt"));
    QVERIFY(chooseMenu(item("commitFile:other.txt"), "menuDiscard"));
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Do you want to discard all local changes to 'other.txt'?"));
    QVERIFY(w->answer(true));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo->read("other.txt"), QByteArray("other\n"));
    QCOMPARE(repo->git({"status", "--porcelain"}), QByteArray(" M text.txt\n?? \"new file.txt\"\n"));

    QTRY_VERIFY(item("plainDiscardAll"));
    QVERIFY(clickSteady("plainDiscardAll"));
    QTRY_VERIFY(w->boxOpen());
    QCOMPARE(w->boxMessage(), QStringLiteral("Do you want to discard/delete all local changes/untracked files?"));
    QVERIFY(w->answer(false));
    QCOMPARE(repo->git({"status", "--porcelain"}), QByteArray(" M text.txt\n?? \"new file.txt\"\n"));
    QVERIFY(clickSteady("plainDiscardAll"));
    QTRY_VERIFY(w->boxOpen());
    QVERIFY(w->answer(true));
    QVERIFY(w->waitIdle());
    QCOMPARE(repo->git({"status", "--porcelain"}), QByteArray());
    QCOMPARE(repo->read("text.txt"), repo->git({"show", "HEAD:text.txt"}));
    // With nothing left to show, the form stays open wherever keyboard and pointer are.
    window()->contentItem()->forceActiveFocus();
    QTest::mouseMove(window(), QPoint(window()->width() / 2, 60));
    QCoreApplication::processEvents();
    QVERIFY(item("commitTitleText"));
    QVERIFY(!item("collapsedCommitTitle"));
}

void TestCommitView::commitWithoutIdentityAsksForIt()
{
    ScratchRepo plain("no identity");
    plain.commitFile("a.txt", "a\n", "A");
    plain.write("a.txt", "b\n");
    plain.git({"add", "a.txt"});
    // The global identity comes back whatever happens here.
    struct Restore
    {
        QString dir;
        ~Restore()
        {
            testsupport::runGit(dir, {"config", "--global", "user.name", "Test User"});
            testsupport::runGit(dir, {"config", "--global", "user.email", "test@example.com"});
        }
    } restore{plain.path()};
    plain.git({"config", "--global", "--unset", "user.name"});
    plain.git({"config", "--global", "--unset", "user.email"});
    QVERIFY(w->open(plain.path()));
    QVERIFY(showCommitView());
    QVERIFY(openForm());
    QVERIFY(testsupport::typeInto(window(), "commitTitleText", "Mine"));
    QVERIFY(clickSteady("commitButton"));
    QTRY_VERIFY(item("userDataNameText"));
    QCOMPARE(plain.git({"rev-list", "--count", "HEAD"}).trimmed(), QByteArray("1"));
    QVERIFY(testsupport::typeInto(window(), "userDataNameText", "Jo Doe"));
    QVERIFY(testsupport::typeInto(window(), "userDataEmailText", "jo@example.org"));
    QVERIFY(clickSteady("userDataOk"));
    QTRY_VERIFY(!item("userDataNameText"));
    QCOMPARE(plain.git({"config", "--global", "user.email"}).trimmed(), QByteArray("jo@example.org"));
    QVERIFY(openForm());
    QVERIFY(clickSteady("commitButton"));
    QVERIFY(w->waitIdle());
    QCOMPARE(plain.git({"log", "-1", "--format=%an <%ae> %s"}).trimmed(), QByteArray("Jo Doe <jo@example.org> Mine"));
}

void TestCommitView::fixupFromTheCommitMenu()
{
    ScratchRepo origin("fixup-origin.git", true);
    ScratchRepo work("fixup");
    work.commitFile("a.txt", "a\n", "Add the parser");
    work.addRemote("origin", origin.path());
    QVERIFY(w->open(work.path()));
    state()->onCancelActiveAction();
    QTRY_VERIFY(item("logCommitId"));
    state()->setCommitTitle("typed already");
    QVERIFY(clickSteady("logCommitId"));
    QVERIFY(clickMenuEntry("startFixupCommit"));
    QTRY_VERIFY(w->boxOpen());
    QVERIFY(w->boxMessage().startsWith("The commit title / body form is not empty"));
    QVERIFY(w->answer(false));
    QCOMPARE(state()->commitTitle(), QStringLiteral("typed already"));
    QTRY_VERIFY(!item("startFixupCommit")); // the first menu is gone
    QVERIFY(clickSteady("logCommitId"));
    QVERIFY(clickMenuEntry("startFixupCommit"));
    QTRY_VERIFY(w->boxOpen());
    QVERIFY(w->answer(true));
    QCOMPARE(state()->commitTitle(), QStringLiteral("fixup! Add the parser"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("CommitView"));
}

// One changed line staged with the keyboard alone: Return opens the file's diff, Tab goes
// into it, the arrows put the cursor on the line and Shift+Down selects it, the menu key
// opens the range menu, the arrows and Return choose its entry. git then has that line
// staged and nothing else.
void TestCommitView::stageLineWithKeys()
{
    repo->git({"reset", "-q", "--hard"});
    QByteArray base;
    for (int i = 1; i <= 14; ++i)
        base += "line " + QByteArray::number(i) + '\n';
    repo->commitFile("keys.txt", base, "Fourteen lines");
    QByteArray changed = base;
    changed.replace("line 2\n", "LINE 2\n").replace("line 13\n", "LINE 13\n");
    repo->write("keys.txt", changed);
    QVERIFY(w->open(repo->path()));
    QVERIFY(showCommitView());
    QQuickItem *row = steadyItem(QStringLiteral("commitFile:keys.txt"));
    QVERIFY(row);
    row->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(item("fileDiff:keys.txt"));
    QQuickItem *diff = item("fileDiff:keys.txt");
    QTest::keyClick(window(), Qt::Key_Tab);
    QTRY_VERIFY(diff->hasActiveFocus());

    QString shown;
    QMetaObject::invokeMethod(diff, "getText", Q_RETURN_ARG(QString, shown), Q_ARG(int, 0),
                              Q_ARG(int, diff->property("length").toInt()));
    const QStringList lines = shown.split(QRegularExpression(QStringLiteral("[\\n\\x{2029}]")));
    const int first = lines.indexOf(QStringLiteral("-line 13"));
    QVERIFY2(first > 0 && lines.value(first + 1) == QLatin1String("+LINE 13"), qPrintable(lines.join(u'|')));
    QTest::keyClick(window(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < first; ++i)
        QTest::keyClick(window(), Qt::Key_Down);
    QTest::keyClick(window(), Qt::Key_Home);
    QTest::keyClick(window(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(diff->property("selectedText").toString().left(17), QStringLiteral("-line 13\u2029+LINE 13"));

    QTest::keyClick(window(), Qt::Key_Menu);
    QTRY_VERIFY(item("menuStageRange"));
    QQuickItem *entry = item("menuStageRange");
    QObject *menu = entry->property("menu").value<QObject *>();
    QTRY_VERIFY(menu->property("opened").toBool());
    int wanted = -1;
    for (int i = 0; i < menu->property("count").toInt() && wanted < 0; ++i) {
        QQuickItem *at = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, at), Q_ARG(int, i));
        wanted = at == entry ? i : -1;
    }
    QVERIFY(wanted >= 0);
    for (int i = 0; i < 20 && menu->property("currentIndex").toInt() != wanted; ++i)
        QTest::keyClick(window(), Qt::Key_Down);
    QCOMPARE(menu->property("currentIndex").toInt(), wanted);
    QTest::keyClick(window(), Qt::Key_Return);
    QVERIFY(w->waitIdle());
    QVERIFY2(!w->boxOpen(), qPrintable(w->boxMessage()));

    QTRY_COMPARE(repo->git({"diff", "--cached", "-U0", "--no-prefix"}).split('\n').mid(4),
                 QByteArrayList({"@@ -13 +13 @@ line 12", "-line 13", "+LINE 13", ""}));
    QCOMPARE(repo->read("keys.txt"), changed);
    // The focus stays in the commit view for the next key.
    QTRY_VERIFY(window()->activeFocusItem() && window()->activeFocusItem() != window()->contentItem());
}

// A long list of changed files shows its first 100 rows, in the overview and the commit view;
// the button below a list shows the next page, and its files are acted on as the first ones.
void TestCommitView::longListsShowAPageAtATime()
{
    ScratchRepo many("many files");
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 130; ++i)
        files.insert(QStringLiteral("file-%1.txt").arg(i, 3, 10, QLatin1Char('0')), "old\n");
    many.commit(files);
    for (const QString &file : files.keys())
        many.write(file, "new\n");
    QVERIFY(w->open(many.path()));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    auto rowsNamed = [this](const QString &name) {
        int count = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
            count += it->objectName() == name && it->isVisible() ? 1 : 0;
            for (QQuickItem *child : it->childItems())
                walk(child);
        };
        walk(window()->contentItem());
        return count;
    };
    QTRY_VERIFY(item("moreFiles"));
    QTRY_COMPARE(item("moreFiles")->property("text").toString(), QStringLiteral("Show 30 more files (100 of 130 shown)"));
    QTRY_COMPARE(rowsNamed(QStringLiteral("diffFile")), 100);
    // Below the window's edge: reached with the keyboard, Tab from the list.
    QQuickItem *list = item("overviewDiffs");
    QVERIFY(list);
    list->forceActiveFocus(Qt::TabFocusReason);
    QTRY_VERIFY(list->hasActiveFocus());
    QTest::keyClick(window(), Qt::Key_Tab);
    QTRY_VERIFY2(item("moreFiles")->hasActiveFocus(), qPrintable(testsupport::describe(window()->activeFocusItem())));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_COMPARE(rowsNamed(QStringLiteral("diffFile")), 130);
    QVERIFY(!item("moreFiles"));

    QVERIFY(showCommitView());
    QTRY_VERIFY(item("commitFile:file-099.txt"));
    QVERIFY(!item("commitFile:file-100.txt"));
    QQuickItem *more = steadyItem(QStringLiteral("moreFiles:plain"));
    QVERIFY(more);
    more->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Space);
    // A file of the second page is checked as any other, and no other is.
    QQuickItem *row = steadyItem(QStringLiteral("commitFile:file-120.txt"));
    QVERIFY(row);
    auto checkedOf = [this](const QString &path) {
        QQuickItem *bar = item(QStringLiteral("commitFile:") + path);
        return bar ? bar->parentItem()->property("checked").toInt() : -2;
    };
    const int before = checkedOf(QStringLiteral("file-120.txt"));
    const int neighbour = checkedOf(QStringLiteral("file-119.txt"));
    row->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window(), Qt::Key_Space);
    QVERIFY(w->waitIdle());
    QTRY_VERIFY(checkedOf(QStringLiteral("file-120.txt")) != before);
    QCOMPARE(checkedOf(QStringLiteral("file-119.txt")), neighbour);
}

LORVANE_TEST_MAIN(TestCommitView)
#include "tst_CommitView.moc"

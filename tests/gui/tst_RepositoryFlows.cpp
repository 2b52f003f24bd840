/*
 * Runs the program end to end through Bootstrap and drives its window with clicks, typing and
 * keys: creating, cloning, browsing the chooser and log, answering questions, opening a missing
 * folder and cancelling the folder dialog. After each step the repository is checked with git, and
 * the remembered project list is read back from QSettings. The slots depend on their declaration
 * order, which QtTest follows. createRepository fills m_created and cloneRepository fills
 * m_cloned; later tests verify these are set, and one expects exactly those two remembered
 * projects. unavailableRepository deletes the created folder, so it runs after every test that
 * relies on it.
 */
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "models/RepositoryModel.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QQmlContext>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QUrl>

using testsupport::ScratchRepo;

// End to end: the program's own start-up and root document, driven by clicks and typing;
// after each step the repository is checked with git and the remembered list is read back.
class TestRepositoryFlows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void createRepository();
    void cloneRepository();
    void chooserOpensAndClosesWithTheHeadLine();
    void commitOpensWithItsFiles();
    void overviewStaysAtItsTop();
    void arrowFoldsWithoutOpening();
    void questionAnswers_data();
    void questionAnswers();
    void unavailableRepository();
    void openExistingRepository();

private:
    QQuickWindow *window() const { return m_bootstrap->window(); }
    AppState *state() const { return m_bootstrap->state(); }
    QObject *repositoryModel() const { return m_bootstrap->repositoryModel(); }
    QObject *logModel() const
    {
        // The log model is read from the engine's root context property theLogModel, not held by
        // Bootstrap.
        return m_bootstrap->engine()->rootContext()->contextProperty("theLogModel").value<QObject *>();
    }
    QString selectionName() const { return repositoryModel()->property("selectionName").toString(); }
    static QStringList rememberedProjects();
    QQuickItem *chooserRow(const QString &name) const;
    bool clickChooserRow(const QString &name);
    bool openChooser();
    void waitForOverview();
    // A repository without a workflow, once opened, asks for one; Escape leaves it so.
    bool dismissWorkflowChooser();

    testsupport::WarningGuard *m_guard = nullptr;
    lorvane::Bootstrap *m_bootstrap = nullptr;
    // The folder made by createRepository, relied on by unavailableRepository, which deletes it.
    QString m_created;
    // Path of the clone made by cloneRepository, which the later tests use as their working
    // repository.
    QString m_cloned;
};

void TestRepositoryFlows::initTestCase()
{
    lorvane::Bootstrap::setIdentity();
    // Turned off before start so that the help overlay does not cover items the test clicks.
    QSettings().setValue("showHelpOverlay", false);
    m_guard = new testsupport::WarningGuard;
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    QVERIFY(repositoryModel());
    // A fresh start with this setup begins on the guide view.
    QCOMPARE(state()->mainState(), QStringLiteral("GuideView"));
}

void TestRepositoryFlows::cleanupTestCase()
{
    m_bootstrap->shutDown();
    delete m_bootstrap;
    QCOMPARE(m_guard->warnings(), QStringList());
    delete m_guard;
}

QStringList TestRepositoryFlows::rememberedProjects()
{
    QSettings settings;
    // Synced first so that entries written since this process last read the store are seen.
    settings.sync();
    QStringList paths;
    const int size = settings.beginReadArray("projects");
    for (int i = 0; i < size; ++i) {
        settings.setArrayIndex(i);
        paths << QUrl(QString::fromUtf8(settings.value("localURL").toByteArray())).toLocalFile();
    }
    settings.endArray();
    return paths;
}

// Breadth-first search below repositoryView for a visible repositoryName item with the given text.
// Children of hidden items are still searched. Returns nullptr when the tree is absent or nothing
// matches.
QQuickItem *TestRepositoryFlows::chooserRow(const QString &name) const
{
    QQuickItem *tree = testsupport::findItem(window(), "repositoryView");
    if (!tree)
        return nullptr;
    QList<QQuickItem *> pending{tree};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == QLatin1String("repositoryName") && item->isVisible()
            && item->property("text").toString() == name)
            return item;
        pending << item->childItems();
    }
    return nullptr;
}

bool TestRepositoryFlows::clickChooserRow(const QString &name)
{
    QQuickItem *row = chooserRow(name);
    if (!row)
        return false;
    // The item's centre is mapped to scene coordinates, because window mouse clicks take scene
    // points.
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    return true;
}

bool TestRepositoryFlows::openChooser()
{
    // Clicks the head only when the chooser is not already open, since a second click would close
    // it.
    if (state()->chooserState() != QLatin1String("open") && !testsupport::clickItem(window(), "chooserHead"))
        return false;
    // Open, unfolded to its full height, and taking clicks.
    return QTest::qWaitFor([this] {
        QQuickItem *chooser = testsupport::findItem(window(), "repositoryChooser");
        QQuickItem *head = testsupport::findItem(window(), "chooserHead");
        QQuickItem *panel = testsupport::findItem(window(), "chooserPanel");
        // Fully unfolded means the panel fills the chooser below its head: a chooser of 400 with a
        // head of 40 needs a panel of 360. It must also take input, with no action running.
        return state()->chooserState() == QLatin1String("open") && chooser && head && panel
               && qFuzzyCompare(panel->height(), chooser->height() - head->height())
               && state()->repositoryEnabled() && !state()->hasActiveAction();
    });
}

void TestRepositoryFlows::waitForOverview()
{
    // Both waits allow 20 seconds, because creating or cloning runs git before the overview
    // settles.
    QTRY_COMPARE_WITH_TIMEOUT(state()->mainState(), QStringLiteral("Overview"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!state()->hasActiveAction(), 20000);
}

bool TestRepositoryFlows::dismissWorkflowChooser()
{
    // Returns false if the first workflow choice never appears within the default wait; otherwise
    // sends Escape and waits for the choices to go.
    if (!QTest::qWaitFor([this] { return testsupport::findItem(window(), "workflowChoice0") != nullptr; }))
        return false;
    QTest::keyClick(window(), Qt::Key_Escape);
    return QTest::qWaitFor([this] { return testsupport::findItem(window(), "workflowChoice0") == nullptr; });
}

void TestRepositoryFlows::createRepository()
{
    // The folder name contains a space, which must survive typing, git and the remembered list.
    const QString folder = testsupport::makeTempDir() + "/fresh project";
    QVERIFY(testsupport::clickItem(window(), "guideNewRepository"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("NewRepositoryView"));
    QVERIFY(testsupport::typeInto(window(), "newRepositoryPath", folder));
    QVERIFY(testsupport::clickItem(window(), "newRepositoryCreate"));
    waitForOverview();
    QVERIFY(dismissWorkflowChooser());
    // Dismissing the workflow chooser must not write a workflow file.
    QVERIFY(!QFile::exists(folder + "/.gitworkflow"));

    // git: a repository exists there.
    const testsupport::RunResult check = testsupport::runGit(folder, {"rev-parse", "--is-inside-work-tree"});
    QVERIFY2(check.ok(), check.err.constData());
    QCOMPARE(check.out.trimmed(), QByteArray("true"));
    // The chooser and the head line show it selected; the list remembers it.
    QCOMPARE(selectionName(), QStringLiteral("fresh project"));
    QQuickItem *name = testsupport::findItem(window(), "headLineName");
    QVERIFY(name);
    QCOMPARE(name->property("text").toString(), QStringLiteral("fresh project"));
    QVERIFY(openChooser());
    QTRY_VERIFY(chooserRow("fresh project"));
    // The selected project's row is drawn in white.
    QCOMPARE(chooserRow("fresh project")->property("color").value<QColor>(), QColor("#ffffff"));
    QTRY_VERIFY(rememberedProjects().contains(QDir(folder).absolutePath()));
    // Stored only after every check has passed, so later tests detect a failed creation through
    // the empty string.
    m_created = folder;
}

void TestRepositoryFlows::cloneRepository()
{
    ScratchRepo origin("origin.git", true);
    ScratchRepo work("work");
    work.commitFile("README", "first\n", "First commit");
    work.commitFile("README", "first\nsecond\n", "Second commit");
    work.addRemote("origin", origin.path());
    const QString target = testsupport::makeTempDir();

    QVERIFY(openChooser());
    // Opening the chooser here is expected to leave the guide view showing, which offers the clone
    // entry.
    QTRY_COMPARE(state()->mainState(), QStringLiteral("GuideView"));
    QVERIFY(testsupport::clickItem(window(), "guideCloneRepository"));
    QTRY_COMPARE(state()->mainState(), QStringLiteral("CloneRepositoryView"));
    QQuickItem *path = testsupport::findItem(window(), "clonePath");
    QVERIFY(path);
    // Clears any path the view pre-fills, so the typed target is the whole value.
    path->setProperty("text", QString());
    QVERIFY(testsupport::typeInto(window(), "cloneAddress", origin.path()));
    QVERIFY(testsupport::typeInto(window(), "clonePath", target));
    QVERIFY(testsupport::clickItem(window(), "cloneStart"));
    waitForOverview();
    QVERIFY(dismissWorkflowChooser());

    // The clone lands in a folder named origin inside the target.
    const QString clone = target + "/origin";
    const testsupport::RunResult log = testsupport::runGit(clone, {"log", "--format=%s"});
    QVERIFY2(log.ok(), log.err.constData());
    // git log lists newest first.
    QCOMPARE(log.out, QByteArray("Second commit\nFirst commit\n"));
    QCOMPARE(selectionName(), QStringLiteral("origin"));
    // The overview shows the log of the upstream branch.
    auto *commits = qobject_cast<QAbstractItemModel *>(logModel());
    QVERIFY(commits);
    // The upstream log must load both commits into the model before the titles are read.
    QTRY_COMPARE_WITH_TIMEOUT(commits->rowCount(), 2, 20000);
    QTRY_VERIFY(testsupport::findItem(window(), "logTitle"));
    QStringList titles;
    // Walks the whole overview, hidden subtrees included, but collects only visible titles;
    // sorting removes any dependence on the order of the rows.
    QList<QQuickItem *> pending{testsupport::findItem(window(), "overview")};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->objectName() == QLatin1String("logTitle") && item->isVisible())
            titles << item->property("text").toString();
        pending << item->childItems();
    }
    titles.sort();
    QCOMPARE(titles, QStringList({"First commit", "Second commit"}));
    QTRY_VERIFY(rememberedProjects().contains(QDir(clone).absolutePath()));
    m_cloned = clone;
}

void TestRepositoryFlows::chooserOpensAndClosesWithTheHeadLine()
{
    QVERIFY(!m_cloned.isEmpty());
    if (state()->chooserState() == QLatin1String("open"))
        QVERIFY(testsupport::clickItem(window(), "chooserHead"));
    // The closed chooser state is the empty string, and closing removes repositoryView entirely.
    QTRY_COMPARE(state()->chooserState(), QString());
    QTRY_VERIFY(!testsupport::findItem(window(), "repositoryView"));
    QVERIFY(testsupport::clickItem(window(), "chooserHead"));
    QTRY_COMPARE(state()->chooserState(), QStringLiteral("open"));
    QTRY_VERIFY(testsupport::findItem(window(), "repositoryView"));
    QTRY_VERIFY(chooserRow("origin"));
    QVERIFY(chooserRow("fresh project"));
    QVERIFY(testsupport::clickItem(window(), "chooserHead"));
    QTRY_COMPARE(state()->chooserState(), QString());
    QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    // Nothing of this touched the repository or the list.
    QCOMPARE(testsupport::runGit(m_cloned, {"status", "--porcelain"}).out, QByteArray());
    // Exactly two entries: the created project and the clone.
    QCOMPARE(rememberedProjects().size(), 2);
}

// The visible items named `name` below `root`.
static QList<QQuickItem *> visibleItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        // A hidden item is skipped together with its whole subtree, unlike the search in
        // chooserRow.
        if (!item->isVisible())
            continue;
        if (item->objectName() == name)
            found << item;
        pending << item->childItems();
    }
    return found;
}

void TestRepositoryFlows::commitOpensWithItsFiles()
{
    QVERIFY(!m_cloned.isEmpty());
    QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    QQuickItem *overview = testsupport::findItem(window(), "overview");
    QVERIFY(overview);
    QQuickItem *title = nullptr;
    // The lambda is called inside the macro, so each retry rescans the overview; if several titles
    // match, the last one found is kept.
    QTRY_VERIFY([&] {
        for (QQuickItem *item : visibleItems(overview, "logTitle")) {
            if (item->property("text").toString() == QLatin1String("Second commit"))
                title = item;
        }
        return title != nullptr;
    }());
    // The commit's row: the first item above the title that has its open state.
    QQuickItem *row = title;
    // Climbs parents until an item defines an open property; a null row means no ancestor has one.
    while (row && !row->property("open").isValid())
        row = row->parentItem();
    QVERIFY(row);
    QCOMPARE(row->property("open").toBool(), false);
    QVERIFY(visibleItems(row, "diffFilePath").isEmpty());

    // A click opens it: the file the commit changed is listed in full width under it.
    const QPoint point = title->mapToScene(QPointF(title->width() / 2, title->height() / 2)).toPoint();
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point);
    QTRY_COMPARE(row->property("open").toBool(), true);
    QTRY_COMPARE(visibleItems(row, "diffFilePath").size(), 1);
    QQuickItem *file = visibleItems(row, "diffFilePath").first();
    QCOMPARE(file->property("text").toString(), QStringLiteral("README"));
    // The file path must span more than a quarter of the row, which rules out a squeezed column.
    QVERIFY2(file->width() > row->width() / 4, qPrintable(QString::number(file->width())));
    const qreal titleBottom = title->mapToScene(QPointF(0, title->height())).y();
    // The opened file list starts at or below the bottom edge of the title.
    QTRY_VERIFY2(file->mapToScene(QPointF(0, 0)).y() >= titleBottom,
                 qPrintable(QString::number(file->mapToScene(QPointF(0, 0)).y())));

    // Another click closes it again.
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point);
    QTRY_COMPARE(row->property("open").toBool(), false);
    QTRY_VERIFY(visibleItems(row, "diffFilePath").isEmpty());
    QCOMPARE(testsupport::runGit(m_cloned, {"status", "--porcelain"}).out, QByteArray());
}

// Not scrolled by the user, the overview shows its top, margin included, while its header
// grows: with what a load found, and with a diff opened in it.
void TestRepositoryFlows::overviewStaysAtItsTop()
{
    QVERIFY(!m_cloned.isEmpty());
    QTRY_COMPARE(state()->mainState(), QStringLiteral("Overview"));
    QQuickItem *overview = testsupport::findItem(window(), "overview");
    QVERIFY(overview);
    // At the top means contentY lies within one pixel of originY minus topMargin; with originY 0
    // and topMargin 12, contentY must be -12.
    const auto atTop = [overview] {
        const qreal top = overview->property("originY").toReal() - overview->property("topMargin").toReal();
        return qAbs(overview->property("contentY").toReal() - top) < 1;
    };
    const auto where = [overview] {
        return QStringLiteral("contentY %1, originY %2, topMargin %3")
            .arg(overview->property("contentY").toReal())
            .arg(overview->property("originY").toReal())
            .arg(overview->property("topMargin").toReal());
    };
    QFile changed(m_cloned + QStringLiteral("/changed.txt"));
    QVERIFY(changed.open(QIODevice::WriteOnly));
    // Long enough that the opened diff makes the overview taller than its window.
    for (int line = 0; line < 200; ++line)
        changed.write(QByteArray::number(line) + '\n');
    changed.close();
    // A reload makes the overview pick up the new file as a single changed path.
    state()->startLoadRepository();
    QTRY_COMPARE(visibleItems(overview, "diffFilePath").size(), 1);
    QQuickItem *path = visibleItems(overview, "diffFilePath").first();
    QVERIFY(testsupport::waitUntilSteady(path));
    QTRY_VERIFY2(atTop(), qPrintable(where()));

    const QPoint point = path->mapToScene(QPointF(path->width() / 2, path->height() / 2)).toPoint();
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point);
    QTRY_VERIFY(!visibleItems(overview, "diffText").isEmpty());
    QVERIFY(testsupport::waitUntilSteady(path));
    QTRY_VERIFY2(atTop(), qPrintable(where()));

    // Removing the file and reloading leaves the clone as it was for the tests that follow.
    QVERIFY(changed.remove());
    state()->startLoadRepository();
    QTRY_VERIFY(visibleItems(overview, "diffFilePath").isEmpty());
}

// A click on a project's arrow in the list shows its submodules and nothing else: the project
// is not opened and the list stays, so that a submodule can be chosen.
void TestRepositoryFlows::arrowFoldsWithoutOpening()
{
    QVERIFY(!m_cloned.isEmpty());
    ScratchRepo lib(QStringLiteral("arrow-lib"));
    lib.commitFile(QStringLiteral("l.txt"), "l\n");
    ScratchRepo super(QStringLiteral("arrow-super"));
    super.commitFile(QStringLiteral("s.txt"), "s\n");
    // protocol.file.allow=always lets git take a submodule from a local path, which it otherwise
    // refuses.
    super.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path(), "libs/arrow-lib"});
    super.git({"commit", "-q", "-m", "Add the library"});
    auto *model = qobject_cast<RepositoryModel *>(repositoryModel());
    QVERIFY(model);
    // Adds the super project straight through the model, bypassing the folder dialog.
    QVERIFY(model->addDirectory(QUrl::fromLocalFile(super.path()).toEncoded()));
    const QString before = selectionName();
    QVERIFY(before != QLatin1String("arrow-super"));
    QVERIFY(openChooser());
    QQuickItem *name = nullptr;
    QTRY_VERIFY((name = chooserRow(QStringLiteral("arrow-super"))) != nullptr);
    QVERIFY(!chooserRow(QStringLiteral("arrow-lib")));
    // The arrow sits at the start of the project's row.
    QQuickItem *tree = testsupport::findItem(window(), "repositoryView");
    const qreal rowY = name->mapToItem(tree, QPointF(0, name->height() / 2)).y();
    // Horizontal offset of 8 times the window's dpr property plus one, from the tree's left edge;
    // with a dpr of 2 the click lands at 17.
    const QPointF arrow = tree->mapToScene(QPointF(8 * window()->property("dpr").toReal() + 1, rowY));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, arrow.toPoint());
    QTRY_VERIFY(chooserRow(QStringLiteral("arrow-lib")));
    // The selection is checked 300 milliseconds after the click, so a delayed open of the project
    // would be caught.
    QTest::qWait(300);
    QCOMPARE(selectionName(), before);
    QCOMPARE(state()->chooserState(), QStringLiteral("open"));
    // The submodule is chosen from the unfolded list.
    QVERIFY(clickChooserRow(QStringLiteral("arrow-lib")));
    // A submodule's selection name joins the parent and the submodule with a double slash.
    QTRY_COMPARE(selectionName(), QStringLiteral("arrow-super//arrow-lib"));
    QTRY_VERIFY(!state()->hasActiveAction());
}

void TestRepositoryFlows::questionAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("tagged");
    QTest::newRow("yes runs the step") << "messageBoxYes" << true;
    QTest::newRow("no leaves the repository alone") << "messageBoxNo" << false;
}

void TestRepositoryFlows::questionAnswers()
{
    QFETCH(QString, button);
    QFETCH(bool, tagged);
    QVERIFY(!m_cloned.isEmpty());
    // The first character of the data tag is formatted as its character code, giving answer-121
    // for the yes row and answer-110 for the no row, so the two rows never share a tag.
    const QString tag = QStringLiteral("answer-") + QString::number(QTest::currentDataTag()[0]);
    // A local copy of the path, captured by reference; this is sound only because the answer runs
    // before the test returns.
    const QString repository = m_cloned;
    state()->questionBox(QStringLiteral("Tag"), QStringLiteral("Tag the current commit?"),
                         std::function<void(bool)>([&](bool yes) {
                             if (yes)
                                 testsupport::runGit(repository, {"tag", tag});
                         }));
    QVERIFY(testsupport::findItem(window(), "messageBoxMessage"));
    QVERIFY(testsupport::clickItem(window(), button));
    // The box's message item is gone once the answer has been handled.
    QTRY_VERIFY(!testsupport::findItem(window(), "messageBoxMessage"));
    // git tag --list prints the tag only if the Yes answer created it.
    QCOMPARE(testsupport::runGit(m_cloned, {"tag", "--list", tag}).out.trimmed(),
             tagged ? tag.toUtf8() : QByteArray());
    QVERIFY(state()->headLineEnabled());
}

void TestRepositoryFlows::unavailableRepository()
{
    QVERIFY(!m_created.isEmpty());
    // Deleting the folder leaves its entry in the remembered list, pointing at nothing.
    QVERIFY(QDir(m_created).removeRecursively());
    QVERIFY(openChooser());
    QTRY_VERIFY(chooserRow("fresh project"));
    // Opening the missing folder logs this warning, so it is allowed before the click.
    m_guard->allow(QStringLiteral("has no git database"));
    QVERIFY(clickChooserRow("fresh project"));
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::findItem(window(), "messageBoxMessage"), 10000);
    QVERIFY(testsupport::findItem(window(), "messageBoxMessage")->property("text").toString()
                .startsWith(QStringLiteral("Cannot open! 'fresh project'")));
    QVERIFY(testsupport::clickItem(window(), "messageBoxOk"));
    // Acknowledging the error leads to the unavailable view, which offers no submodule button.
    QTRY_COMPARE(state()->mainState(), QStringLiteral("UnavailableRepository"));
    QQuickItem *text = testsupport::findItem(window(), "unavailableText");
    QVERIFY(text);
    QCOMPARE(text->property("text").toString(), QStringLiteral("This repository is not available."));
    QVERIFY(!testsupport::findItem(window(), "initSubmoduleButton"));
    // The entry stays in the list; git finds nothing there.
    QVERIFY(!testsupport::runGit(QDir::tempPath(), {"-C", m_created, "rev-parse"}).ok());
    QVERIFY(rememberedProjects().contains(QDir(m_created).absolutePath()));
    m_guard->clear();
}

void TestRepositoryFlows::openExistingRepository()
{
    // The folder dialog is the platform's (a widget dialog here; its window warns that the
    // offscreen platform ignores size hints).
    m_guard->allow(QStringLiteral("propagateSizeHints"));
    QVERIFY(openChooser());
    const QStringList before = rememberedProjects();
    QVERIFY(testsupport::clickItem(window(), "chooserAdd"));
    QFileDialog *dialog = nullptr;
    QVERIFY(QTest::qWaitFor([&dialog] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(widget); d && d->isVisible())
                dialog = d;
        }
        return dialog != nullptr;
    }, 5000));
    // Either folder-only mode is accepted.
    QVERIFY(dialog->fileMode() == QFileDialog::Directory || dialog->fileMode() == QFileDialog::DirectoryOnly);
    // While the dialog is up, an action is active and the repository controls are disabled.
    QVERIFY(state()->hasActiveAction());
    QVERIFY(!state()->repositoryEnabled());
    // Cancelling leaves everything as it was and gives the controls back.
    dialog->reject();
    QTRY_VERIFY(!state()->hasActiveAction());
    QTRY_VERIFY(state()->repositoryEnabled());
    // The status line returns to Ready. and the remembered list is unchanged.
    QCOMPARE(state()->statusLine(), QStringLiteral("Ready."));
    QCOMPARE(rememberedProjects(), before);
    m_guard->clear();
}

LORVANE_TEST_MAIN(TestRepositoryFlows)
#include "tst_RepositoryFlows.moc"

#include "git/GitEnvironment.h"
#include "models/IconChangeExec.h"
#include "models/ProjectIconChangeHandler.h"
#include "models/RepositoryModel.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QQmlEngine>
#include <QTest>
#include <QUrl>

#include <git2.h>

using testsupport::ScratchRepo;

namespace {
// Turns a local path into a file URL as UTF-8 bytes, the form that addDirectory,
// isGitRepositoryAvailable and the settings entries take.
QByteArray urlOf(const QString &path)
{
    return QUrl::fromLocalFile(path).toString().toUtf8();
}

QString glyph(Repository::Icon icon)
{
    return Repository::iconGlyph(icon);
}

// Runs the queue until every scan is done.
bool scanAll(ProjectIconChangeHandler &handler)
{
    // Returns false if isIdle is still false after 10 s, and every caller turns that into a
    // failure.
    handler.start(0);
    return QTest::qWaitFor([&] { return handler.isIdle(); }, 10000);
}

// A superproject with one committed submodule at `where`.
struct WithSubmodule
{
    ScratchRepo sub;
    ScratchRepo super;
    // The members are built in declaration order, sub before super. Each repository gets one
    // commit before sub is added to super at `where`.
    WithSubmodule(const QString &superName, const QString &subName, const QString &where)
        : sub(subName)
        , super(superName)
    {
        sub.commitFile(QStringLiteral("s.txt"), "s");
        super.commitFile(QStringLiteral("x.txt"), "x");
        super.submodule(sub.path(), where);
    }
};

// The remembered list: (URL, expanded) in this order.
void rememberProjects(QSettings &settings, const QList<QPair<QByteArray, bool>> &projects)
{
    // QSettings writes array entries with 1-based keys, so index 0 becomes projects/1/localURL,
    // and endArray stores projects/size.
    settings.beginWriteArray(QStringLiteral("projects"));
    for (int i = 0; i < projects.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("localURL"), projects[i].first);
        settings.setValue(QStringLiteral("expanded"), projects[i].second);
    }
    settings.endArray();
}

// A commit whose committer date is fixed, so date ordering is deterministic.
void commitAt(ScratchRepo &repo, const QByteArray &isoDate)
{
    // Both dates are set only around this one commit and unset right after, so later commits in
    // the same test are not pinned to the date.
    qputenv("GIT_COMMITTER_DATE", isoDate);
    qputenv("GIT_AUTHOR_DATE", isoDate);
    repo.commitFile(QStringLiteral("dated.txt"), isoDate);
    qunsetenv("GIT_COMMITTER_DATE");
    qunsetenv("GIT_AUTHOR_DATE");
}
}

class TestRepositoryModel : public QObject
{
    Q_OBJECT
private slots:
    // libgit2 is initialised once before every test function and shut down once after all of them.
    void initTestCase() { git_libgit2_init(); }
    void cleanupTestCase() { git_libgit2_shutdown(); }
    void addAndAddTwice();
    void folderWithoutRepository_data();
    void folderWithoutRepository();
    void submodulesAreChildren();
    void deletedFolderIcons();
    void folderDeletedAfterAdding();
    void scanIcons_data();
    void scanIcons();
    void sortOrders();
    void settingsRoundTripFromScratch();
    void unknownSortWordMeansDate();
    void rememberedListWaitsForItsRepositories();
    void writeThroughOnAddAndRemove();
    void removeWhileScansQueuedOrRunning();
    void destroyingTheModelStartsNoScan();
    void expandedStateThroughView();
};

void TestRepositoryModel::addAndAddTwice()
{
    ScratchRepo repo(QStringLiteral("my repo"));
    repo.commitFile(QStringLiteral("a.txt"), "a");
    RepositoryModel model(EmptyEnvironment::instance());
    QSignalSpy roots(&model, &RepositoryModel::rootCountChanged);

    RepositoryModel::Node *first = model.addDirectory(urlOf(repo.path()));
    QVERIFY(first);
    QCOMPARE(first->repository.name(), QStringLiteral("my repo"));
    QCOMPARE(first->repository.path(), repo.path());
    QVERIFY(first->repository.available());
    QCOMPARE(model.rootCount(), 1);

    // The same folder again, also written with a trailing slash: the existing node.
    QCOMPARE(model.addDirectory(urlOf(repo.path())), first);
    QCOMPARE(model.addDirectory(urlOf(repo.path()) + "/"), first);
    QCOMPARE(model.rootCount(), 1);
    QCOMPARE(roots.count(), 1);
    QCOMPARE(model.rowCount(), 1);
}

void TestRepositoryModel::folderWithoutRepository_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain folder") << QStringLiteral("plain");
    QTest::newRow("leading dash and quote") << QStringLiteral("-dash 'quoted'");
    QTest::newRow("missing folder") << QStringLiteral("missing/never made");
}

void TestRepositoryModel::folderWithoutRepository()
{
    QFETCH(QString, folder);
    const QString base = testsupport::makeTempDir();
    const QString path = base + QLatin1Char('/') + folder;
    // The "missing" row is never created on disk, so addDirectory sees a path that does not exist.
    if (!folder.startsWith(QLatin1String("missing")))
        QVERIFY(QDir().mkpath(path));
    RepositoryModel model(EmptyEnvironment::instance());
    QVERIFY(!model.addDirectory(urlOf(path)));
    QCOMPARE(model.errorString(), QStringLiteral("No git repository found here."));
    QCOMPARE(model.rootCount(), 0);
    // An empty URL is also reported as having no repository.
    QVERIFY(!RepositoryModel::isGitRepositoryAvailable(urlOf(path)));
    QVERIFY(!RepositoryModel::isGitRepositoryAvailable(QByteArray()));
}

void TestRepositoryModel::submodulesAreChildren()
{
    WithSubmodule repos(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("libs/b"));
    const ScratchRepo &super = repos.super;
    RepositoryModel model(EmptyEnvironment::instance());
    RepositoryModel::Node *node = model.addDirectory(urlOf(super.path()));
    QVERIFY(node);
    // The one submodule becomes the node's single child, with a path of the super path plus
    // libs/b.
    QCOMPARE(node->children.size(), 1);
    RepositoryModel::Node *child = node->children.first();
    QCOMPARE(child->repository.path(), super.path() + QStringLiteral("/libs/b"));
    QVERIFY(child->repository.available());

    const QModelIndex top = model.index(0, 0);
    QCOMPARE(model.rowCount(top), 1);
    const QModelIndex childIndex = model.index(0, 0, top);
    QCOMPARE(model.parent(childIndex), top);
    QVERIFY(model.isSubmodule(childIndex));
    QVERIFY(!model.isSubmodule(top));
    QCOMPARE(model.data(childIndex, RepositoryModel::RoleSuperProject).toString(), QStringLiteral("a"));

    QSignalSpy names(&model, &RepositoryModel::selectionNameChanged);
    model.setSelection(childIndex);
    // The selection name joins the superproject's name and the child's name with "//" in native
    // separators; on Windows that is a, two backslashes, then b.
    QCOMPARE(model.selectionName(), QStringLiteral("a") + QDir::toNativeSeparators(QStringLiteral("//"))
                                        + QStringLiteral("b"));
    QCOMPARE(names.count(), 1);

    // Only superprojects can be taken off the list.
    QVERIFY(!model.removeProject(childIndex));
    QCOMPARE(model.errorString(), QStringLiteral("You can only remove superprojects"));
    QCOMPARE(model.rootCount(), 1);

    // Removing the superproject clears a selection inside it.
    QSignalSpy has(&model, &RepositoryModel::hasSelectionChanged);
    // Removing the root that contains the selected child clears the selection and emits
    // hasSelectionChanged exactly once.
    QVERIFY(model.removeProject(top));
    QVERIFY(!model.hasSelection());
    QCOMPARE(has.count(), 1);
    QCOMPARE(model.rootCount(), 0);
}

void TestRepositoryModel::deletedFolderIcons()
{
    // The repository is made on the heap so that its folder can be deleted, and the object
    // destroyed, before the model ever sees the URL.
    auto *repo = new ScratchRepo(QStringLiteral("gone"));
    const QByteArray url = urlOf(repo->path());
    QVERIFY(QDir(repo->path()).removeRecursively());
    delete repo;

    ProjectIconChangeHandler handler;
    RepositoryModel model(EmptyEnvironment::instance());
    model.setIconChangeHandler(&handler);
    // addChild with a null parent adds a root without the check that makes addDirectory fail on a
    // folder with no repository.
    RepositoryModel::Node *node = model.addChild(url, nullptr);
    QVERIFY(!node->repository.available());
    // Icon sequence for a missing folder: an exclamation mark at first, a spinner once a scan is
    // queued, and undefined after the scan, with nothing counted as to do.
    QCOMPARE(node->repository.statusIcon(), glyph(Repository::IconExclamation));
    handler.addIconChangeExec(node, &model);
    QCOMPARE(node->repository.statusIcon(), glyph(Repository::IconSpinner));
    QVERIFY(scanAll(handler));
    QCOMPARE(node->repository.statusIcon(), glyph(Repository::IconUndefined));
    QCOMPARE(model.todoCount(), 0);
}

void TestRepositoryModel::folderDeletedAfterAdding()
{
    auto *repo = new ScratchRepo(QStringLiteral("going"));
    repo->commitFile(QStringLiteral("a.txt"), "a");
    ProjectIconChangeHandler handler;
    RepositoryModel model(EmptyEnvironment::instance());
    model.setIconChangeHandler(&handler);
    RepositoryModel::Node *node = model.addDirectory(urlOf(repo->path()));
    QVERIFY(node);
    QVERIFY(node->repository.available());
    QSignalSpy changed(&node->repository, &Repository::availableChanged);
    QVERIFY(QDir(repo->path()).removeRecursively());
    delete repo;
    // Reading is cheap: the answer is the last check's, until the next scan looks again.
    QVERIFY(node->repository.available());
    handler.addIconChangeExec(node, &model);
    QVERIFY(scanAll(handler));
    QVERIFY(!node->repository.available());
    // The scan finds the folder gone, so availableChanged fires exactly once.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(node->repository.statusIcon(), glyph(Repository::IconUndefined));
    QCOMPARE(model.todoCount(), 0);
}

void TestRepositoryModel::scanIcons_data()
{
    // The change column holds a keyword that scanIcons acts on, and an empty value means a clean
    // repository. The icon is stored as an int so that it fits a test column.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("icon");
    QTest::newRow("clean") << QString() << int(Repository::IconCheck);
    QTest::newRow("modified file") << QStringLiteral("modify") << int(Repository::IconExclamationTriangle);
    QTest::newRow("untracked file") << QStringLiteral("untracked") << int(Repository::IconExclamationTriangle);
    QTest::newRow("ahead of upstream") << QStringLiteral("ahead") << int(Repository::IconExclamationTriangle);
    QTest::newRow("detached head") << QStringLiteral("detach") << int(Repository::IconCheck);
    QTest::newRow("unborn branch") << QStringLiteral("unborn") << int(Repository::IconCheck);
}

void TestRepositoryModel::scanIcons()
{
    QFETCH(QString, change);
    QFETCH(int, icon);
    // A bare repository is used as the remote. The "unborn" row makes no commit and adds no
    // remote, so its branch has no commit at all.
    ScratchRepo bare(QStringLiteral("remote.git"), true);
    ScratchRepo repo(QStringLiteral("work"));
    if (change != QLatin1String("unborn")) {
        repo.commitFile(QStringLiteral("a.txt"), "a");
        repo.addRemote(QStringLiteral("origin"), bare.path());
    }
    if (change == QLatin1String("modify"))
        repo.write(QStringLiteral("a.txt"), "changed");
    else if (change == QLatin1String("untracked"))
        repo.write(QStringLiteral("new.txt"), "new");
    else if (change == QLatin1String("ahead"))
        repo.commitFile(QStringLiteral("b.txt"), "b");
    else if (change == QLatin1String("detach"))
        repo.git({QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")});

    ProjectIconChangeHandler handler;
    RepositoryModel model(EmptyEnvironment::instance());
    model.setIconChangeHandler(&handler);
    RepositoryModel::Node *node = model.addDirectory(urlOf(repo.path()));
    QVERIFY(node);
    QSignalSpy changed(&model, &RepositoryModel::dataChanged);
    QSignalSpy todo(&model, &RepositoryModel::todoCountChanged);
    handler.addIconChangeExec(node, &model);
    QVERIFY(handler.hasNode(node));
    QVERIFY(scanAll(handler));
    QCOMPARE(node->repository.statusIcon(), glyph(Repository::Icon(icon)));
    QVERIFY(changed.count() >= 1);
    QVERIFY(todo.count() >= 2);
    // Only a check icon leaves nothing to do; the warning icon counts as one item.
    QCOMPARE(model.todoCount(), icon == Repository::IconCheck ? 0 : 1);
}

void TestRepositoryModel::sortOrders()
{
    ScratchRepo older(QStringLiteral("alpha"));
    commitAt(older, "2020-01-01T10:00:00 +0000");
    ScratchRepo newer(QStringLiteral("charlie"));
    commitAt(newer, "2023-06-01T10:00:00 +0000");
    ScratchRepo middle(QStringLiteral("bravo"));
    commitAt(middle, "2021-03-01T10:00:00 +0000");
    ScratchRepo unborn(QStringLiteral("aaa-unborn"));
    // The missing folder's name, 0-missing, puts it first in alphabetical order, while in date
    // order it falls last.
    const QByteArray missing = urlOf(testsupport::makeTempDir() + QStringLiteral("/0-missing"));

    RepositoryModel model(EmptyEnvironment::instance());
    model.setSortOrder(RepositoryModel::SortDate);
    for (const ScratchRepo *repo : {&older, &newer, &middle, &unborn})
        QVERIFY(model.addDirectory(urlOf(repo->path())));
    // addChild is used because addDirectory refuses a folder without a repository.
    model.addChild(missing, nullptr);

    auto names = [&model] {
        QStringList list;
        for (const RepositoryModel::Node *node : model.roots())
            list << node->repository.name();
        return list;
    };
    // Newest first; no date after a date; a repository that does not open last.
    QCOMPARE(names(), QStringList({"charlie", "bravo", "alpha", "aaa-unborn", "0-missing"}));

    // Row 1 in date order is bravo. After the alphabetical sort, bravo sits at row 3 (0-missing,
    // aaa-unborn, alpha, bravo) and the selection follows it there.
    model.setSelection(model.index(1, 0));
    QSignalSpy reset(&model, &RepositoryModel::modelReset);
    QSignalSpy order(&model, &RepositoryModel::sortOrderChanged);
    model.setSortOrder(RepositoryModel::SortAlpha);
    QCOMPARE(names(), QStringList({"0-missing", "aaa-unborn", "alpha", "bravo", "charlie"}));
    // The re-sort resets the model once and emits sortOrderChanged once.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(order.count(), 1);
    QCOMPARE(model.selectionName(), QStringLiteral("bravo"));
    QCOMPARE(model.selection().row(), 3);

    model.setSortOrder(RepositoryModel::SortDate);
    QCOMPARE(names(), QStringList({"charlie", "bravo", "alpha", "aaa-unborn", "0-missing"}));
    QCOMPARE(model.selectionName(), QStringLiteral("bravo"));
}

void TestRepositoryModel::settingsRoundTripFromScratch()
{
    ScratchRepo one(QStringLiteral("one"));
    one.commitFile(QStringLiteral("a.txt"), "a");
    ScratchRepo two(QStringLiteral("two"));
    two.commitFile(QStringLiteral("a.txt"), "a");
    const QString file = testsupport::makeTempDir() + QStringLiteral("/store.ini");
    {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(QStringLiteral("RepositoryModelSortOrder"), QStringLiteral("Alpha"));
        // The remembered list holds two expanded, then one twice, then a URL with nothing on disk
        // behind it.
        rememberProjects(settings, {{urlOf(two.path()), true},
                                    {urlOf(one.path()), false},
                                    {urlOf(one.path()), false},
                                    {"file:///stale/entry", false}});
        settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(urlOf(two.path())));
    }

    ProjectIconChangeHandler handler;
    RepositoryModel model(EmptyEnvironment::instance());
    model.setIconChangeHandler(&handler);
    {
        QSettings settings(file, QSettings::IniFormat);
        model.readSettings(settings);
    }
    QCOMPARE(model.sortOrder(), RepositoryModel::SortAlpha);
    QCOMPARE(model.rootCount(), 3); // the duplicate is dropped
    // loadedURL names two, so two becomes the selection.
    QCOMPARE(model.selectionName(), QStringLiteral("two"));
    // One scan is queued for each of the three roots, the stale entry included.
    QCOMPARE(handler.scanCount(), 3);
    QVERIFY(scanAll(handler));

    // Take one off and write back: the array is written from scratch.
    model.removeProject(model.indexOf(model.findNode("file:///stale/entry")));
    {
        QSettings settings(file, QSettings::IniFormat);
        model.writeSettings(settings);
    }
    QSettings settings(file, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("RepositoryModelSortOrder")).toString(), QStringLiteral("Alpha"));
    QCOMPARE(settings.value(QStringLiteral("loadedURL")).toString(), QString::fromUtf8(urlOf(two.path())));
    // Two entries remain, written in the model's alphabetical order (one at index 1, two at index
    // 2) rather than in the remembered order. Index 3 and index 4 are gone because the array is
    // rewritten as a whole.
    QCOMPARE(settings.value(QStringLiteral("projects/size")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("projects/1/localURL")).toByteArray(), urlOf(one.path()));
    QCOMPARE(settings.value(QStringLiteral("projects/1/expanded")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("projects/2/localURL")).toByteArray(), urlOf(two.path()));
    QCOMPARE(settings.value(QStringLiteral("projects/2/expanded")).toBool(), true);
    QVERIFY(!settings.contains(QStringLiteral("projects/3/localURL")));
    QVERIFY(!settings.contains(QStringLiteral("projects/4/localURL")));

    // Nothing selected: the key holds an empty string.
    model.setSelection(QModelIndex());
    model.writeSettings(settings);
    QCOMPARE(settings.value(QStringLiteral("loadedURL")).toString(), QString());
}

void TestRepositoryModel::unknownSortWordMeansDate()
{
    const QString file = testsupport::makeTempDir() + QStringLiteral("/store.ini");
    QSettings settings(file, QSettings::IniFormat);
    // An unknown word is read as SortDate, and an empty loadedURL gives no selection.
    settings.setValue(QStringLiteral("RepositoryModelSortOrder"), QStringLiteral("Sideways"));
    settings.setValue(QStringLiteral("loadedURL"), QString());
    RepositoryModel model(EmptyEnvironment::instance());
    model.readSettings(settings);
    QCOMPARE(model.sortOrder(), RepositoryModel::SortDate);
    QVERIFY(!model.hasSelection());
    QCOMPARE(model.rootCount(), 0);
    model.writeSettings(settings);
    // SortDate is written back under the word ActivityTime, not the unknown word that was read.
    QCOMPARE(settings.value(QStringLiteral("RepositoryModelSortOrder")).toString(), QStringLiteral("ActivityTime"));
}

// The list comes back in its remembered order with nothing read from the repositories;
// restoreNext() then lists the submodules one project at a time, orders the list once and
// queues the scans. A project taken off meanwhile is skipped.
void TestRepositoryModel::rememberedListWaitsForItsRepositories()
{
    WithSubmodule withSub(QStringLiteral("super"), QStringLiteral("inner"), QStringLiteral("libs/inner"));
    ScratchRepo older(QStringLiteral("older"));
    commitAt(older, "2020-01-01T10:00:00 +0000");
    ScratchRepo removed(QStringLiteral("removed"));
    removed.commitFile(QStringLiteral("a.txt"), "a");
    // The superproject gets the newest commit (2023) and older the oldest (2020), so date order
    // puts super before older.
    commitAt(withSub.super, "2023-06-01T10:00:00 +0000");
    QSettings settings(testsupport::makeTempDir() + QStringLiteral("/store.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("RepositoryModelSortOrder"), QStringLiteral("ActivityTime"));
    rememberProjects(settings, {{urlOf(older.path()), false},
                                {urlOf(removed.path()), false},
                                {urlOf(withSub.super.path()), true},
                                {"file:///stale/entry", false}});
    settings.setValue(QStringLiteral("loadedURL"), QString::fromUtf8(urlOf(older.path())));

    ProjectIconChangeHandler handler;
    RepositoryModel model(EmptyEnvironment::instance());
    model.setIconChangeHandler(&handler);
    model.readRememberedList(settings);
    auto names = [&model] {
        QStringList list;
        for (const RepositoryModel::Node *node : model.roots())
            list << node->repository.name() + QString::number(node->children.size());
        return list;
    };
    // Each name is followed by its child count. The stale entry is named after the last segment of
    // its URL, and no submodules are listed yet.
    QCOMPARE(names(), QStringList({"older0", "removed0", "super0", "entry0"}));
    QCOMPARE(model.selectionName(), QStringLiteral("older"));
    QCOMPARE(handler.scanCount(), 0);
    // Not read yet: no icon, nothing counted.
    const Repository &stale = model.roots().last()->repository;
    QVERIFY(!stale.availabilityKnown());
    QCOMPARE(stale.statusIcon(), QString());
    QVERIFY(!model.roots().first()->repository.availabilityKnown());
    QCOMPARE(model.todoCount(), 0);

    QSignalSpy inserted(&model, &RepositoryModel::rowsInserted);
    // true means more projects remain to be restored.
    QVERIFY(model.restoreNext()); // older: no submodules
    // removed is taken off at row 1 before its turn comes, so the next call moves on to super.
    QVERIFY(model.removeProject(model.index(1, 0)));
    QVERIFY(model.restoreNext()); // super: its submodule joins as a child
    QCOMPARE(names(), QStringList({"older0", "super1", "entry0"}));
    // Adding the submodule child is the only row insertion.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(handler.scanCount(), 0);
    QSignalSpy staleIcon(&stale, &Repository::statusIconChanged);
    QVERIFY(model.restoreNext()); // the missing folder: its icon says so
    QCOMPARE(stale.statusIcon(), glyph(Repository::IconExclamation));
    // Passes only if a statusIconChanged emission from the stale repository arrives within
    // QSignalSpy's default wait.
    QVERIFY(staleIcon.wait());
    QCOMPARE(model.todoCount(), 3); // older, super and its submodule, none scanned yet

    QSignalSpy reset(&model, &RepositoryModel::modelReset);
    QSignalSpy moved(&model, &RepositoryModel::layoutChanged);
    const QPersistentModelIndex superRow = model.index(1, 0);
    // The last call sorts by date (super 2023, older 2020, then the stale entry) with one
    // layoutChanged rather than a reset. The persistent index follows super to row 0, the
    // selection follows older to row 1, and four scans are queued for the three roots plus the
    // submodule.
    QVERIFY(!model.restoreNext()); // the order by date, the scans
    QCOMPARE(names(), QStringList({"super1", "older0", "entry0"}));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(superRow.row(), 0);
    QCOMPARE(model.rowCount(superRow), 1);
    QVERIFY(model.roots().first()->expanded);
    QCOMPARE(model.selectionName(), QStringLiteral("older"));
    QCOMPARE(model.selection().row(), 1);
    QCOMPARE(handler.scanCount(), 4);
    // Once restoring is finished, more calls return false and queue nothing.
    QVERIFY(!model.restoreNext());
    QCOMPARE(handler.scanCount(), 4);

    // An order that holds already is kept as it is.
    RepositoryModel again(EmptyEnvironment::instance());
    // settings now hold the list in date order, so restoring it into again needs no reorder and
    // emits no layoutChanged; again has no icon handler attached.
    model.writeSettings(settings);
    again.readRememberedList(settings);
    QSignalSpy movedAgain(&again, &RepositoryModel::layoutChanged);
    while (again.restoreNext()) {
    }
    QCOMPARE(movedAgain.count(), 0);
    QCOMPARE(again.roots().first()->children.size(), 1);
}

void TestRepositoryModel::writeThroughOnAddAndRemove()
{
    ScratchRepo repo(QStringLiteral("kept"));
    repo.commitFile(QStringLiteral("a.txt"), "a");
    // Clears any projects array left in the default settings, so the size checks below see only
    // what this test writes.
    QSettings().remove(QStringLiteral("projects"));
    RepositoryModel model(EmptyEnvironment::instance());
    model.setWriteThrough(true);
    // With write-through on, addDirectory and removeProject update the default QSettings
    // themselves, with no call to writeSettings.
    QVERIFY(model.addDirectory(urlOf(repo.path())));
    {
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("projects/size")).toInt(), 1);
        QCOMPARE(settings.value(QStringLiteral("projects/1/localURL")).toByteArray(), urlOf(repo.path()));
    }
    QVERIFY(model.removeProject(model.index(0, 0)));
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("projects/size")).toInt(), 0);
    QVERIFY(!settings.contains(QStringLiteral("projects/1/localURL")));
}

void TestRepositoryModel::removeWhileScansQueuedOrRunning()
{
    QList<ScratchRepo *> repos;
    ProjectIconChangeHandler handler;
    RepositoryModel model(EmptyEnvironment::instance());
    model.setIconChangeHandler(&handler);
    // Alphabetical order makes the rows r1, r2, r3, r4 in that order.
    model.setSortOrder(RepositoryModel::SortAlpha);
    for (const char *name : {"r1", "r2", "r3", "r4"}) {
        repos << new ScratchRepo(QString::fromLatin1(name));
        repos.last()->commitFile(QStringLiteral("a.txt"), "a");
        handler.addIconChangeExec(model.addDirectory(urlOf(repos.last()->path())), &model);
    }
    handler.start(0);
    // After start(0), the scan of r1 is running and the other three are still queued.
    QVERIFY(handler.isRunning(model.roots().at(0)));
    // The running scan's node and a queued one go away; the rest still gets scanned.
    RepositoryModel::Node *kept2 = model.roots().at(1);
    RepositoryModel::Node *kept4 = model.roots().at(3);
    // Row 2 (r3, queued) goes before row 0 (r1, running); removing row 0 first would shift r3 to
    // row 1.
    QVERIFY(model.removeProject(model.index(2, 0)));
    QVERIFY(model.removeProject(model.index(0, 0)));
    QCOMPARE(handler.scanCount(), 2);
    QVERIFY(QTest::qWaitFor([&] { return handler.isIdle(); }, 10000));
    QCOMPARE(kept2->repository.statusIcon(), glyph(Repository::IconCheck));
    QCOMPARE(kept4->repository.statusIcon(), glyph(Repository::IconCheck));
    // A refresh of a scanned node scans it again.
    handler.refresh(kept2, &model);
    QVERIFY(QTest::qWaitFor([&] { return handler.isIdle(); }, 10000));
    QCOMPARE(kept2->repository.statusIcon(), glyph(Repository::IconCheck));
    // Flushes deferred deletions before the repositories, and so their folders, are deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDeleteAll(repos);
}

namespace {
// Counts the git children made with it: every executor asks for the environment once.
class CountingEnvironment : public GitEnvironment
{
public:
    // Counts every call and always returns the same empty map.
    const QMap<QString, QString> &environment() override
    {
        ++calls;
        return m_map;
    }
    int calls = 0;

private:
    QMap<QString, QString> m_map;
};
}

void TestRepositoryModel::destroyingTheModelStartsNoScan()
{
    QList<ScratchRepo *> repos;
    CountingEnvironment environment;
    ProjectIconChangeHandler handler;
    // The model is made on the heap so that it can be deleted while scans are still queued.
    auto *model = new RepositoryModel(&environment);
    model->setIconChangeHandler(&handler);
    for (const char *name : {"d1", "d2", "d3"}) {
        repos << new ScratchRepo(QString::fromLatin1(name));
        handler.addIconChangeExec(model->addDirectory(urlOf(repos.last()->path())), model);
    }
    handler.start(0);
    // The number of calls made by the time the queue has started; it must not grow after the model
    // is deleted.
    const int started = environment.calls;
    QVERIFY(started > 0);
    // At shut-down the environment goes right after the model: no queued scan may start.
    delete model;
    QCOMPARE(environment.calls, started);
    QCOMPARE(handler.scanCount(), 0);
    QVERIFY(handler.isIdle());
    // The repository objects the tree hands to QML stay owned by the tree.
    RepositoryModel other(&environment);
    other.addDirectory(urlOf(repos.first()->path()));
    // RoleName carries the Repository object itself inside the QVariant.
    QObject *repository = other.data(other.index(0, 0), RepositoryModel::RoleName).value<Repository *>();
    QVERIFY(repository);
    // CppOwnership means a QML engine will not delete the object it is handed.
    QCOMPARE(QQmlEngine::objectOwnership(repository), QQmlEngine::CppOwnership);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qDeleteAll(repos);
}

// Stands in for the chooser's tree view.
class FakeTreeView : public QObject
{
    Q_OBJECT
public:
    // Persistent indexes passed to expand, compared by isExpanded when answerFor is not set.
    QSet<QPersistentModelIndex> expanded;
    // When valid, this is returned for every index, which lets a test feed back an answer that is
    // not a boolean.
    QVariant answerFor;
    Q_INVOKABLE void expand(QVariant index) { expanded.insert(index.toModelIndex()); }
    Q_INVOKABLE QVariant isExpanded(QVariant index)
    {
        if (answerFor.isValid())
            return answerFor;
        return expanded.contains(index.toModelIndex());
    }
};

void TestRepositoryModel::expandedStateThroughView()
{
    WithSubmodule repos(QStringLiteral("p"), QStringLiteral("s"), QStringLiteral("s"));
    RepositoryModel model(EmptyEnvironment::instance());
    RepositoryModel::Node *node = model.addDirectory(urlOf(repos.super.path()));
    QVERIFY(node);
    QCOMPARE(model.visibleChildrenCount(), 0);
    QSignalSpy visible(&model, &RepositoryModel::visibleChildrenCountChanged);
    // Expanding the root that has one submodule raises visibleChildrenCount from 0 to 1, with one
    // emission; setting the same value again emits nothing.
    model.setExpanded(model.index(0, 0), true);
    QCOMPARE(visible.count(), 1);
    QCOMPARE(visible.last().at(0).toInt(), 1);
    model.setExpanded(model.index(0, 0), true);
    QCOMPARE(visible.count(), 1);

    FakeTreeView view;
    // restoreExpandedState calls the view's expand for the expanded root only.
    model.restoreExpandedState(&view);
    QCOMPARE(view.expanded.size(), 1);
    QVERIFY(view.expanded.contains(model.index(0, 0)));

    view.expanded.clear();
    // saveExpandedState reads isExpanded back into each node's flag, and the view now reports
    // nothing as expanded.
    model.saveExpandedState(&view);
    QVERIFY(!node->expanded);
    // An answer that is not a boolean leaves the flag alone.
    node->expanded = true;
    view.answerFor = QStringLiteral("maybe");
    model.saveExpandedState(&view);
    QVERIFY(node->expanded);
}

LORVANE_TEST_CORE_MAIN(TestRepositoryModel)
#include "tst_RepositoryModel.moc"

/*
 * Tests PushModel, the list of a repository's remotes with a selection flag per row. Each case
 * builds a scratch repository, adds remotes and branch configuration with git, loads the list for
 * a branch and checks names, URLs, selection flags and signals. A load runs git asynchronously and
 * ends with remotesListFinished. refreshRemotesList keeps the loaded list unless the repository,
 * the branch or a configuration file changed. setProperty writes selection flags and reports other
 * roles and bad rows.
 */
#include "git/GitEnvironment.h"
#include "models/PushModel.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

using testsupport::ScratchRepo;

// The remotes of a real repository as the push view lists them.
class TestPushModel : public QObject
{
    Q_OBJECT
private slots:
    void listsRemotesAndPreselects_data();
    void listsRemotesAndPreselects();
    void selectionAndUnknownRoles();
    void refreshReadsOnlyAfterAChange();

private:
    // Returns true once remotesListFinished has fired; the count check catches a list that
    // finished within getRemotesList, which a wait alone would miss.
    static bool read(PushModel *model, const QString &path, const QByteArray &branch)
    {
        QSignalSpy done(model, &PushModel::remotesListFinished);
        model->getRemotesList(path, branch);
        return done.count() > 0 || done.wait(10000);
    }
    // Reads one role from every row as strings; for the selection role that gives 'true' or
    // 'false'.
    static QStringList names(const PushModel &model, int role)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.data(model.index(row, 0), role).toString();
        return out;
    }
};

void TestPushModel::listsRemotesAndPreselects_data()
{
    QTest::addColumn<QStringList>("remotes");        // name=url, in the order added
    QTest::addColumn<QString>("branchRemote");       // branch.topic.remote, empty for none
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QStringList>("expectedSelected");

    // The remote named in branch.topic.remote is preselected, and all others stay unselected.
    QTest::newRow("tracked remote is picked") << QStringList{"origin=/srv/a.git", "backup=/srv/b.git"} << "backup"
                                              << QStringList{"origin", "backup"} << QStringList{"false", "true"};
    QTest::newRow("branch without remote picks none") << QStringList{"origin=/srv/a.git"} << QString()
                                                      << QStringList{"origin"} << QStringList{"false"};
    // A tracked remote that does not exist selects nothing.
    QTest::newRow("tracked remote not listed picks none") << QStringList{"origin=/srv/a.git"} << "gone"
                                                          << QStringList{"origin"} << QStringList{"false"};
    // git allows dots in remote names ("remote.my.remote.url"): such a remote is pushed to as well.
    QTest::newRow("dotted remote name is listed") << QStringList{"my.remote=/srv/c.git", "origin=/srv/a.git"}
                                                  << "my.remote" << QStringList{"my.remote", "origin"}
                                                  << QStringList{"true", "false"};
    // Without remotes the list is empty and atLeastOneRemote is false.
    QTest::newRow("no remotes") << QStringList{} << QString() << QStringList{} << QStringList{};
}

void TestPushModel::listsRemotesAndPreselects()
{
    QFETCH(QStringList, remotes);
    QFETCH(QString, branchRemote);
    QFETCH(QStringList, expectedNames);
    QFETCH(QStringList, expectedSelected);

    ScratchRepo repo;
    repo.commitFile("a.txt", "a\n");
    repo.git({"checkout", "-q", "-b", "topic"});
    // section splits name and URL at the first '='.
    for (const QString &remote : remotes)
        repo.git({"remote", "add", remote.section('=', 0, 0), remote.section('=', 1)});
    // Only the topic branch gets a configured remote.
    if (!branchRemote.isEmpty())
        repo.git({"config", "branch.topic.remote", branchRemote});

    PushModel model(EmptyEnvironment::instance());
    QSignalSpy anyRemote(&model, &PushModel::atLeastOneRemoteChanged);
    QVERIFY(read(&model, repo.path(), "topic"));
    QCOMPARE(names(model, PushModel::PushModelRoleName), expectedNames);
    QStringList selected;
    for (const QString &flag : names(model, PushModel::PushModelRoleSelected))
        selected << flag;
    QCOMPARE(selected, expectedSelected);
    // atLeastOneRemote follows whether any remote was listed.
    QCOMPARE(model.atLeastOneRemote(), !expectedNames.isEmpty());
    QVERIFY(model.roleNames().value(PushModel::PushModelRoleURL) == "url");
    for (const QString &name : expectedNames)
        QVERIFY(model.hasRemote(name.toUtf8()));
    // hasRemote matches whole names only: 'my' is not found although 'my.remote' exists.
    QVERIFY(!model.hasRemote("my"));

    // A second read starts from an empty list, not on top of the first.
    QVERIFY(read(&model, repo.path(), "topic"));
    QCOMPARE(names(model, PushModel::PushModelRoleName), expectedNames);
}

void TestPushModel::selectionAndUnknownRoles()
{
    ScratchRepo repo;
    repo.commitFile("a.txt", "a\n");
    repo.git({"remote", "add", "one", "/srv/one.git"});
    repo.git({"remote", "add", "two", "/srv/two.git"});
    PushModel model(EmptyEnvironment::instance());
    QVERIFY(read(&model, repo.path(), repo.currentBranch().toUtf8()));
    // Rows keep the order in which the remotes were added, so row 1 is two.
    QCOMPARE(model.data(model.index(1, 0), PushModel::PushModelRoleURL).toString(), QStringLiteral("/srv/two.git"));

    // multipleRemotesSelectedChanged fires only when the flag flips, here on going from one
    // selected row to two.
    QSignalSpy multiple(&model, &PushModel::multipleRemotesSelectedChanged);
    model.setProperty(0, "selected", true);
    QVERIFY(!model.multipleRemotesSelected());
    model.setProperty(1, "selected", true);
    QVERIFY(model.multipleRemotesSelected());
    model.setProperty(1, "selected", true); // no change, no signal
    QCOMPARE(multiple.count(), 1);
    QList<PushModel::Remote> targets;
    // selectedRemotes appends the selected rows in row order.
    model.selectedRemotes(&targets);
    QCOMPARE(targets.size(), 2);
    QCOMPARE(targets.at(0).name, QByteArray("one"));

    // Only the selection can be written; anything else changes nothing and is reported.
    QTest::ignoreMessage(QtCriticalMsg,
                         "Error PushModel::setProperty(): got called on index 0 with unimplemented role 'name'");
    model.setProperty(0, "name", "renamed");
    QTest::ignoreMessage(QtCriticalMsg,
                         "Error PushModel::setProperty(): got called on index 5 with unimplemented role 'selected'");
    model.setProperty(5, "selected", true);
    QCOMPARE(model.data(model.index(0, 0), PushModel::PushModelRoleName).toString(), QStringLiteral("one"));
    // The single header is 'remote', and rows have no children.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("remote"));
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

// A load refreshes the list: git runs again only when the repository, the branch or a
// configuration file changed; otherwise the list stays and the selection is the branch's own.
void TestPushModel::refreshReadsOnlyAfterAChange()
{
    ScratchRepo repo;
    repo.commitFile("a.txt", "a\n");
    repo.git({"checkout", "-q", "-b", "topic"});
    repo.git({"remote", "add", "origin", "/srv/a.git"});
    repo.git({"remote", "add", "backup", "/srv/b.git"});
    repo.git({"config", "branch.topic.remote", "backup"});
    PushModel model(EmptyEnvironment::instance());
    QVERIFY(read(&model, repo.path(), "topic"));
    // This hand selection must not survive a refresh.
    model.setProperty(0, "selected", true);

    QSignalSpy done(&model, &PushModel::remotesListFinished);
    // Same path and branch with nothing changed: no git run, and remotesListFinished fires within
    // the call.
    model.refreshRemotesList(repo.path(), "topic");
    QVERIFY(!model.reading());
    QCOMPARE(done.count(), 1);
    QCOMPARE(names(model, PushModel::PushModelRoleName), (QStringList{"origin", "backup"}));
    // The selection returns to the branch's own remote, backup.
    QCOMPARE(names(model, PushModel::PushModelRoleSelected), (QStringList{"false", "true"}));

    // Another branch: its own remote is picked, from a new reading.
    model.refreshRemotesList(repo.path(), "main");
    QVERIFY(model.reading());
    QVERIFY(done.wait(10000));
    // main has no configured remote, so nothing is selected.
    QCOMPARE(names(model, PushModel::PushModelRoleSelected), (QStringList{"false", "false"}));

    // A remote added outside the program is listed at the next refresh.
    repo.git({"remote", "add", "third", "/srv/c.git"});
    model.refreshRemotesList(repo.path(), "main");
    QVERIFY(model.reading());
    QVERIFY(done.wait(10000));
    QCOMPARE(names(model, PushModel::PushModelRoleName), (QStringList{"origin", "backup", "third"}));

    // So is a change of the user's own configuration.
    repo.git({"config", "--global", "remote.mirror.url", "/srv/m.git"});
    model.refreshRemotesList(repo.path(), "main");
    QVERIFY(model.reading());
    QVERIFY(done.wait(10000));
    // A remote defined only in the global configuration is listed after the refresh.
    QVERIFY(model.hasRemote("mirror"));

    // Nothing changed since: no new reading.
    model.refreshRemotesList(repo.path(), "main");
    QVERIFY(!model.reading());
}

LORVANE_TEST_CORE_MAIN(TestPushModel)
#include "tst_PushModel.moc"

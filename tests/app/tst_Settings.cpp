/*
 * Tests how AppState remembers user choices in the default QSettings store, and its amend mode.
 * Switching amend on saves the new-commit form into a "newCommit" group and fills the form from
 * the last commit; switching it off restores the saved form. init clears the store before each
 * test so that no test sees another's values. libgit2 is initialised once around all tests for the
 * repository-backed cases. The tests check signal counts and stored keys, so they also fix when
 * values are written and when change signals fire.
 */
#include "app/AppState.h"
#include "app/Settings.h"
#include "tests/app/RepositoryHarness.h"
#include "tests/support/ScratchRepo.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <git2.h>

using testsupport::RepositoryHarness;
using testsupport::ScratchRepo;

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { git_libgit2_init(); }
    void cleanupTestCase() { git_libgit2_shutdown(); }
    // Each test starts from an empty store, so AppState sees its defaults, such as the home folder
    // for lastFolder.
    void init() { QSettings().clear(); }
    void rememberedChoices();
    void amendSavesAndRestoresForm();
    void userChoiceSetsCheckBox();
    void amendRememberedAcrossRestart();
};

void TestSettings::rememberedChoices()
{
    {
        AppState state;
        // setModels is where this state loads the stored choices; the final case shows that a
        // state which never made this call leaves the store alone.
        state.setModels(nullptr, nullptr, nullptr);
        // Nothing stored: the dialogs start in the home folder.
        QCOMPARE(state.lastFolder(), QUrl::fromLocalFile(QDir::homePath()).toString());
        QVERIFY(!state.commitBranchCheckBoxUserChoice());
        QSignalSpy folder(&state, &AppState::lastFolderChanged);
        state.setLastFolder(QStringLiteral("file:///work/some place"));
        // Setting the same folder a second time emits nothing, so the count stays at 1.
        state.setLastFolder(QStringLiteral("file:///work/some place"));
        QCOMPARE(folder.count(), 1);
        // The argument sets the checkbox status, while the user-choice flag only records that a
        // choice was made, so true is what gets stored.
        state.setCommitBranchCheckboxUserChoice(false);
        // Written when the state goes away, not before.
        QVERIFY(!QSettings().contains(QStringLiteral("lastFolder")));
    }
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("lastFolder")).toString(), QStringLiteral("file:///work/some place"));
    QCOMPARE(settings.value(QStringLiteral("commit/branchCheckBoxUserChoice")).toBool(), true);

    AppState again;
    again.setModels(nullptr, nullptr, nullptr);
    QCOMPARE(again.lastFolder(), QStringLiteral("file:///work/some place"));
    QVERIFY(again.commitBranchCheckBoxUserChoice());

    // A state that never read the choices does not overwrite them.
    settings.setValue(QStringLiteral("lastFolder"), QStringLiteral("file:///kept"));
    delete new AppState;
    QCOMPARE(QSettings().value(QStringLiteral("lastFolder")).toString(), QStringLiteral("file:///kept"));
}

void TestSettings::amendSavesAndRestoresForm()
{
    ScratchRepo repo(QStringLiteral("amend"));
    repo.commitFile(QStringLiteral("base.txt"), "base");
    // The message has a title, a blank line and a two-line body; amend splits it into "Last title"
    // and the body without its trailing newline.
    repo.commitFile(QStringLiteral("a.txt"), "a", QStringLiteral("Last title\n\nFirst body line\nsecond line\n"));
    RepositoryHarness harness;
    AppState *state = harness.state();
    QVERIFY(harness.addAndSelect(repo.path()));

    state->setCommitTitle(QStringLiteral("my title"));
    state->setCommitBody(QStringLiteral("my body"));
    state->setCommitBranch(QStringLiteral("feature/x"));
    state->setCommitBranchCheckboxUserChoice(true);
    // The spy starts after the form is filled, so it counts only the status changes caused by
    // switching to amend.
    QSignalSpy status(state, &AppState::commitBranchCheckBoxStatusChanged);

    // Switching on saves the current form, both checkbox values included, under newCommit before
    // replacing it with the last commit's message.
    state->setAmendCommit(true);
    QVERIFY(state->appliedAmendState());
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("newCommit"));
        QCOMPARE(settings.value(QStringLiteral("commitTitle")).toString(), QStringLiteral("my title"));
        QCOMPARE(settings.value(QStringLiteral("commitBody")).toString(), QStringLiteral("my body"));
        QCOMPARE(settings.value(QStringLiteral("commitBranchName")).toString(), QStringLiteral("feature/x"));
        QCOMPARE(settings.value(QStringLiteral("commitBranchCheckBoxUserChoice")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("commitBranchCheckBoxStatus")).toBool(), true);
    }
    // The form now holds the last commit's message.
    QCOMPARE(state->commitTitle(), QStringLiteral("Last title"));
    QCOMPARE(state->commitBody(), QStringLiteral("First body line\nsecond line"));
    QCOMPARE(state->commitBranch(), QString());
    QVERIFY(!state->commitBranchCheckBoxStatus());
    QCOMPARE(status.count(), 2);

    // Setting the same value again does nothing to the stored form.
    state->setCommitTitle(QStringLiteral("edited amend"));
    // Amend is already on, so nothing happens: the edit stays, and the saved form keeps "my
    // title", as switching off shows.
    state->setAmendCommit(true);
    QCOMPARE(state->commitTitle(), QStringLiteral("edited amend"));

    // Switching off restores every field from the newCommit group.
    state->setAmendCommit(false);
    QCOMPARE(state->commitTitle(), QStringLiteral("my title"));
    QCOMPARE(state->commitBody(), QStringLiteral("my body"));
    QCOMPARE(state->commitBranch(), QStringLiteral("feature/x"));
    QVERIFY(state->commitBranchCheckBoxStatus());
    QVERIFY(state->commitBranchCheckBoxUserChoice());

    // Each switch to amend overwrites the saved form with the current one.
    state->setCommitTitle(QStringLiteral("second"));
    state->setCommitBranchCheckBoxStatus(false);
    // This second round trip saves "second" with a cleared status, while the user-choice flag
    // stays true.
    state->setAmendCommit(true);
    state->setAmendCommit(false);
    QCOMPARE(state->commitTitle(), QStringLiteral("second"));
    QVERIFY(!state->commitBranchCheckBoxStatus());
    QVERIFY(state->commitBranchCheckBoxUserChoice());

    // A load while amending reads the diffs against the parent commit and keeps the form.
    state->setAmendCommit(true);
    // Reloading while amending must keep amend applied and the amend form intact.
    state->startLoadRepository();
    QVERIFY(harness.waitIdle());
    QVERIFY(state->appliedAmendState());
    QCOMPARE(state->commitTitle(), QStringLiteral("Last title"));
    QVERIFY(QTest::qWaitFor([&] { return state->stagingDiffModel()->completed(); }, 10000));
    // Diffing against the parent commit lists only a.txt, the last commit's file; base.txt belongs
    // to the older commit and is absent.
    QCOMPARE(state->stagingDiffModel()->filePaths(), QList<QByteArray>{"a.txt"});
}

void TestSettings::userChoiceSetsCheckBox()
{
    AppState state;
    QSignalSpy status(&state, &AppState::commitBranchCheckBoxStatusChanged);
    // Choosing true sets both the flag and the status; choosing false below clears only the
    // status, so the spy sees two changes.
    state.setCommitBranchCheckboxUserChoice(true);
    QVERIFY(state.commitBranchCheckBoxUserChoice());
    QVERIFY(state.commitBranchCheckBoxStatus());
    state.setCommitBranchCheckboxUserChoice(false);
    QVERIFY(state.commitBranchCheckBoxUserChoice());
    QVERIFY(!state.commitBranchCheckBoxStatus());
    QCOMPARE(status.count(), 2);
}

void TestSettings::amendRememberedAcrossRestart()
{
    // The previous run quit while amending; its saved form is in the store.
    {
        QSettings store;
        store.beginGroup(QStringLiteral("newCommit"));
        store.setValue(QStringLiteral("commitTitle"), QStringLiteral("unfinished"));
        store.setValue(QStringLiteral("commitBody"), QStringLiteral("body"));
        store.setValue(QStringLiteral("commitBranchName"), QStringLiteral("topic"));
        store.setValue(QStringLiteral("commitBranchCheckBoxUserChoice"), true);
        store.setValue(QStringLiteral("commitBranchCheckBoxStatus"), true);
    }
    AppState state;
    // Restoring amend turns it on without saving the current empty form over the stored one, so
    // the previous run's title is still in the store.
    state.restoreAmendCommit(true);
    QVERIFY(state.amendCommit());
    QCOMPARE(QSettings().value(QStringLiteral("newCommit/commitTitle")).toString(), QStringLiteral("unfinished"));
    state.setAmendCommit(false);
    // Switching off then brings back the form the previous run saved.
    QCOMPARE(state.commitTitle(), QStringLiteral("unfinished"));
    QCOMPARE(state.commitBody(), QStringLiteral("body"));
    QCOMPARE(state.commitBranch(), QStringLiteral("topic"));
    QVERIFY(state.commitBranchCheckBoxStatus());
}

LORVANE_TEST_MAIN(TestSettings)
#include "tst_Settings.moc"

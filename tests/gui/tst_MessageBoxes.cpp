/*
 * Drives the application's question and message boxes through AppState's asking calls, against the
 * real window that Bootstrap starts, and answers them with clicks and keys through the testsupport
 * helpers. Each test asks, then checks that the box is open and that the window is blocked: the
 * head line and repository are disabled and one block is counted. It then answers and checks that
 * the callback ran exactly as expected and that the block lifted. The WarningGuard is created
 * before Bootstrap, and its list must be empty after start-up and again after shut-down. Tests
 * that expect a warning allow it first and clear it afterwards.
 */
#include "app/AppState.h"
#include "app/Bootstrap.h"
#include "tests/support/QuickDriver.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include <QApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Questions go through the real root document, loaded by the program's own start-up.
class TestMessageBoxes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void yesNoAnswers_data();
    void yesNoAnswers();
    void keyboardAnswers_data();
    void keyboardAnswers();
    void textQuestion();
    void textQuestionByKeys_data();
    void textQuestionByKeys();
    void javaScriptAnswer();
    void errorNotification();
    void questionsWaitTheirTurn();
    void questionAskedInAnAnswer();
    void withdrawnQuestions();
    void escapeDeclines_data();
    void escapeDeclines();
    void boxKeepsTheKeyboard();

private:
    // Owned here: created first in initTestCase and deleted last in cleanupTestCase, after its
    // warnings are compared.
    testsupport::WarningGuard *m_guard = nullptr;
    // Owned here; state() and window() both reach through it, so they are usable only between
    // initTestCase and cleanupTestCase.
    lorvane::Bootstrap *m_bootstrap = nullptr;
    AppState *state() const { return m_bootstrap->state(); }
    QQuickWindow *window() const { return m_bootstrap->window(); }
    // Returns an empty string while no messageBoxMessage item exists, so a QTRY_COMPARE against a
    // message keeps waiting until that box's text is shown.
    QString shownMessage() const
    {
        QQuickItem *message = testsupport::findItem(window(), QStringLiteral("messageBoxMessage"));
        return message ? message->property("text").toString() : QString();
    }
    // False both when the messageBox object cannot be found and when it exists but is closed.
    bool boxOpen() const
    {
        QObject *box = state()->getQMLObject(QStringLiteral("messageBox"));
        return box && box->property("open").toBool();
    }
};

void TestMessageBoxes::initTestCase()
{
    m_guard = new testsupport::WarningGuard;
    m_bootstrap = new lorvane::Bootstrap;
    QVERIFY(m_bootstrap->start());
    QVERIFY(window());
    QVERIFY(QTest::qWaitForWindowExposed(window()));
    // Readiness comes after exposure and may take up to 30 seconds.
    QVERIFY(QTest::qWaitFor([this] { return m_bootstrap->isReady(); }, 30000));
    QCOMPARE(m_guard->warnings(), QStringList());
}

void TestMessageBoxes::cleanupTestCase()
{
    // Shut down before deleting, so that warnings raised during shut-down still reach the
    // comparison below.
    m_bootstrap->shutDown();
    delete m_bootstrap;
    QCOMPARE(m_guard->warnings(), QStringList());
    delete m_guard;
}

// Each row gives the button to click, the value the answer callback must receive, and whether to
// ask through questionBoxGuide instead of questionBox.
void TestMessageBoxes::yesNoAnswers_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<bool>("guide");
    QTest::newRow("yes") << "messageBoxYes" << true << false;
    QTest::newRow("no") << "messageBoxNo" << false << false;
    QTest::newRow("guided yes") << "messageBoxYes" << true << true;
}

void TestMessageBoxes::yesNoAnswers()
{
    QFETCH(QString, button);
    QFETCH(bool, expected);
    QFETCH(bool, guide);
    int calls = 0;
    // Starts as the opposite of the expected value, so a callback that never runs or passes the
    // wrong value fails the comparison.
    bool answer = !expected;
    auto record = [&](bool value) { ++calls; answer = value; };
    if (guide)
        state()->questionBoxGuide(QStringLiteral("Guided"), QStringLiteral("Go on?"), true, false, record);
    else
        state()->questionBox(QStringLiteral("Delete branch 'x'?"), record);
    // While a question is up, the head line and repository are disabled and exactly one block is
    // counted.
    QVERIFY(boxOpen());
    QVERIFY(!state()->headLineEnabled());
    QVERIFY(!state()->repositoryEnabled());
    QCOMPARE(state()->blockingCount(), 1);
    QVERIFY(testsupport::clickItem(window(), button));
    // The answer arrives through the event loop, so the count is polled; it must settle at exactly
    // one call.
    QTRY_COMPARE(calls, 1);
    QCOMPARE(answer, expected);
    QVERIFY(!boxOpen());
    QCOMPARE(state()->blockingCount(), 0);
    QVERIFY(state()->headLineEnabled());
}

// Columns: the key pressed, the two suggestion flags for questionBoxGuide, and the answer
// expected. Return and Enter take whichever answer is suggested, and give No when none is. N and
// Escape give No even when Yes is suggested.
void TestMessageBoxes::keyboardAnswers_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("guideYes");
    QTest::addColumn<bool>("guideNo");
    QTest::addColumn<bool>("expected");
    QTest::newRow("Y") << int(Qt::Key_Y) << false << false << true;
    QTest::newRow("N, although Yes is suggested") << int(Qt::Key_N) << true << false << false;
    QTest::newRow("Escape, although Yes is suggested") << int(Qt::Key_Escape) << true << false << false;
    QTest::newRow("Return takes the suggested Yes") << int(Qt::Key_Return) << true << false << true;
    QTest::newRow("Enter takes the suggested No") << int(Qt::Key_Enter) << false << true << false;
    QTest::newRow("Return without a suggestion is No") << int(Qt::Key_Return) << false << false << false;
    QTest::newRow("Space presses the focused button") << int(Qt::Key_Space) << true << false << true;
}

// A question is answered from the keyboard alone, and only once.
void TestMessageBoxes::keyboardAnswers()
{
    QFETCH(int, key);
    QFETCH(bool, guideYes);
    QFETCH(bool, guideNo);
    QFETCH(bool, expected);
    int calls = 0;
    // Same sentinel as in yesNoAnswers: the opposite of the expected answer.
    bool answer = !expected;
    state()->questionBoxGuide(QStringLiteral("Keys"), QStringLiteral("Go on?"), guideYes, guideNo,
                              [&](bool value) { ++calls; answer = value; });
    QVERIFY(boxOpen());
    // The keyboard focus moves into the box once it shows.
    QTRY_VERIFY(window()->activeFocusItem() && window()->activeFocusItem()->objectName().startsWith("messageBox"));
    // The data column stores an int, so it is cast back to a key here.
    QTest::keyClick(window(), Qt::Key(key));
    QTRY_COMPARE(calls, 1);
    QCOMPARE(answer, expected);
    QVERIFY(!boxOpen());
    // Keys after the answer reach nothing of this question.
    QTest::keyClick(window(), Qt::Key_Y);
    // Still one: the extra Y after closing must not call the answer again.
    QCOMPARE(calls, 1);
}

// Return hands over the typed text; Escape hands over an empty QString.
void TestMessageBoxes::textQuestionByKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Return submits") << int(Qt::Key_Return) << QStringLiteral("typed name");
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << QString();
}

void TestMessageBoxes::textQuestionByKeys()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    // A sentinel that differs from both expected values, including the empty one, so a missing
    // callback is told apart from an Escape.
    QString received = QStringLiteral("unset");
    state()->questionBox(QStringLiteral("Name"), QStringLiteral("User name:"),
                         std::function<void(QString)>([&](QString text) { received = text; }), false);
    QVERIFY(boxOpen());
    // Typing starts only once the text field holds focus; keys sent earlier would land elsewhere.
    QTRY_VERIFY(testsupport::findItem(window(), QStringLiteral("messageBoxText"))->hasActiveFocus());
    // Sends each of the ten characters of the literal as its own key click.
    for (const char c : QByteArrayLiteral("typed name"))
        QTest::keyClick(window(), c);
    QTest::keyClick(window(), Qt::Key(key));
    QTRY_COMPARE(received, expected);
    QVERIFY(!boxOpen());
}

void TestMessageBoxes::textQuestion()
{
    // Here the text is filled in through typeInto and submitted with the Ok button rather than
    // with a key.
    QString received = QStringLiteral("unset");
    state()->questionBox(QStringLiteral("Password"), QStringLiteral("Password for 'origin':"),
                         std::function<void(QString)>([&](QString text) { received = text; }), true);
    QVERIFY(boxOpen());
    QVERIFY(testsupport::typeInto(window(), QStringLiteral("messageBoxText"), QStringLiteral("s3cret")));
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("messageBoxOk")));
    QTRY_COMPARE(received, QStringLiteral("s3cret"));
}

void TestMessageBoxes::javaScriptAnswer()
{
    // The warning is allowed before the call that raises it.
    m_guard->allow(QStringLiteral("answer not callable"));
    // A value that is not a function shows nothing.
    state()->questionBox(QStringLiteral("t"), QStringLiteral("q"), QJSValue(42));
    // A non-callable answer opens no box.
    QVERIFY(!boxOpen());
    // Drops the allowed warning so that later checks start from an empty list.
    m_guard->clear();

    // An answer that fails (a name gone with the menu that asked) says so in the log.
    QQmlEngine *engine = qmlEngine(window()->contentItem());
    QVERIFY(engine);
    // The function refers to an undefined name, so calling it with the Yes answer throws.
    const QJSValue failing = engine->evaluate(QStringLiteral("(function(yes) { goneWithTheMenu.deleteBranch() })"));
    QVERIFY(failing.isCallable());
    state()->questionBox(QStringLiteral("t"), QStringLiteral("q"), failing);
    QVERIFY(boxOpen());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("messageBoxYes")));
    QTRY_VERIFY(!boxOpen());
    // The throw is reported as exactly one warning, and that warning must name the missing
    // identifier.
    QTRY_COMPARE(m_guard->warnings().size(), 1);
    QVERIFY2(m_guard->warnings().first().contains(QLatin1String("goneWithTheMenu")),
             qPrintable(m_guard->warnings().first()));
    m_guard->clear();
}

void TestMessageBoxes::errorNotification()
{
    // A plain message offers only Ok; pressing it must close the box and release the block.
    state()->messageBox(QStringLiteral("Failed"), QStringLiteral("Something broke."));
    QVERIFY(boxOpen());
    QQuickItem *message = testsupport::findItem(window(), QStringLiteral("messageBoxMessage"));
    QVERIFY(message);
    QCOMPARE(message->property("text").toString(), QStringLiteral("Something broke."));
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("messageBoxOk")));
    QTRY_VERIFY(!boxOpen());
    QCOMPARE(state()->blockingCount(), 0);
}

void TestMessageBoxes::questionsWaitTheirTurn()
{
    // Four boxes asked at once: the first is shown, the others wait, and every answer
    // reaches its own question only (a password never goes to another asker, a Yes never
    // confirms another question).
    QStringList answers;
    state()->questionBox(QStringLiteral("Trust host?"), [&](bool yes) { answers << QStringLiteral("host %1").arg(yes); });
    state()->questionBox(QStringLiteral("Password"), QStringLiteral("Password for 'a':"),
                         std::function<void(QString)>([&](QString text) { answers << QStringLiteral("a ") + text; }),
                         true);
    state()->questionBoxGuide(QStringLiteral("Discard"), QStringLiteral("Discard changes?"), false, true,
                              [&](bool yes) { answers << QStringLiteral("discard %1").arg(yes); });
    state()->messageBox(QStringLiteral("Failed"), QStringLiteral("Fetching failed."));
    // Four are queued, yet only one block is counted.
    QCOMPARE(state()->blockingCount(), 1);

    // The order in which the boxes are expected to appear: the message shown, the text to type
    // (null for none) and the button to press.
    const struct
    {
        const char *message;
        const char *typed;
        const char *button;
    } steps[] = {
        {"Trust host?", nullptr, "messageBoxYes"},
        {"Password for 'a':", "pw-a", "messageBoxOk"},
        {"Discard changes?", nullptr, "messageBoxNo"},
        {"Fetching failed.", nullptr, "messageBoxOk"},
    };
    for (const auto &step : steps) {
        // Polled because each next box replaces the previous one only after the click has been
        // processed.
        QTRY_COMPARE(shownMessage(), QString::fromUtf8(step.message));
        QVERIFY(boxOpen());
        // The window stays blocked from the first box to the last.
        QCOMPARE(state()->blockingCount(), 1);
        if (step.typed)
            QVERIFY(testsupport::typeInto(window(), QStringLiteral("messageBoxText"), QString::fromUtf8(step.typed)));
        QVERIFY(testsupport::clickItem(window(), QString::fromUtf8(step.button)));
    }
    QTRY_VERIFY(!boxOpen());
    // The bool answers are formatted as 1 and 0. The plain message adds nothing, so there are
    // three entries for four boxes.
    QCOMPARE(answers, QStringList({"host 1", "a pw-a", "discard 0"}));
    QCOMPARE(state()->blockingCount(), 0);
    QVERIFY(state()->headLineEnabled());
}

void TestMessageBoxes::questionAskedInAnAnswer()
{
    // A follow-up asked from inside an answer is shown next, once.
    QStringList answers;
    state()->questionBox(QStringLiteral("first?"), [&](bool) {
        answers << QStringLiteral("first");
        // Asked while the first answer is still running; it must queue and appear next, not be
        // lost or shown twice.
        state()->questionBox(QStringLiteral("follow-up?"), [&](bool yes) { answers << QStringLiteral("follow-up %1").arg(yes); });
    });
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("messageBoxYes")));
    QTRY_COMPARE(shownMessage(), QStringLiteral("follow-up?"));
    QVERIFY(boxOpen());
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("messageBoxNo")));
    QTRY_VERIFY(!boxOpen());
    QCOMPARE(answers, QStringList({"first", "follow-up 0"}));
    QCOMPARE(state()->blockingCount(), 0);
}

void TestMessageBoxes::withdrawnQuestions()
{
    // Questions whose askers go away: the one shown closes, the one waiting never shows.
    auto *shownOwner = new QObject;
    auto *waitingOwner = new QObject;
    QStringList answers;
    state()->questionBoxFor(shownOwner, QString(), QStringLiteral("Password for 'gone':"),
                            std::function<void(QString)>([&](QString) { answers << QStringLiteral("gone"); }), true);
    state()->questionBoxFor(waitingOwner, QString(), QStringLiteral("Continue (yes/no)?"),
                            std::function<void(bool)>([&](bool) { answers << QStringLiteral("waiting"); }));
    state()->questionBox(QStringLiteral("stays?"), [&](bool yes) { answers << QStringLiteral("stays %1").arg(yes); });
    QTRY_COMPARE(shownMessage(), QStringLiteral("Password for 'gone':"));
    // The waiting question's owner goes first, then the owner of the one on screen.
    delete waitingOwner;
    delete shownOwner;
    // Neither withdrawn question is shown, so the third one comes up next.
    QTRY_COMPARE(shownMessage(), QStringLiteral("stays?"));
    QVERIFY(boxOpen());
    QCOMPARE(state()->blockingCount(), 1);
    QVERIFY(testsupport::clickItem(window(), QStringLiteral("messageBoxYes")));
    QTRY_VERIFY(!boxOpen());
    // Neither withdrawn callback ran; only the remaining question answered.
    QCOMPARE(answers, QStringList({"stays 1"}));
    QCOMPARE(state()->blockingCount(), 0);
}

// The same Escape check runs once for a yes/no question and once for a text question.
void TestMessageBoxes::escapeDeclines_data()
{
    QTest::addColumn<bool>("textQuestion");
    QTest::newRow("yes/no question") << false;
    QTest::newRow("text question") << true;
}

void TestMessageBoxes::escapeDeclines()
{
    QFETCH(bool, textQuestion);
    QStringList answers;
    if (textQuestion) {
        state()->questionBox(QString(), QStringLiteral("Password:"),
                             std::function<void(QString)>([&](QString text) { answers << QStringLiteral("text '%1'").arg(text); }),
                             true);
        // Text is typed before Escape, so the test shows that Escape discards it rather than
        // submitting it.
        QVERIFY(testsupport::typeInto(window(), QStringLiteral("messageBoxText"), QStringLiteral("typed")));
    } else {
        state()->questionBox(QStringLiteral("Go on?"), [&](bool yes) { answers << QStringLiteral("yes/no %1").arg(yes); });
    }
    QTest::keyClick(window(), Qt::Key_Escape);
    QTRY_VERIFY(!boxOpen());
    // Escape yields an empty string for the text question and No (formatted as 0) for the yes/no
    // question.
    QCOMPARE(answers, QStringList(textQuestion ? "text ''" : "yes/no 0"));
}

// A view that takes the keyboard while a box is up (the commit view an operation opened with
// its error) must not get the Return meant for the box: it gets the keyboard when the box goes.
void TestMessageBoxes::boxKeepsTheKeyboard()
{
    QQuickItem *background = testsupport::findItem(window(), QStringLiteral("background"));
    QVERIFY(background);
    state()->messageBox(QStringLiteral("Failed"), QStringLiteral("Something broke."));
    // The box takes focus on its Ok button once it shows.
    QTRY_COMPARE(testsupport::describe(window()->activeFocusItem()), QStringLiteral("messageBoxOk"));
    // Focus is pulled away to the background while the box is up; the box must take it back.
    background->forceActiveFocus();
    QTRY_COMPARE(testsupport::describe(window()->activeFocusItem()), QStringLiteral("messageBoxOk"));
    QTest::keyClick(window(), Qt::Key_Return);
    QTRY_VERIFY(!boxOpen());
    // Once the box closes, focus goes to the item that asked for it meanwhile.
    QTRY_COMPARE(window()->activeFocusItem(), background);
}

LORVANE_TEST_MAIN(TestMessageBoxes)
#include "tst_MessageBoxes.moc"

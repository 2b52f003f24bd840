// The "Term" QML documents with a real shell: keys typed into the view reach the shell, its
// output appears as text items, and the program's command log is written into the terminal.
#include "tests/support/TestEnvironment.h"
#include "tests/support/WarningGuard.h"

#include "terminal/PTYHost.h"
#include "terminal/Screen.h"
#include "terminal/ScreenData.h"
#include "terminal/TerminalOutput.h"
#include "terminal/TerminalRegistration.h"
#include "terminal/TerminalScreen.h"
#include "terminal/Text.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

namespace {

const int kWait = 5000;

// Text shown by visible QML text items, row by row, as the view draws it.
QStringList shownRows(QQuickItem *root)
{
    QMap<int, QMap<int, QString>> cells;
    QList<QQuickItem *> pending{root};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending += item->childItems();
        QObject *handle = item->property("objectHandle").value<QObject *>();
        if (Text *text = qobject_cast<Text *>(handle)) {
            if (item->isVisible())
                cells[text->line()][text->index()] = text->text();
        }
    }
    QStringList rows;
    for (const QMap<int, QString> &row : cells) {
        QString line;
        for (auto it = row.begin(); it != row.end(); ++it)
            line = line.leftJustified(it.key(), QLatin1Char(' ')) + it.value();
        rows << line;
    }
    return rows;
}

}

class tst_TerminalQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedCommandShowsOutput();
    void commandLogIsShownNotExecuted();
    void logDiscardsHalfTypedLine();
    void finishDoesNotWaitForeverOnBusyShell();
    void inputCanBeDisabled();
    void finishTakesNoUserInput();

private:
    void type(const QString &text);
    bool shows(const QString &line) const { return shownRows(m_view->rootObject()).contains(line); }
    bool showsStart(const QString &start) const
    {
        const QStringList rows = shownRows(m_view->rootObject());
        return std::any_of(rows.begin(), rows.end(), [&](const QString &row) { return row.startsWith(start); });
    }

    std::unique_ptr<QQuickView> m_view;
    TerminalScreen *m_terminal = nullptr;
    std::unique_ptr<testsupport::WarningGuard> m_warnings;
};

void tst_TerminalQml::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("term.*=false\ntarnholt.ptyhost.debug=false"));
    lorvane::registerTerminalQmlTypes();
    PTYHost::setRelayProgram(testsupport::binDir() + QStringLiteral("/TermRelay"));
    // A predictable shell: bash without start-up files, with a plain prompt.
    const QString shell = testsupport::makeTempDir() + QStringLiteral("/shell");
    QFile script(shell);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec /bin/bash --norc --noprofile\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    qputenv("SHELL", QFile::encodeName(shell));
    qputenv("PS1", "$ ");
}

void tst_TerminalQml::init()
{
    m_warnings = std::make_unique<testsupport::WarningGuard>();
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->setSource(QUrl(QStringLiteral("qrc:/Screen.qml")));
    QCOMPARE(m_view->status(), QQuickView::Ready);
    m_view->resize(640, 400);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_terminal = qobject_cast<TerminalScreen *>(m_view->rootObject());
    QVERIFY(m_terminal);
    m_terminal->start(testsupport::makeTempDir());
    m_view->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal->hasActiveFocus(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ ")), kWait);
    QVERIFY(m_terminal->screen()->width() > 20);
}

void tst_TerminalQml::cleanup()
{
    m_view.reset();
    m_terminal = nullptr;
    QVERIFY2(m_warnings->warnings().isEmpty(), qPrintable(m_warnings->warnings().join(QLatin1Char('\n'))));
    m_warnings.reset();
}

void tst_TerminalQml::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(m_view.get(), c.toLatin1());
}

void tst_TerminalQml::typedCommandShowsOutput()
{
    type(QStringLiteral("echo qml-$((6*7))"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("qml-42")), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ echo qml-$((6*7))")), kWait);
}

void tst_TerminalQml::commandLogIsShownNotExecuted()
{
    {
        TerminalOutput output(m_terminal);
        output.log(QStringLiteral("git status"), true);
        output.log(QStringLiteral("\nOn branch main\nnothing to commit"));
        output.finish();
    }
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("On branch main")), kWait);
    QVERIFY(shows(QStringLiteral("git status")));
    QVERIFY(shows(QStringLiteral("nothing to commit")));
    // The shell answered the Return with a fresh prompt and ran nothing of the log.
    QTRY_VERIFY_WITH_TIMEOUT(shownRows(m_view->rootObject()).last() == QStringLiteral("$ "), kWait);
    const QStringList rows = shownRows(m_view->rootObject());
    for (const QString &row : rows)
        QVERIFY2(!row.contains(QLatin1String("command not found")), qPrintable(row));
}

void tst_TerminalQml::logDiscardsHalfTypedLine()
{
    type(QStringLiteral("echo half"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ echo half")), kWait);
    QVERIFY(m_terminal->pendingInput());
    TerminalOutput output(m_terminal);
    output.log(QStringLiteral("git fetch"), true);
    output.finish();
    QVERIFY(!m_terminal->pendingInput());
    // The shell's "^C" may land behind the log line: the log and the shell share the screen.
    QTRY_VERIFY_WITH_TIMEOUT(showsStart(QStringLiteral("git fetch")), kWait);
    // Ctrl+C threw the typed line away: "half" was never printed by echo.
    QTest::qWait(200);
    QVERIFY(!shows(QStringLiteral("half")));
}

void tst_TerminalQml::finishDoesNotWaitForeverOnBusyShell()
{
    type(QStringLiteral("while :; do echo tick; done"));
    QTest::keyClick(m_view.get(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("tick")), kWait);
    TerminalOutput output(m_terminal);
    QElapsedTimer timer;
    timer.start();
    output.finish();
    // It returned although the terminal never became quiet (without the bound it would
    // wait for as long as the loop runs).
    QVERIFY(timer.elapsed() < 4 * TerminalOutput::kMaxWaitMs);
    QTest::keyClick(m_view.get(), Qt::Key_C, Qt::ControlModifier);
}

void tst_TerminalQml::inputCanBeDisabled()
{
    m_terminal->setInputEnabled(false);
    type(QStringLiteral("echo ignored"));
    QTest::qWait(200);
    QVERIFY(!shows(QStringLiteral("$ echo ignored")));
    m_terminal->setInputEnabled(true);
    type(QStringLiteral("echo taken"));
    QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("$ echo taken")), kWait);
}

void tst_TerminalQml::finishTakesNoUserInput()
{
    // Counts the key presses that reach the window.
    struct KeyCounter : QObject
    {
        int keys = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::KeyPress)
                ++keys;
            return false;
        }
    } counter;
    m_view->installEventFilter(&counter);
    // A key the user presses while the log is being finished waits until it is done: nothing
    // the user starts may run inside another operation.
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        m_view.get(), QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    {
        TerminalOutput output(m_terminal);
        output.log(QStringLiteral("git status"), true);
        output.finish();
        QCOMPARE(counter.keys, 0);
    }
    QTRY_COMPARE(counter.keys, 1);
    m_view->removeEventFilter(&counter);
}

LORVANE_TEST_GUI_MAIN(tst_TerminalQml)
#include "tst_TerminalQml.moc"

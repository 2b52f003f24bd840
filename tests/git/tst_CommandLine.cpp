// Splitting the command line of a user-defined tool into program and arguments.

#include "git/CommandLine.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QTest>

class tst_CommandLine : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void malformed_data();
    void malformed();
};

void tst_CommandLine::split_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("only blanks") << " \t  " << QStringList{};
    QTest::newRow("plain words") << "meld $FILE" << QStringList{"meld", "$FILE"};
    QTest::newRow("runs of blanks and tabs") << "  a \t b   c " << QStringList{"a", "b", "c"};
    QTest::newRow("single quotes keep blanks") << "edit 'my file.txt'" << QStringList{"edit", "my file.txt"};
    QTest::newRow("single quotes keep backslashes") << R"('C:\tools\x' y)" << QStringList{R"(C:\tools\x)", "y"};
    QTest::newRow("double quotes keep blanks") << R"("/opt/My Tool/bin/tool" --line $LINE)"
                                              << QStringList{"/opt/My Tool/bin/tool", "--line", "$LINE"};
    QTest::newRow("escaped quote in double quotes") << R"("say \"hi\"")" << QStringList{R"(say "hi")"};
    QTest::newRow("windows path in double quotes") << R"("C:\Program Files\Tool\tool.exe" $FILE)"
                                                  << QStringList{R"(C:\Program Files\Tool\tool.exe)", "$FILE"};
    QTest::newRow("escaped blank outside quotes") << R"(my\ tool arg)" << QStringList{"my tool", "arg"};
    QTest::newRow("escaped quote outside quotes") << R"(it\'s)" << QStringList{"it's"};
    QTest::newRow("quotes join with neighbours") << R"(--file="$FILE"x)" << QStringList{"--file=$FILEx"};
    QTest::newRow("empty quoted argument") << R"(tool "" '')" << QStringList{"tool", "", ""};
    QTest::newRow("other quote inside") << R"("it's" 'say "x"')" << QStringList{"it's", R"(say "x")"};
    QTest::newRow("non-ascii") << "öffne 'Größe.txt'" << QStringList{"öffne", "Größe.txt"};
}

void tst_CommandLine::split()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QStringList result{"stale"};
    QString error = "stale";
    QVERIFY(CommandLine::split(line, &result, &error));
    QCOMPARE(result, words);
    QVERIFY(error.isEmpty());
}

void tst_CommandLine::malformed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reason");

    QTest::newRow("unterminated double quote") << R"(tool "my file)" << "unterminated double quote at column 6";
    QTest::newRow("unterminated single quote") << "tool 'my file" << "unterminated single quote at column 6";
    QTest::newRow("escaped closing quote") << R"("abc\")" << "unterminated double quote at column 1";
    QTest::newRow("trailing backslash") << R"(tool arg\)" << "trailing backslash";
}

void tst_CommandLine::malformed()
{
    QFETCH(QString, line);
    QFETCH(QString, reason);
    QStringList words{"kept"};
    QString error;
    QVERIFY(!CommandLine::split(line, &words, &error));
    QCOMPARE(error, reason);
    QCOMPARE(words, QStringList{"kept"});
}

LORVANE_TEST_CORE_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"

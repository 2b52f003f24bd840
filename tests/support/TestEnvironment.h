#pragma once

#include <QString>
#include <QTest>

namespace testsupport {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and
// GIT_CONFIG_GLOBAL into one private temporary folder for this process, with a git
// identity, so tests never touch a user's settings. Call before the application object
// exists (the test main macros below do).
void isolateEnvironment();

// The private folder made by isolateEnvironment().
QString isolatedRoot();

// A new empty folder inside the private root.
QString makeTempDir(const QString &hint = QString());

// Folder of the built executables (Lorvane, TermRelay, hooks).
QString binDir();

// Writes `path` into the settings store as the only repository of the list, the one
// loaded at start (the application's identity must be set).
void rememberRepository(const QString &path, bool expanded = false);

}

// Like QTEST_MAIN / QTEST_GUILESS_MAIN, with the environment isolated first.
#define LORVANE_TEST_MAIN_IMPL(TestObject, AppType)                                                   \
    int main(int argc, char **argv)                                                                   \
    {                                                                                                 \
        testsupport::isolateEnvironment();                                                            \
        AppType app(argc, argv);                                                                      \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                      \
        TestObject tc;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                    \
        return QTest::qExec(&tc, argc, argv);                                                         \
    }

#define LORVANE_TEST_MAIN(TestObject) LORVANE_TEST_MAIN_IMPL(TestObject, QApplication)
#define LORVANE_TEST_GUI_MAIN(TestObject) LORVANE_TEST_MAIN_IMPL(TestObject, QGuiApplication)
#define LORVANE_TEST_CORE_MAIN(TestObject) LORVANE_TEST_MAIN_IMPL(TestObject, QCoreApplication)

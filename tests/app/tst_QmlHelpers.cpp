#include "app/Bootstrap.h"
#include "app/QMLClipboard.h"
#include "git/Git.h"
#include "models/DiffModel.h"
#include "models/LogModel.h"
#include "models/Ref.h"
#include "app/QMLEventFilter.h"
#include "models/QMLSharedObject.h"
#include "app/Shortcut.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

class TestQmlHelpers : public QObject
{
    Q_OBJECT
private slots:
    void shortcutFiresOncePerPress_data();
    void shortcutFiresOncePerPress();
    void shortcutKeyConversion();
    void eventFilter_data();
    void eventFilter();
    void clipboard();
    void sharedObjectKeepsModelAlive();
    void enumerationsReachQml_data();
    void enumerationsReachQml();
};

namespace {
bool sendKey(QObject *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false)
{
    QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
    return QCoreApplication::sendEvent(target, &event) && event.isAccepted();
}
}

void TestQmlHelpers::shortcutFiresOncePerPress_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("pressesBeforeRelease");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("expected");
    QTest::newRow("single press") << "Ctrl+K" << int(Qt::Key_K) << int(Qt::ControlModifier) << 1 << true << 1;
    QTest::newRow("auto-repeat fires once") << "Ctrl+K" << int(Qt::Key_K) << int(Qt::ControlModifier) << 5 << true << 1;
    QTest::newRow("other modifiers") << "Ctrl+K" << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::ShiftModifier) << 1
                                     << true << 0;
    QTest::newRow("bare modifier never fires") << "Ctrl+K" << int(Qt::Key_Control) << int(Qt::ControlModifier) << 1
                                               << true << 0;
    QTest::newRow("disabled") << "Ctrl+K" << int(Qt::Key_K) << int(Qt::ControlModifier) << 1 << false << 0;
    QTest::newRow("plain key") << "F5" << int(Qt::Key_F5) << int(Qt::NoModifier) << 3 << true << 1;
}

void TestQmlHelpers::shortcutFiresOncePerPress()
{
    QFETCH(QString, sequence);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, pressesBeforeRelease);
    QFETCH(bool, enabled);
    QFETCH(int, expected);

    Shortcut shortcut;
    shortcut.setKey(QKeySequence(sequence));
    shortcut.setEnabled(enabled);
    QSignalSpy activated(&shortcut, &Shortcut::activated);
    QObject target;
    for (int i = 0; i < pressesBeforeRelease; ++i)
        sendKey(&target, QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), i > 0);
    QCOMPARE(activated.count(), expected);
    // After the release a new press fires again.
    sendKey(&target, QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers));
    sendKey(&target, QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(activated.count(), expected * 2);
}

void TestQmlHelpers::shortcutKeyConversion()
{
    Shortcut shortcut;
    QSignalSpy keyChanged(&shortcut, &Shortcut::keyChanged);
    shortcut.setKey(QStringLiteral("Ctrl+W"));
    QCOMPARE(keyChanged.count(), 1);
    shortcut.setKey(QKeySequence(QStringLiteral("Ctrl+W")));
    QCOMPARE(keyChanged.count(), 1);
    shortcut.setKey(QVariant(QPoint(1, 2)));
    QCOMPARE(keyChanged.count(), 2);
    QSignalSpy enabledChanged(&shortcut, &Shortcut::enabledChanged);
    shortcut.setEnabled(true);
    QCOMPARE(enabledChanged.count(), 0);
    shortcut.setEnabled(false);
    QCOMPARE(enabledChanged.count(), 1);
}

void TestQmlHelpers::eventFilter_data()
{
    QTest::addColumn<bool>("accepted");
    QTest::newRow("passes through") << false;
    QTest::newRow("swallows") << true;
}

void TestQmlHelpers::eventFilter()
{
    QFETCH(bool, accepted);
    // The filtered parent counts what reaches it.
    struct Counter : QObject
    {
        int keys = 0;
        int others = 0;
        bool event(QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
                ++keys;
            else if (e->type() == QEvent::User || e->type() == QEvent::FocusIn)
                ++others;
            return QObject::event(e);
        }
    } parent;
    auto *filter = new QMLEventFilter(&parent);
    filter->setAccepted(accepted);
    QSignalSpy pressed(filter, &QMLEventFilter::keyPressed);
    QSignalSpy released(filter, &QMLEventFilter::keyReleased);

    // Not installed before componentCompleted().
    sendKey(&parent, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(parent.keys, 1);

    filter->componentCompleted();
    sendKey(&parent, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    sendKey(&parent, QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().first().toInt(), int(Qt::Key_A));
    QCOMPARE(released.count(), 1);
    QCOMPARE(parent.keys, accepted ? 1 : 3);

    // Other events pass untouched, whatever `accepted` says, and raise no signal.
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&parent, &other);
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(&parent, &focus);
    QCOMPARE(parent.others, 2);
    QCOMPARE(pressed.count() + released.count(), 2);

    filter->componentDestruction();
    sendKey(&parent, QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    QCOMPARE(pressed.count(), 1);
}

void TestQmlHelpers::clipboard()
{
    QMLClipboard clipboard;
    QSignalSpy changed(&clipboard, &QMLClipboard::textChanged);
    clipboard.setText(QStringLiteral("hello"));
    QCOMPARE(clipboard.text(), QStringLiteral("hello"));
    QVERIFY(changed.count() >= 1);
    // Someone else writes to the clipboard: we hear of it.
    const int before = changed.count();
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    QTRY_VERIFY(changed.count() > before);
    QCOMPARE(clipboard.text(), QStringLiteral("from elsewhere"));
    // The empty text: the setter still says so, the system notification stays silent.
    changed.clear();
    clipboard.setText(QString());
    QCOMPARE(changed.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(changed.count(), 1);
}

void TestQmlHelpers::sharedObjectKeepsModelAlive()
{
    QPointer<QObject> model = new QObject;
    auto *wrapper = new QMLSharedObject(QMLSharedObject::KindLogModel, QSharedPointer<QObject>(model.data()));
    QVERIFY(wrapper->valid());
    QCOMPARE(wrapper->object(), model.data());
    auto *copy = new QMLSharedObject(*wrapper);
    QMLSharedObject assigned;
    assigned = *copy;
    QCOMPARE(assigned.object(), model.data());
    delete wrapper;
    delete copy;
    QVERIFY(model);
    assigned = QMLSharedObject();
    QVERIFY(!model);

    // An empty wrapper is invalid but never hands out a null object.
    QMLSharedObject empty;
    QVERIFY(!empty.valid());
    QVERIFY(empty.object() != nullptr);
    QCOMPARE(empty.object(), empty.object());
}

LORVANE_TEST_MAIN(TestQmlHelpers)
void TestQmlHelpers::enumerationsReachQml_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("value");
    QTest::newRow("log role") << "LogModel.RoleOpen" << int(LogModel::RoleOpen);
    QTest::newRow("log update state") << "LogModel.UpdateStateCanPush" << int(LogModel::UpdateStateCanPush);
    QTest::newRow("diff role") << "DiffModel.DiffModelRoleOpen" << int(DiffModel::DiffModelRoleOpen);
    QTest::newRow("diff item type") << "DiffModel.SubmoduleItem" << int(DiffModel::SubmoduleItem);
    QTest::newRow("check flag") << "FileDiffInterface.PARTLY" << int(FileDiffInterface::PARTLY);
    QTest::newRow("ref type") << "Ref.Tag" << int(Ref::Tag);
    QTest::newRow("workflow type") << "Git.WorkflowGitFlow" << int(Git::WorkflowGitFlow);
}

void TestQmlHelpers::enumerationsReachQml()
{
    QFETCH(QString, expression);
    QFETCH(int, value);
    lorvane::registerQmlTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml 2.15\nimport tarnholt 1.0\nQtObject { property var value: %1 }")
                          .arg(expression)
                          .toUtf8(),
                      QUrl());
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QVariant result = object->property("value");
    QVERIFY2(result.isValid() && !result.isNull(), qPrintable(expression));
    QCOMPARE(result.toInt(), value);
}

#include "tst_QmlHelpers.moc"

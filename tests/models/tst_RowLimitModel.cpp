#include "models/RowLimitModel.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>
#include <memory>

using Edit = std::function<void(QStandardItemModel *)>;
Q_DECLARE_METATYPE(Edit)

namespace {

std::unique_ptr<QStandardItemModel> sourceOf(int rows)
{
    auto source = std::make_unique<QStandardItemModel>();
    for (int i = 0; i < rows; ++i)
        source->appendRow(new QStandardItem(QStringLiteral("file %1").arg(i)));
    return source;
}

QStringList texts(const QAbstractItemModel &model)
{
    QStringList all;
    for (int row = 0; row < model.rowCount(); ++row)
        all << model.index(row, 0).data().toString();
    return all;
}

// What the limited model must show: the source's first `limit` rows.
QStringList firstRows(const QAbstractItemModel &source, int limit)
{
    return texts(source).mid(0, limit);
}

} // namespace

// The first rows of a list for a view that makes an item per row: the rows, in the source's
// order and numbering, as the source changes, is read (frozen) or the limit moves.
class tst_RowLimitModel : public QObject
{
    Q_OBJECT
private slots:
    void showsTheFirstRowsAndPagesOn();
    void followsChangesOfTheShownRows_data();
    void followsChangesOfTheShownRows();
    void frozenSourceShowsNothingUntilRead();
    void sourceStartingOverTakesItsRowsAtOnce();
};

void tst_RowLimitModel::showsTheFirstRowsAndPagesOn()
{
    auto source = sourceOf(250);
    RowLimitModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setSource(source.get());
    QCOMPARE(shown.rowCount(), 100);
    QCOMPARE(shown.sourceCount(), 250);
    QCOMPARE(texts(shown), firstRows(*source, 100));
    QCOMPARE(shown.roleNames(), source->roleNames());

    // A page more adds rows below the shown ones: the items already made stay.
    QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&shown, &QAbstractItemModel::rowsInserted);
    shown.setLimit(200);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 100);
    QCOMPARE(inserted.first().at(2).toInt(), 199);
    QCOMPARE(texts(shown), firstRows(*source, 200));
    shown.setLimit(1000);
    QCOMPARE(shown.rowCount(), 250);
    shown.setLimit(10);
    QCOMPARE(texts(shown), firstRows(*source, 10));
    QCOMPARE(resets.count(), 0);
}

void tst_RowLimitModel::followsChangesOfTheShownRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<Edit>("edit");
    auto insertAt = [](int row, int count) {
        return Edit([row, count](QStandardItemModel *source) {
            for (int i = 0; i < count; ++i)
                source->insertRow(row + i, new QStandardItem(QStringLiteral("new %1").arg(i)));
        });
    };
    auto removeAt = [](int row, int count) {
        return Edit([row, count](QStandardItemModel *source) { source->removeRows(row, count); });
    };
    QTest::newRow("insert at the top: the last shown row goes") << 150 << insertAt(0, 1);
    QTest::newRow("insert many among the shown") << 150 << insertAt(50, 80);
    QTest::newRow("insert below the shown") << 150 << insertAt(120, 5);
    QTest::newRow("insert into a short list") << 5 << insertAt(2, 3);
    QTest::newRow("append to a short list") << 5 << insertAt(5, 2);
    QTest::newRow("remove among the shown: the next rows move up") << 150 << removeAt(10, 5);
    QTest::newRow("remove across the limit") << 150 << removeAt(90, 30);
    QTest::newRow("remove below the shown") << 150 << removeAt(120, 10);
    QTest::newRow("remove from a short list") << 5 << removeAt(0, 2);
    QTest::newRow("remove all") << 150 << removeAt(0, 150);
    QTest::newRow("data changed in a shown row") << 150 << Edit([](QStandardItemModel *source) {
        source->item(3)->setText(QStringLiteral("changed"));
        source->item(120)->setText(QStringLiteral("changed, not shown"));
    });
}

void tst_RowLimitModel::followsChangesOfTheShownRows()
{
    QFETCH(int, rows);
    QFETCH(Edit, edit);
    auto source = sourceOf(rows);
    RowLimitModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setSource(source.get());
    QSignalSpy resets(&shown, &QAbstractItemModel::modelReset);
    edit(source.get());
    QCOMPARE(texts(shown), firstRows(*source, 100));
    QCOMPARE(resets.count(), 0); // the items of the rows that stay are kept
}

void tst_RowLimitModel::frozenSourceShowsNothingUntilRead()
{
    auto source = sourceOf(0);
    RowLimitModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setRowsPerTurn(10);
    shown.setSource(source.get());
    shown.setFrozen(true);
    QSignalSpy inserted(&shown, &QAbstractItemModel::rowsInserted);
    QSignalSpy countsWhileRead(&shown, &RowLimitModel::countChanged);
    for (int i = 0; i < 300; ++i)
        source->insertRow(i / 2, new QStandardItem(QStringLiteral("read %1").arg(i)));
    QCOMPARE(countsWhileRead.count(), 0); // a read of thousands of rows tells the view nothing
    QCOMPARE(shown.rowCount(), 0);
    QCOMPARE(shown.sourceCount(), 0);
    QCOMPARE(inserted.count(), 0);

    // Read: a few rows at once, the rest a share per turn, up to the limit. What lies past
    // the limit is known at once; the rows being made within it do not count as more.
    QSignalSpy counts(&shown, &RowLimitModel::countChanged);
    shown.setFrozen(false);
    QCOMPARE(shown.rowCount(), 10);
    QCOMPARE(texts(shown), firstRows(*source, 10));
    QCOMPARE(shown.beyondLimit(), 200);
    shown.setLimit(400);
    QCOMPARE(shown.beyondLimit(), 0); // though 290 rows are still to be made
    shown.setLimit(100);
    QVERIFY(!counts.isEmpty());
    QTRY_COMPARE(shown.rowCount(), 100);
    QCOMPARE(texts(shown), firstRows(*source, 100));
    QCOMPARE(shown.property("count").toInt(), 100); // what a view binds to follows
    QVERIFY(inserted.count() >= 9);
    for (const QList<QVariant> &insert : qAsConst(inserted))
        QVERIFY(insert.at(2).toInt() - insert.at(1).toInt() + 1 <= 10);
}

void tst_RowLimitModel::sourceStartingOverTakesItsRowsAtOnce()
{
    auto source = sourceOf(20);
    RowLimitModel shown;
    QAbstractItemModelTester tester(&shown, QAbstractItemModelTester::FailureReportingMode::QtTest);
    shown.setSource(source.get());
    // While the source starts over, the view holds no row: a row number kept now would name
    // another file.
    int rowsDuringReset = -1;
    connect(source.get(), &QAbstractItemModel::modelAboutToBeReset, this,
            [&] { rowsDuringReset = shown.rowCount(); }, Qt::DirectConnection);
    source->clear();
    QCOMPARE(rowsDuringReset, 0);
    QCOMPARE(shown.rowCount(), 0);
    source->appendRow(new QStandardItem(QStringLiteral("again")));
    QCOMPARE(texts(shown), QStringList{QStringLiteral("again")});

    source.reset();
    QCOMPARE(shown.rowCount(), 0);
}

LORVANE_TEST_CORE_MAIN(tst_RowLimitModel)
#include "tst_RowLimitModel.moc"

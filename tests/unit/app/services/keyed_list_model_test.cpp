// The keyed list model: every new list becomes the model's content through removals, moves,
// insertions and updates only (never a reset), in a way a view can follow step by step.

#include "app/models/keyed_list_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

namespace zadi::app {
namespace {

struct Change {
    const char* name;
    const char* before;
    const char* after;
    // How many rows the change may touch at most (removed + moved + inserted + updated).
    int touched;
};

void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

// "a b c" as rows keyed a, b, c; a key written "b*" has a changed entry.
QList<KeyedListModel::Row> rowsOf(const char* text) {
    QList<KeyedListModel::Row> rows;
    for (const QString& word : QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts)) {
        QString key = word;
        key.remove(u'*');
        rows.push_back({key, {{QStringLiteral("value"), word}}});
    }
    return rows;
}

QString contentOf(const KeyedListModel& model) {
    QStringList words;
    for (int row = 0; row < model.rowCount(); ++row)
        words << model.entryAt(row).value(QStringLiteral("value")).toString();
    return words.join(u' ');
}

// Rows given by the test alone.
class GivenRows final : public KeyedListModel {
protected:
    QList<Row> currentRows() const override { return {}; }
};

class KeyedListModelTest : public ::testing::TestWithParam<Change> {};

TEST_P(KeyedListModelTest, BecomesTheNewListStepByStep) {
    GivenRows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.apply(rowsOf(GetParam().before));
    int touched = 0;
    bool reset = false;
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { touched += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { touched += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, [&] { ++touched; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++touched; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { reset = true; });

    model.apply(rowsOf(GetParam().after));
    QString expected = QString::fromLatin1(GetParam().after).simplified();
    EXPECT_EQ(contentOf(model).toStdString(), expected.toStdString());
    EXPECT_EQ(model.count(), rowsOf(GetParam().after).size());
    EXPECT_FALSE(reset);
    EXPECT_LE(touched, GetParam().touched);
}

INSTANTIATE_TEST_SUITE_P(Changes, KeyedListModelTest,
                         ::testing::Values(Change{"Nothing", "a b c", "a b c", 0},
                                           Change{"FromEmpty", "", "a b c", 3},
                                           Change{"ToEmpty", "a b c", "", 3},
                                           Change{"PrependOne", "a b c", "n a b c", 1},
                                           Change{"DropTheOldest", "a b c d", "n a b c", 2},
                                           Change{"RemoveFromTheMiddle", "a b c d", "a c d", 1},
                                           Change{"OneChanged", "a b c", "a b* c", 1},
                                           Change{"MoveUpAndChange", "a b c d e", "d* a b c e", 2},
                                           Change{"MoveDown", "a b c d e", "b c d a e", 4},
                                           Change{"Reverse", "a b c d", "d c b a", 4},
                                           Change{"EverythingAtOnce", "a b c d e", "e* x a d", 6},
                                           Change{"RepeatedKeys", "a a b", "a b a a", 2}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace zadi::app

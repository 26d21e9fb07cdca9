/*
 * Holds keyed rows for a view and turns each new list into single remove, move, insert and update
 * steps. Subclasses supply the list through currentRows(), and refresh() hands it to apply().
 * Matching is by key, so apply() first makes the keys unique and then compares entries only for
 * rows whose keys agree.
 */
#include "app/models/keyed_list_model.h"

#include <QHash>
#include <QSet>

namespace zadi::app {

namespace {

// Repeated keys become "key", "key#2", "key#3", ... in the order they come.
void makeKeysUnique(QList<KeyedListModel::Row>& rows) {
    QHash<QString, int> seen;
    for (KeyedListModel::Row& row : rows) {
        const int times = ++seen[row.key];
        if (times > 1)
            row.key += QStringLiteral("#") + QString::number(times);
    }
}

} // namespace

KeyedListModel::KeyedListModel(QObject* parent)
    : QAbstractListModel(parent) {}

int KeyedListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case KeyRole:
        return row.key;
    case EntryRole:
        return row.entry;
    default:
        return {};
    }
}

QVariantMap KeyedListModel::entryAt(int row) const {
    return row >= 0 && row < rows_.size() ? rows_[row].entry : QVariantMap();
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    return {{KeyRole, "key"}, {EntryRole, "entry"}};
}

void KeyedListModel::apply(QList<Row> next) {
    makeKeysUnique(next);
    const qsizetype before = rows_.size();

    // Rows whose key is gone, from the last one up.
    QSet<QString> kept;
    for (const Row& row : next)
        kept.insert(row.key);
    // Going backwards keeps the indexes still to be visited valid after a removal.
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (kept.contains(rows_[i].key))
            continue;
        beginRemoveRows({}, int(i), int(i));
        rows_.removeAt(i);
        endRemoveRows();
    }

    // Every row left is in `next`: walk it, moving rows up or inserting new ones into place.
    for (qsizetype i = 0; i < next.size(); ++i) {
        // Rows before i already match next. For example, a, b, c becoming c, a, d first loses b;
        // then c moves from 1 to 0, a stays, and d is inserted at 2.
        const Row& wanted = next[i];
        if (i >= rows_.size() || rows_[i].key != wanted.key) {
            qsizetype from = -1;
            for (qsizetype j = i + 1; j < rows_.size(); ++j) {
                if (rows_[j].key == wanted.key) {
                    from = j;
                    break;
                }
            }
            if (from < 0) {
                beginInsertRows({}, int(i), int(i));
                rows_.insert(i, wanted);
                endInsertRows();
                continue;
            }
            // from is always greater than i, so the target index needs none of the adjustment Qt
            // asks for when a row moves down.
            beginMoveRows({}, int(from), int(from), {}, int(i));
            rows_.move(from, i);
            endMoveRows();
        }
        // Also reached after a move, since a moved row may carry new values; an inserted row
        // already has them and skips this.
        if (rows_[i].entry != wanted.entry) {
            rows_[i].entry = wanted.entry;
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, {EntryRole});
        }
    }
    // Compares only the sizes, so replacing one row by another emits no countChanged.
    if (rows_.size() != before)
        emit countChanged();
}

} // namespace zadi::app

#pragma once
// A list model of rows that each have a key and a map of values (role "entry"; the key is role
// "key"). A new list is applied as the fewest changes a view can follow: rows whose key went
// are removed, rows that moved are moved, new ones inserted and changed ones updated, so a view
// keeps its delegates, its scroll position and its current row across every change.

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>

namespace zadi::app {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, EntryRole };
    struct Row {
        QString key;
        QVariantMap entry;
    };

    explicit KeyedListModel(QObject* parent = nullptr);

    int count() const { return int(rows_.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The entry of a row; empty for a row that does not exist.
    Q_INVOKABLE QVariantMap entryAt(int row) const;

    // Makes the model hold `next`, in its order. Keys that repeat are told apart by the order
    // in which they come.
    void apply(QList<Row> next);

signals:
    void countChanged();

protected:
    // The rows as they are now, from what the model follows.
    virtual QList<Row> currentRows() const = 0;
    void refresh() { apply(currentRows()); }
    // Follows `service` (through `followed`), refreshing on its `changed` signal, instead of the
    // one followed before; false when it was already followed.
    template <typename Service, typename Signal>
    bool follow(QPointer<Service>& followed, Service* service, Signal changed) {
        if (followed == service)
            return false;
        if (followed)
            disconnect(followed, nullptr, this, nullptr);
        followed = service;
        if (followed)
            connect(followed, changed, this, &KeyedListModel::refresh);
        refresh();
        return true;
    }

private:
    QList<Row> rows_;
};

} // namespace zadi::app

#include "app/services/telephony/blf_lamps.h"

#include "app/services/telephony/sip_service.h"

namespace zadi::app {

BlfLamps::BlfLamps(QObject* parent)
    : QAbstractListModel(parent) {}

void BlfLamps::setService(SipService* service) {
    if (service_ == service)
        return;
    if (service_)
        disconnect(service_, nullptr, this, nullptr);
    service_ = service;
    if (service_)
        connect(service_, &SipService::lampsChanged, this, &BlfLamps::refresh);
    refresh();
    emit serviceChanged();
}

BlfLamps::Lamp BlfLamps::read(const QString& ext) const {
    return {ext, service_->blfState(ext), service_->blfPeer(ext), service_->blfSince(ext)};
}

void BlfLamps::refresh() {
    const QStringList exts = service_ ? service_->blfExts() : QStringList();
    const bool sameList =
        exts.size() == lamps_.size() &&
        std::equal(exts.cbegin(), exts.cend(), lamps_.cbegin(),
                   [](const QString& ext, const Lamp& lamp) { return ext == lamp.ext; });
    if (!sameList) {
        const qsizetype before = lamps_.size();
        beginResetModel();
        lamps_.clear();
        for (const QString& ext : exts)
            lamps_.push_back(read(ext));
        endResetModel();
        if (before != lamps_.size())
            emit countChanged();
        return;
    }
    for (qsizetype row = 0; row < lamps_.size(); ++row) {
        Lamp now = read(lamps_[row].ext);
        if (now == lamps_[row])
            continue;
        lamps_[row] = std::move(now);
        const QModelIndex at = index(int(row));
        emit dataChanged(at, at, {StateRole, PeerRole, SinceRole});
    }
}

int BlfLamps::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(lamps_.size());
}

QVariant BlfLamps::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Lamp& lamp = lamps_[index.row()];
    switch (role) {
    case ExtRole:
        return lamp.ext;
    case StateRole:
        return lamp.state;
    case PeerRole:
        return lamp.peer;
    case SinceRole:
        return lamp.since;
    default:
        return {};
    }
}

QHash<int, QByteArray> BlfLamps::roleNames() const {
    return {{ExtRole, "ext"}, {StateRole, "lampState"}, {PeerRole, "peer"}, {SinceRole, "since"}};
}

} // namespace zadi::app

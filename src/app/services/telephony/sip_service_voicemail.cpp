#include "app/services/telephony/sip_service_private.h"

namespace zadi::app {

namespace {

// What the dialler takes for a mailbox address: a SIP address as it is, the number of a tel:
// address (the server places it in the account's domain).
QString dialable(const std::string& account) {
    const QString address = QString::fromStdString(account);
    if (address.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
        return address.mid(4).section(QLatin1Char(';'), 0, 0);
    return address;
}

} // namespace

void SipService::_onMessageSummary(const SipAccount& account, const sip::MessageSummary& summary) {
    Mailbox mailbox;
    mailbox.waiting = summary.waiting;
    mailbox.newMessages = summary.voice ? int(summary.voice->newMessages) : 0;
    // A server names the mailbox in one NOTIFY and leaves it out of the next: keep the last.
    const auto known = mailboxes_.find(account.id);
    mailbox.target = !summary.account.empty()    ? dialable(summary.account)
                     : known != mailboxes_.end() ? known->second.target
                                                 : QString();
    mailboxes_[account.id] = mailbox;
    emit accountsChanged();
}

std::optional<SipService::Mailbox> SipService::mailboxOf(const QString& id) const {
    const auto found = mailboxes_.find(id);
    if (found == mailboxes_.end())
        return std::nullopt;
    return found->second;
}

bool SipService::voicemailWaiting() const {
    const auto mailbox = s_.activeAccount ? mailboxOf(s_.activeAccount->id) : std::nullopt;
    return mailbox && mailbox->waiting;
}

int SipService::voicemailCount() const {
    const auto mailbox = s_.activeAccount ? mailboxOf(s_.activeAccount->id) : std::nullopt;
    return mailbox ? mailbox->newMessages : 0;
}

QString SipService::voicemailTarget() const {
    const auto mailbox = s_.activeAccount ? mailboxOf(s_.activeAccount->id) : std::nullopt;
    return mailbox ? mailbox->target : QString();
}

QCoro::QmlTask SipService::callVoicemail() {
    return forQml(call(voicemailTarget()));
}

} // namespace zadi::app

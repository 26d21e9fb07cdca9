/*
 * Keeps the lamps of the watched extensions: a state, the other party and the time an extension
 * became busy. A round of SUBSCRIBEs starts when the list is set or the active account's line
 * comes up, and goes out in paced batches from a queue. NOTIFY bodies come back through _onNotify,
 * where presence documents set the state and busy time, and dialog documents set the other party.
 * The results are kept in s_, where blfSubscribed holds off a second round until a lost line or a
 * new list clears it.
 */
#include "app/services/telephony/sip_service_private.h"

#include "platform/debug_log.h"
#include "platform/preferences.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace zadi::app {

namespace {

// A round goes out a few extensions at a time (two SUBSCRIBEs each), so that a panel of
// hundreds of extensions does not hit the server with one burst.
constexpr int kBlfBatch = 5;
constexpr auto kBlfPace = 100ms;
// Presence and dialog documents of one extension are a few kilobytes; larger bodies are not
// read at all.
constexpr qsizetype kMaxNotifyBody = 64 * 1024;

// No match gives an empty string, so a presence document without a note fails every word test and
// is judged by its basic status alone.
QString firstGroup(const QRegularExpression& pattern, const QString& text) {
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

BlfState SipService::blfStateOf(const QString& ext) const {
    return s_.blfStates.value(ext, BlfState::Unknown);
}

std::optional<QString> SipService::blfPeerOf(const QString& ext) const {
    const auto found = s_.blfPeers.constFind(ext);
    return found == s_.blfPeers.cend() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<platform::WallTime> SipService::blfSinceOf(const QString& ext) const {
    const auto found = s_.blfSince.constFind(ext);
    return found == s_.blfSince.cend() ? std::nullopt : std::optional(*found);
}

void SipService::_subscribeBlf() {
    if (s_.blfSubscribed || !s_.activeAccount)
        return;
    const auto conn = lineOf(s_.activeAccount->id);
    if (!conn || registrationOf(s_.activeAccount->id) != sip::RegistrationState::Registered)
        return;
    // States already known are kept, so a new round after a reconnect does not blank the lamps
    // while the NOTIFYs are awaited.
    for (const QString& ext : s_.blfExts)
        if (!s_.blfStates.contains(ext))
            s_.blfStates.insert(ext, BlfState::Unknown);
    // The queue is replaced, not extended: a round still under way goes on with the new list.
    blfQueue_ = s_.blfExts;
    blfLine_ = conn;
    s_.blfSubscribed = true;
    subscribeNextBlfBatch();
}

void SipService::subscribeNextBlfBatch() {
    // Held weakly between batches: once the line is gone, the rest of the round is dropped.
    const auto conn = blfLine_.lock();
    if (!conn || blfQueue_.isEmpty()) {
        blfQueue_.clear();
        blfPacer_.cancel();
        return;
    }
    // With 12 extensions, 5 go out at once, 5 after 100 ms and the last 2 after 200 ms, which also
    // stops the pacer.
    for (int sent = 0; sent < kBlfBatch && !blfQueue_.isEmpty(); ++sent) {
        const QString ext = blfQueue_.takeFirst();
        for (const auto* event : {"presence", "dialog"}) {
            if (!conn->line->subscribe(ext, QLatin1String(event))) {
                platform::debugLog(QStringLiteral("BLF subscribe ") + ext +
                                   QStringLiteral(" falhou: ") + QLatin1String(event) +
                                   QStringLiteral(" não enviado"));
                // Leaves only the inner loop: a failed presence skips the dialog of this
                // extension, and the batch goes on with the next one. The extension has already
                // left the queue, so this round does not try it again.
                break;
            }
        }
    }
    if (blfQueue_.isEmpty())
        blfPacer_.cancel();
    else if (!blfPacer_.active())
        blfPacer_ = deps_.clock->periodic(kBlfPace, [this] { subscribeNextBlfBatch(); });
}

void SipService::_onNotify(const SipAccount&, const QByteArray& bytes) {
    if (bytes.size() > kMaxNotifyBody)
        return;
    const QString body = QString::fromUtf8(bytes);
    // Takes the user part only: entity="sip:204@host" gives 204. A document without such an entity
    // is ignored.
    static const QRegularExpression entity(QStringLiteral("entity=\"sip:([^@\"]+)"));
    const auto match = entity.match(body);
    if (!match.hasMatch())
        return;
    const QString ext = match.captured(1);
    // A NOTIFY may still arrive for an extension taken off the list; it must not bring its lamp
    // back.
    if (!s_.blfExts.contains(ext))
        return;
    if (body.contains(QLatin1String("dialog-info")))
        _onDialogInfo(ext, body);
    else
        _onPresence(ext, body);
}

void SipService::_onPresence(const QString& ext, const QString& body) {
    static const QRegularExpression closedPattern(QStringLiteral("<basic>\\s*closed\\s*</basic>"));
    static const QRegularExpression notePattern(QStringLiteral("<note>\\s*([^<]*)</note>"));
    const bool closed = closedPattern.match(body).hasMatch();
    const QString note = firstGroup(notePattern, body).toLower();
    const auto noteHas = [&note](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(), [&note](const char* word) {
            return note.contains(QLatin1String(word));
        });
    };
    // The order decides when several words match: a closed status beats any note, and "Phone
    // ringing" is Ringing although "phone" alone means Busy. An open status with none of these
    // words is Idle.
    BlfState state = BlfState::Idle;
    if (closed || noteHas({"unavailable", "offline"}))
        state = BlfState::Offline;
    else if (noteHas({"ringing"}))
        state = BlfState::Ringing;
    else if (noteHas({"phone", "busy", "hold", "in use"}))
        state = BlfState::Busy;
    // A repeated NOTIFY ends here, so it does not touch the busy time.
    if (blfStateOf(ext) == state)
        return;
    s_.blfStates.insert(ext, state);
    if (state == BlfState::Busy) {
        if (!s_.blfSince.contains(ext))
            s_.blfSince.insert(ext, deps_.clock->now());
    } else {
        s_.blfSince.remove(ext);
        // While ringing, the other party learned from a dialog document stays.
        if (state != BlfState::Ringing)
            s_.blfPeers.remove(ext);
    }
    emit lampsChanged();
}

void SipService::_onDialogInfo(const QString& ext, const QString& body) {
    // The shortest match across line breaks, so only the first remote element is read.
    static const QRegularExpression remotePattern(QStringLiteral("<remote>(.*?)</remote>"),
                                                  QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression displayPattern(QStringLiteral("display=\"([^\"]*)\""));
    static const QRegularExpression numberPattern(QStringLiteral("sip:([^@\";<>\\s]+)"));
    static const QRegularExpression terminated(QStringLiteral("<state>\\s*terminated\\s*</state>"));
    std::optional<QString> peer;
    if (const auto remote = remotePattern.match(body); remote.hasMatch()) {
        const QString identity = remote.captured(1);
        std::optional<QString> name;
        std::optional<QString> number;
        if (const auto m = displayPattern.match(identity); m.hasMatch())
            name = m.captured(1).trimmed();
        if (const auto m = numberPattern.match(identity); m.hasMatch())
            number = m.captured(1);
        if (_isBlank(name))
            name.reset();
        if (_isBlank(number))
            number.reset();
        // Display "Reception" with sip:204@host gives "Reception · 204"; display "204" gives just
        // "204".
        if (name && number)
            peer = *name == *number ? *name : *name + QStringLiteral(" · ") + *number;
        else
            peer = name ? name : number;
    }
    // A dialog without a usable remote party clears the stored one just as a terminated one does.
    if (terminated.match(body).hasMatch() || !peer) {
        if (s_.blfPeers.remove(ext) > 0)
            emit lampsChanged();
        return;
    }
    if (blfPeerOf(ext) != peer) {
        s_.blfPeers.insert(ext, *peer);
        emit lampsChanged();
    }
}

bool SipService::_isBlank(const std::optional<QString>& text) {
    if (!text)
        return true;
    // The whole text is compared, so "Anonymous" counts as blank but "Unknown caller" does not.
    const QString t = text->trimmed().toLower();
    return t.isEmpty() || t == QLatin1String("invalid") || t == QLatin1String("anonymous") ||
           t == QLatin1String("unknown") || t == QLatin1String("<unknown>");
}

QCoro::Task<void> SipService::setBlfExts(QStringList list) {
    QStringList cleaned;
    for (const QString& entry : list) {
        const QString ext = entry.trimmed();
        // Compared after trimming: " 204", "204" and "" leave one 204, in the order first given.
        if (!ext.isEmpty() && !cleaned.contains(ext))
            cleaned.push_back(ext);
    }
    deps_.preferences->setStringList(sip_service_keys::blfExts, cleaned);
    s_.blfExts = cleaned;
    for (auto it = s_.blfStates.begin(); it != s_.blfStates.end();)
        it = cleaned.contains(it.key()) ? std::next(it) : s_.blfStates.erase(it);
    // Cleared so that the whole new list is subscribed. If the line is not registered, the flag
    // stays false and the next registration starts the round.
    s_.blfSubscribed = false;
    _subscribeBlf();
    emit lampsChanged();
    co_return;
}

} // namespace zadi::app

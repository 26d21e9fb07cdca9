// The stage's accounts, central server, browser and audio host.

#include "stage/screen_stage.h"

#include "app/models/sip_account.h"
#include "app/services/central/gateway_service.h"
#include "app/services/desktop/app_links.h"
#include "app/services/telephony/sip_service.h"

#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QVariantMap>

#include <chrono>

namespace zadi::test {

// Scripts the surroundings of the program for tests: central server requests, https links, SIP
// accounts and the audio host. The gateway exchange is replaced by a coroutine that records each
// request and answers from gatewayReplies_, which gatewayReply fills by URL path. Audio works in a
// similar way: answers are set on audioHost, and the calls it recorded are read back from the mark
// audioCallsSeen_. Service coroutines are run to their end with QCoro::waitFor, so a test can
// check the result straight afterwards.
void ScreenStage::scriptGateway() {
    app::GatewayService::Settings settings;
    settings.clock = &clock;
    settings.exchange = [this](app::HttpRequest request) -> QCoro::Task<app::HttpReply> {
        const QString path = request.url.path();
        // Recorded before the reply is looked up, so requests that end in an error are listed too.
        // A request without a body is stored with an invalid variant.
        gatewayRequests_.push_back(QVariantMap{
            {QStringLiteral("path"), path},
            {QStringLiteral("body"),
             QJsonDocument::fromJson(request.jsonBody.value_or(QByteArray())).toVariant()}});
        const auto reply = gatewayReplies_.find(path);
        // A path with no scripted reply acts like an unreachable server, so a test must script
        // each path it expects to succeed.
        if (reply == gatewayReplies_.end())
            throw app::GatewayError(app::gateway_text::noConnection);
        if (reply->second.first < 0) {
            // A server that never answers: the manual clock is not moved this far.
            co_await clock.sleep(std::chrono::hours(24 * 365));
            throw app::GatewayError(app::gateway_text::noConnection);
        }
        co_return app::HttpReply{reply->second.first, reply->second.second.toUtf8()};
    };
    app::GatewayService::configure(std::move(settings));
    app::AppLinks::setDefaultAppsOpener([this]() -> QCoro::Task<bool> {
        ++defaultAppsOpened_;
        co_return !defaultAppsFail_;
    });
    // Qt finds the handler by name, so openUrl must stay an invokable method that takes a QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
}

void ScreenStage::resetAccountsStage() {
    gatewayReplies_.clear();
    gatewayRequests_.clear();
    openedUrls_.clear();
    defaultAppsOpened_ = 0;
    defaultAppsFail_ = false;
    QCoro::waitFor(sip_->setDnd(false));
    QCoro::waitFor(sip_->setAutoAnswer(false));
    // Comes before the select and refresh calls so that they meet the fresh script, not answers
    // left by a test.
    scriptAudio();
    for (const char* role : {"input", "output", "ringer"})
        QCoro::waitFor(audio_->select(QString::fromLatin1(role), QString()));
    QCoro::waitFor(audio_->refresh());
    // Taken last, so the calls made by this reset stay below the mark and audioCalls leaves them
    // out.
    audioCallsSeen_ = audioHost.calls().size();
}

QString ScreenStage::centralHost() const {
    return QStringLiteral("central.example.com.br");
}

void ScreenStage::signInOn(const QString& ext, const QString& displayName, const QString& host,
                           bool remote) {
    app::SipAccount account;
    // The id includes the host, so extension 201 can be signed in on two servers: "acc-201@a" and
    // "acc-201@b". startWithStored uses the shorter "acc-201".
    account.id = QStringLiteral("acc-") + ext + QLatin1Char('@') + host;
    account.wsUrl = QStringLiteral("wss://") + host + QStringLiteral(":8443");
    account.domain = host;
    account.authUser = ext;
    account.password = QStringLiteral("secret") + ext;
    account.displayName = displayName;
    account.extension = ext;
    account.remote = remote;
    QCoro::waitFor(sip_->addAccount(account));
    registration(QStringLiteral("registered"));
}

bool ScreenStage::hasPassword(const QString& accountId) const {
    // The key is searched for the id because stored keys carry a prefix, as in "sip:acc-201". The
    // secret itself is not looked at, so an empty one counts.
    for (const auto& [key, secret] : credentials.secrets)
        if (key.contains(accountId))
            return true;
    return false;
}

void ScreenStage::startWithStored(const QStringList& exts, const QStringList& withoutPassword) {
    QList<app::SipAccount> accounts;
    for (const QString& ext : exts) {
        app::SipAccount account;
        account.id = QStringLiteral("acc-") + ext;
        account.wsUrl = QStringLiteral("wss://pbx.example.com.br:8443");
        account.domain = QStringLiteral("pbx.example.com.br");
        account.authUser = ext;
        account.extension = ext;
        accounts.push_back(account);
        // The stored list carries no passwords, so they go to the credential store separately. An
        // extension named in withoutPassword gets an account but no secret.
        if (!withoutPassword.contains(ext))
            credentials.secrets[QStringLiteral("sip:") + account.id] =
                QStringLiteral("secret") + ext;
    }
    preferences.setString(QStringLiteral("sip_accounts"),
                          app::SipAccount::encodeStoredList(accounts));
    // Both stores must be filled before this load. The lines are started only when it returns
    // true.
    if (QCoro::waitFor(sip_->loadSavedAccount()))
        QCoro::waitFor(sip_->startAll());
}

QString ScreenStage::linePassword(const QString& ext) const {
    const app::test::FakeLine* line = lines.of(ext);
    // The marker tells a missing line from a line whose password is empty.
    return line ? line->settings.password : QStringLiteral("(no line)");
}

void ScreenStage::gatewayReply(const QString& path, int status, const QString& body) {
    gatewayReplies_[path] = {status, body};
}

QVariantList ScreenStage::gatewayRequests() const {
    return gatewayRequests_;
}

void ScreenStage::audioReply(const QString& method, const QVariant& value) {
    audioHost.reply(method, value);
}

void ScreenStage::audioFail(const QString& method) {
    audioHost.fail(method, QStringLiteral("failed"), QStringLiteral("scripted failure"));
}

QVariantList ScreenStage::audioCalls(const QString& method) const {
    QVariantList arguments;
    const auto& calls = audioHost.calls();
    // With the mark at 5 and 8 recorded calls, indexes 5 to 7 are searched, in call order.
    for (std::size_t i = audioCallsSeen_; i < calls.size(); ++i)
        if (calls[i].method == method)
            arguments.push_back(calls[i].arguments);
    return arguments;
}

void ScreenStage::callRinging(bool ringing) {
    if (ringing)
        QCoro::waitFor(audio_->ringStart());
    else
        QCoro::waitFor(audio_->ringStop());
}

void ScreenStage::plugDevices(const QVariantList& inputs, const QVariantList& outputs) {
    // The new lists are scripted before the change is announced, so a query made in response
    // already sees them.
    audioHost.reply(QStringLiteral("devices"), QVariantMap{{QStringLiteral("inputs"), inputs},
                                                           {QStringLiteral("outputs"), outputs}});
    audio_->onHostDevicesChanged();
}

} // namespace zadi::test

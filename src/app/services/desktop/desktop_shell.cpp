/*
 * Brings links from the command line and from the shell channel to one handler, and turns a link
 * into a number that can be dialled. configure() fills process-wide settings that init() and
 * openDefaultAppsSettings() read later, so it has to run before them. init() installs the channel
 * handler, delivers the links among the arguments at once and leaves the firewall priming for
 * later. numberFromUrl() is separate from that path: handlers receive the link unchanged.
 */
#include "app/services/desktop/desktop_shell.h"

#include "host/shell_channel_host.h"
#include "host/shell_link.h"
#include "platform/default_apps.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpServer>
#include <QUdpSocket>

#include <optional>

namespace zadi::app {

namespace {

// Built on first use, so without configure() the defaults apply: no channel host, no frame hook
// and the freedesktop registration.
DesktopShell::Settings& current() {
    static DesktopShell::Settings settings;
    return settings;
}

class ShellChannelHandler final : public host::MethodChannel {
public:
    explicit ShellChannelHandler(DesktopShell::LinkHandler handler)
        : handler_(std::move(handler)) {}

    QCoro::Task<QVariant> invoke(QString method, QVariant arguments) override {
        // Another method, an argument that is not a string or an empty handler is passed over
        // without an error.
        if (method == host::shellOpenUrlMethod && arguments.typeId() == QMetaType::QString &&
            handler_) {
            handler_(arguments.toString());
        }
        co_return QVariant();
    }

private:
    DesktopShell::LinkHandler handler_;
};

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decoding of a URI component ("+" stays "+"); absent on a stray "%", an invalid escape
// or bytes that are not UTF-8.
std::optional<QString> decodeUriComponent(const QString& text) {
    const QByteArray encoded = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            bytes.append(encoded[i]);
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the "%" is at 1 and i + 2 equals the size
        // 3, so the whole text is rejected.
        const int high = i + 2 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
        const int low = i + 2 < encoded.size() ? hexValue(encoded[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "%2B" the digits are 2 and 11, which gives 43, the byte of "+".
        bytes.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Stateless makes a UTF-8 sequence cut off at the end an error; otherwise the decoder would
    // hold it back for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

// The characters a number is dialled with: digits, "+", "*" and "#". Digits of other scripts
// (full-width, Arabic-Indic, Devanagari...) become the ASCII digits they stand for, so that a
// number written in them is not silently shortened.
QString dialableCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'*' || c == u'#') {
            out.append(c);
            continue;
        }
        char32_t code = c.unicode();
        // A digit outside the basic plane takes two QChars; the increment consumes the second, so
        // that it is not examined alone.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text[++i]);
        }
        if (QChar::category(code) == QChar::Number_DecimalDigit) {
            // The Arabic-Indic three (U+0663) has the digit value 3 and is written as "3".
            out.append(QChar(u'0' + QChar::digitValue(code)));
        }
    }
    return out;
}

} // namespace

// Replaces the whole set: a field left out of `settings` goes back to its default.
void DesktopShell::configure(Settings settings) {
    current() = std::move(settings);
}

const QStringList& DesktopShell::linkSchemes() {
    static const QStringList schemes{QStringLiteral("tel"), QStringLiteral("sip"),
                                     QStringLiteral("sips"), QStringLiteral("callto")};
    return schemes;
}

std::shared_ptr<host::MethodChannel> DesktopShell::channelHandler(LinkHandler handler) {
    return std::make_shared<ShellChannelHandler>(std::move(handler));
}

void DesktopShell::init(const QStringList& arguments, LinkHandler handler) {
    const Settings& settings = current();
    if (settings.channelHost) {
        // The handler is copied, not moved, because the loop below still calls it.
        settings.channelHost->setHandler(channelHandler(handler));
    }
    for (const QString& argument : arguments) {
        if (host::isShellLink(argument) && handler) {
            handler(argument);
        }
    }
    const auto prime = [] { QCoro::connect(_primeFirewall(), qApp, [] {}); };
    if (settings.afterNextFrame) {
        settings.afterNextFrame(prime);
    } else {
        // Queued, so that init() returns first and the sockets are opened once the event loop
        // runs.
        QMetaObject::invokeMethod(qApp, prime, Qt::QueuedConnection);
    }
}

QString DesktopShell::numberFromUrl(const QString& link) {
    const QString trimmed = link.trimmed();
    // Decoding comes before the cuts, so an escaped separator also ends the number; a link that
    // cannot be decoded is read as it stands. "tel:%2B55%2011;x=1" becomes "tel:+55 11;x=1", then
    // "+55 11", and at the end "+5511".
    QString text = decodeUriComponent(trimmed).value_or(trimmed);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        text = text.mid(colon + 1);
    }
    static const QRegularExpression leadingSlashes(QStringLiteral("^/+"));
    text.remove(leadingSlashes);
    static const QRegularExpression parametersOrHeaders(QStringLiteral("[;?]"));
    const qsizetype cut = text.indexOf(parametersOrHeaders);
    if (cut >= 0) {
        text.truncate(cut);
    }
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        text.truncate(at);
    }
    return dialableCharacters(text);
}

QCoro::Task<bool> DesktopShell::openDefaultAppsSettings() {
    static platform::XdgDefaultApps xdg;
    const Settings& settings = current();
    platform::DefaultApps& apps = settings.defaultApps ? *settings.defaultApps : xdg;
    if (!co_await apps.makeDefaultHandler(settings.desktopId, linkSchemes())) {
        co_return false;
    }
    apps.openSettings();
    co_return true;
}

QCoro::Task<void> DesktopShell::_primeFirewall() {
    {
        QTcpServer server;
        // Port 0 lets the system pick a free port, so priming does not collide with one in use.
        if (server.listen(QHostAddress::AnyIPv4, 0)) {
            server.close();
        }
    }
    {
        QUdpSocket socket;
        if (socket.bind(QHostAddress::AnyIPv4, 0)) {
            socket.close();
        }
    }
    co_return;
}

} // namespace zadi::app

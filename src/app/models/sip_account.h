#pragma once
// One SIP account: an extension on some PBX, its credentials and how it is shown, with its JSON
// text form. Immutable by convention: a change makes a new record through copyWith.

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zadi::app {

struct SipAccount {
    QString id{};
    QString wsUrl{};
    QString domain{};
    QString authUser{};
    QString password{};
    QString displayName{};
    QString extension{};
    QString pbxHost{};
    bool remote = false;
    // SHA-256 fingerprint of the PBX certificate the user chose to trust although it fails
    // verification (a self-signed one); "" for none. Stored after "remote".
    QString pinnedCertificate{};
    // The servers the account's calls use to get through NAT: a STUN URI ("stun:host:port")
    // and a TURN URI ("turn:host:port?transport=tcp", "turns:host:port") with its user and
    // password; "" for none. Stored after the pin, each only when set; the TURN password lives
    // in the credential store like the account's password.
    QString stunServer{};
    QString turnServer{};
    QString turnUser{};
    QString turnPassword{};

    // "sip:" + authUser + "@" + domain.
    QString sipUri() const;
    // The extension when there is one, else the SIP user.
    QString shownUser() const;
    // The display name when it is not blank, else shownUser().
    QString label() const;
    // The host of wsUrl when it reads as a URL with a host, else the domain.
    QString serverHost() const;
    // The PBX host when there is one, else serverHost().
    QString shownServer() const;

    // The fields copyWith may change; the id and the SIP user never change.
    struct Changes {
        std::optional<QString> displayName{};
        std::optional<QString> domain{};
        std::optional<QString> extension{};
        std::optional<QString> password{};
        std::optional<QString> pbxHost{};
        std::optional<bool> remote{};
        std::optional<QString> wsUrl{};
        std::optional<QString> pinnedCertificate{};
        std::optional<QString> stunServer{};
        std::optional<QString> turnServer{};
        std::optional<QString> turnUser{};
        std::optional<QString> turnPassword{};
    };
    SipAccount copyWith(const Changes& changes) const;

    // Whether a line running with this account must restart to use `other`: true when the
    // WebSocket URL, domain, SIP user, password, display name, pinned certificate or one of the
    // STUN and TURN settings differ.
    bool needsReconnect(const SipAccount& other) const;

    // Reads one account object. Absent or null members take their defaults (the id: a
    // time-based id); "remote" is true only for JSON true. Throws DecodeError when the value is
    // not an object or a text member holds another JSON type.
    static SipAccount fromJson(const nlohmann::ordered_json& object);
    // The nine members in their fixed order, then "pinnedCertificate" when there is a pin and
    // each of "stunServer", "turnServer", "turnUser" and "turnPassword" that is set.
    nlohmann::ordered_json toJson() const;

    // One account from its JSON text.
    static SipAccount decode(const QString& text);
    static QString encodeList(const QList<SipAccount>& accounts);
    // The list as the preferences store keeps it: every member but the passwords (the account's
    // and the TURN server's), which live in the credential store.
    static QString encodeStoredList(const QList<SipAccount>& accounts);
    // Reads a JSON array of accounts; any unreadable element fails the whole list. Accounts that
    // had no id get distinct time-based ids, none equal to another id of the list.
    static QList<SipAccount> decodeList(const QString& text);

    bool operator==(const SipAccount&) const = default;
};

} // namespace zadi::app

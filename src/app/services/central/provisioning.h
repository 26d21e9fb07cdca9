#pragma once
// Reads the provisioning text: the JSON document (typically a configuration QR code, or what the
// central server sends) that carries one or more SIP accounts, with lenient key names.

#include "app/models/provisioning_result.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <initializer_list>
#include <optional>

namespace zadi::app {

// The accounts of a provisioning text, or the message to show. Never throws.
ProvisioningResult parseProvisioning(const QString& text);

// The largest provisioning text read, in bytes of UTF-8: a configuration QR code holds a few
// kilobytes, and anything larger is refused with provisioning_text::tooLarge before it is read.
inline constexpr qsizetype largestProvisioningText = 256 * 1024;
bool overLargestProvisioningText(const QString& text);

// A provisioning text file (the --provision option): its text when it holds at least one
// account, else the message to show. A file over largestProvisioningText is refused unread.
struct ProvisioningFile {
    QString text;
    QString problem;
};
ProvisioningFile readProvisioningFile(const QString& path);

// The trimmed text form of the first of `keys` whose value is not null and not blank, or
// `fallback`.
QString usableText(const nlohmann::ordered_json& object, std::initializer_list<const char*> keys,
                   const QString& fallback = {});

// The host of `url` read leniently; absent when it does not parse at all.
std::optional<QString> lenientHost(const QString& url);

// What one provisioning text may carry. Each account is a line of its own, registered at once
// with its own connection; a text of thousands would exhaust the process's descriptors.
namespace provisioning_limits {
inline constexpr int accounts = 32;
// The WebSocket URL, and every other field (names and hosts are shown on screen).
inline constexpr qsizetype urlLength = 2048;
inline constexpr qsizetype fieldLength = 256;
} // namespace provisioning_limits

namespace provisioning_text {
inline const QString empty = QStringLiteral("Conteúdo vazio.");
inline const QString invalidJson =
    QStringLiteral("Não parece um QR de configuração (JSON inválido).");
inline const QString tokenQr = QStringLiteral("QR por token ainda não suportado nesta versão.");
inline const QString unknownFormat = QStringLiteral("Formato não reconhecido.");
inline const QString noAccount = QStringLiteral("Nenhuma conta válida encontrada no QR.");
inline const QString tooManyAccounts =
    QStringLiteral("Esta configuração tem contas demais (o máximo é %1).")
        .arg(provisioning_limits::accounts);
inline const QString fieldTooLong = QStringLiteral("Esta configuração tem um campo longo demais.");
inline const QString tooLarge = QStringLiteral("Configuração grande demais (mais de 256 KiB).");
inline const QString badIceServer =
    QStringLiteral("Esta configuração tem um servidor STUN ou TURN inválido.");
} // namespace provisioning_text

} // namespace zadi::app

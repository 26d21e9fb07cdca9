#include "app/command_line.h"

namespace zadi::app {

namespace {

const QString profileOption = QStringLiteral("--profile");

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& profileFromEnvironment) {
    CommandLine line;
    line.profileDir = profileFromEnvironment;
    bool options = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i == 0) {
            continue;
        }
        if (!options) {
            line.arguments.append(argument);
        } else if (argument == QLatin1String("--")) {
            options = false;
        } else if (argument == QLatin1String("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (argument == profileOption ||
                   argument.startsWith(profileOption + QLatin1Char('='))) {
            const bool separate = argument == profileOption;
            if (!separate) {
                line.profileDir = argument.mid(profileOption.size() + 1);
            } else {
                line.profileDir = i + 1 < arguments.size() ? arguments[++i] : QString();
            }
            if (line.profileDir.isEmpty()) {
                line.action = CommandLine::Action::Error;
                line.error = QStringLiteral("--profile precisa de uma pasta");
                return line;
            }
        } else {
            line.arguments.append(argument);
        }
    }
    return line;
}

QString commandLineHelp() {
    return QStringLiteral(
        "Uso: quorvix-zadi [opções] [link...]\n"
        "\n"
        "Quorvix Zadi: softphone SIP para telefonia empresarial.\n"
        "\n"
        "Links tel:, sip:, sips: e callto: são discados. Se o programa já estiver aberto,\n"
        "o link vai para a janela aberta, que vem para a frente.\n"
        "\n"
        "Opções:\n"
        "  --profile PASTA  guarda configurações, histórico e registros em PASTA, e não na\n"
        "                   pasta do usuário; cada pasta é um telefone à parte (também pela\n"
        "                   variável de ambiente ZADI_PROFILE)\n"
        "  --version        mostra a versão e sai\n"
        "  -h, --help       mostra esta ajuda e sai\n");
}

QString commandLineVersion() {
    return QStringLiteral("Quorvix Zadi %1\n").arg(QStringLiteral(ZADI_VERSION));
}

} // namespace zadi::app

/*
 * Turns the argument list into one CommandLine in a single left-to-right pass, and supplies the
 * help and version texts. An argument is either consumed as an option or passed on in
 * line.arguments. Help, version and the first error end the pass at once, so what follows them is
 * not examined. A server address goes through Brand::centralServerUrlOf here, so the result
 * carries a checked URL or an error.
 */
#include "app/command_line.h"

#include "app/config/brand.h"

namespace zadi::app {

namespace {

const QString profileOption = QStringLiteral("--profile");
const QString provisionOption = QStringLiteral("--provision");
const QString centralServerOption = QStringLiteral("--central-server");

// Reads the value of `option` at `i` ("--option VALUE" or "--option=VALUE"): true when
// `argument` is that option, with `value` empty when it has none.
bool optionValue(const QString& option, const QStringList& arguments, qsizetype& i,
                 QString& value) {
    const QString& argument = arguments[i];
    if (argument == option) {
        // The next argument is taken whatever it looks like: "--profile --hidden" yields the
        // folder "--hidden". Advancing i makes the caller's loop skip the value.
        value = i + 1 < arguments.size() ? arguments[++i] : QString();
        return true;
    }
    // Matching the equals sign too keeps "--profiles" from passing as "--profile". Later equals
    // signs stay in the value: "--profile=a=b" gives "a=b".
    if (argument.startsWith(option + QLatin1Char('='))) {
        value = argument.mid(option.size() + 1);
        return true;
    }
    return false;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& profileFromEnvironment) {
    CommandLine line;
    // Set before the loop so that a --profile option overrides it.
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
            // The first "--" is dropped; a second one is passed on as an ordinary argument.
            options = false;
        } else if (argument == QLatin1String("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (argument == QLatin1String("--hidden")) {
            line.startHidden = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            line.action = CommandLine::Action::Help;
            return line;
        } else if (optionValue(profileOption, arguments, i, line.profileDir)) {
            // optionValue writes into profileDir only on a match, so the environment's folder
            // survives other arguments. An empty value is an error even when the environment named
            // a folder.
            if (line.profileDir.isEmpty()) {
                line.action = CommandLine::Action::Error;
                line.error = QStringLiteral("--profile precisa de uma pasta");
                return line;
            }
        } else if (QString server; argument == centralServerOption && i + 1 == arguments.size()) {
            // Tested before the general case, where an empty value means no server: a forgotten
            // value at the end would otherwise select none, as "--central-server=" does.
            line.action = CommandLine::Action::Error;
            line.error = QStringLiteral("--central-server precisa de um endereço");
            return line;
        } else if (optionValue(centralServerOption, arguments, i, server)) {
            line.centralServer = Brand::centralServerUrlOf(server);
            // This tests presence, not content: an empty URL is a valid choice of no server.
            if (!line.centralServer) {
                line.action = CommandLine::Action::Error;
                line.error = QStringLiteral("--central-server: endereço inválido: ") + server;
                return line;
            }
        } else if (optionValue(provisionOption, arguments, i, line.provisionFile)) {
            if (line.provisionFile.isEmpty()) {
                line.action = CommandLine::Action::Error;
                line.error = QStringLiteral("--provision precisa de um arquivo");
                return line;
            }
        } else {
            // Links and unknown options both land here, without an error.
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
        "  --provision ARQUIVO\n"
        "                   acrescenta as contas do texto de provisionamento em ARQUIVO (o\n"
        "                   mesmo texto que se cola na tela de entrada) e abre o programa\n"
        "  --central-server URL\n"
        "                   usa a central em URL (wss://HOST:8443, ou só HOST) nesta execução;\n"
        "                   \"\" para nenhuma. Sem a opção vale central_server_url do arquivo\n"
        "                   de configurações, e sem ela a central desta versão, se houver\n"
        "  --hidden         abre sem mostrar a janela (como no início da sessão); o ícone na\n"
        "                   bandeja ou uma nova execução a mostra\n"
        "  --version        mostra a versão e sai\n"
        "  -h, --help       mostra esta ajuda e sai\n");
}

QString commandLineVersion() {
    // ZADI_VERSION must expand to a string literal, since QStringLiteral builds its data at
    // compile time.
    return QStringLiteral("Quorvix Zadi %1\n").arg(QStringLiteral(ZADI_VERSION));
}

} // namespace zadi::app

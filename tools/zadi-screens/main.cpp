// Renders every screen of the user interface, in its states, to PNG files for review. The screens
// run on the test stage's services (fake lines, the manual clock), set up afresh for each scene.
// Usage: zadi-screens OUTPUT_DIR [SCENE...]   (light or dark follows ZADI_COLOR_SCHEME; the scale
// follows QT_SCALE_FACTOR)

#include "app/scene_graph.h"
#include "app/services/contacts/contacts_service.h"
#include "app/services/telephony/sip_service.h"
#include "stage/screen_stage.h"

#include <QCoro/QCoroQml>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

// Builds a window around one QML item per scene, lets it settle in real time and saves a grab of
// it as a PNG. Each row of kScenes pairs a setup function, which puts the fake services in a state
// through ScreenStage, with the item to show. render() resets the stage, runs the setup and then
// loads the text that sceneSource() makes, in that order, because the screens read the services as
// they are built. One stage and one engine serve all scenes, so a setup must undo whatever a reset
// leaves behind.
Q_IMPORT_QML_PLUGIN(Zadi_UiPlugin)
Q_IMPORT_QML_PLUGIN(Zadi_ServicesPlugin)

namespace {

using zadi::test::ScreenStage;

// Filled by position in kScenes, so the order of the fields matters; a row that leaves out `size`
// gets 420 by 760.
struct Scene {
    // Names the PNG and is what the command line selects by. Two scenes of the same name would
    // overwrite each other's image, and a slash would change the path.
    const char* name;
    // What the services hold before the screen is built.
    std::function<void(ScreenStage&)> setup;
    // A QML item of the Zadi.Ui module filling the window; `window.find(item, objectName)` and
    // `window.after(fn)` help a scene put the screen in its state.
    QByteArray item;
    // The window's size, when not the program's default.
    QSize size{420, 760};
};

// For scenes that need no more than the reset stage. render() calls `setup` without a test, and
// calling an empty std::function throws, so such rows name this function instead.
void nothing(ScreenStage&) {}
// The starting point of most setups below. It leaves signIn's third argument, the registration
// state, at its default.
void registered(ScreenStage& stage) {
    stage.signIn(QStringLiteral("201"), QStringLiteral("Ana Souza"));
}
// Passes an empty registration state, where registrationFailed passes "failed", so the account is
// left with no outcome.
void registering(ScreenStage& stage) {
    stage.signIn(QStringLiteral("201"), QStringLiteral("Ana Souza"), QString());
}
void registrationFailed(ScreenStage& stage) {
    stage.signIn(QStringLiteral("201"), QStringLiteral("Ana Souza"), QStringLiteral("failed"));
}
// Stored accounts 201 and 202 at start, with no password kept for 201.
void withoutPassword(ScreenStage& stage) {
    // The first list holds the stored accounts, the second those among them without a password.
    stage.startWithStored({QStringLiteral("201"), QStringLiteral("202")}, {QStringLiteral("201")});
}

// Calls of today and of earlier days, of every kind.
void pastCalls(ScreenStage& stage) {
    registered(stage);
    // Names go through fromUtf8 because they carry accents; kinds and numbers are plain ASCII, for
    // which Latin-1 is enough.
    const auto call = [&stage](const char* kind, const char* name, const char* user, int seconds,
                               int after) {
        stage.pastCall(QLatin1String(kind), QString::fromUtf8(name), QLatin1String(user), seconds,
                       after);
    };
    // 3729 seconds are 1 h 2 min 9 s, a length that needs hours; the calls below of 750 s (12 min
    // 30 s) and 7 s cover minutes and bare seconds. Unanswered and missed calls have length 0.
    call("incoming", "Carla Mendes", "204", 3729, 86400);
    // No name, so the row has just the number to show.
    call("unanswered", "", "+5511400012345", 0, 3600);
    call("missed", "Bruno Lima", "203", 0, 7200);
    call("outgoing", "Recepção", "200", 7, 900);
    call("incoming", "Um nome muito comprido de empresa que não cabe na linha", "210", 750, 60);
    // Neither name nor number: the row must still find something to show for the caller.
    call("missed", "", "", 0, 60);
}
void pastCallsOffline(ScreenStage& stage) {
    // The failure comes last because pastCalls signs the account in, which would otherwise put it
    // back to registered.
    pastCalls(stage);
    stage.registration(QStringLiteral("failed"));
}

// A call answered 75 seconds ago whose media reports these figures.
void callWith(ScreenStage& stage, double rttMs, double jitterMs, double lost,
              const QString& echoCanceller = QStringLiteral("sound-server")) {
    registered(stage);
    stage.outgoing(QStringLiteral("Bruno Lima"), QStringLiteral("202"));
    // The fourth argument is what remains of 1000 packets: 90 lost leave 910, a loss of 9 %. The
    // figures are in place before the call is confirmed, so they are there when the clock moves.
    stage.callStats(rttMs, jitterMs, lost, 1000 - lost, echoCanceller);
    stage.callEvent(QStringLiteral("progress"));
    stage.callEvent(QStringLiteral("confirmed"));
    // The stage's clock moves only when told to. These 75000 ms give the call a running time of 1
    // min 15 s, the same in every run.
    stage.advance(75000);
}
// The good case: 40 ms round trip, 4 ms jitter and nothing lost.
void activeCall(ScreenStage& stage) {
    callWith(stage, 40, 4, 0);
}
// The bad case on all three counts: 380 ms round trip, 40 ms jitter and 90 of 1000 packets lost.
void poorCall(ScreenStage& stage) {
    callWith(stage, 380, 40, 90);
}
// Keeps the good figures of activeCall, so that the two images differ by the echo canceller alone.
void callWithoutEchoCanceller(ScreenStage& stage) {
    callWith(stage, 40, 4, 0, QStringLiteral("none"));
}
// Muting and holding follow activeCall because they are events of a call that is already
// confirmed.
void mutedHeldCall(ScreenStage& stage) {
    activeCall(stage);
    stage.callEvent(QStringLiteral("muted"), true);
    stage.callEvent(QStringLiteral("hold"), true);
}
void ringingIn(ScreenStage& stage) {
    registered(stage);
    stage.incoming(QStringLiteral("Maria da Silva"), QStringLiteral("203"));
    stage.callEvent(QStringLiteral("progress"));
}
// Pairs a long company name with a ten-digit number, both of which have to fit beside the answer
// controls. Unlike ringingIn it sends no "progress" event.
void ringingInLongName(ScreenStage& stage) {
    registered(stage);
    stage.incoming(QStringLiteral("Distribuidora de Materiais Elétricos Paulista Ltda"),
                   QStringLiteral("1133224455"));
}
// The name is empty, so the number 202 is all the screen has to tell who is being called.
void ringingOut(ScreenStage& stage) {
    registered(stage);
    stage.outgoing(QString(), QStringLiteral("202"));
    stage.callEvent(QStringLiteral("progress"));
}
// A consultation needs a first call to leave waiting, hence activeCall. The last argument says
// whether the consulted party has answered; consultAnswered differs from this setup in nothing
// else.
void consulting(ScreenStage& stage) {
    activeCall(stage);
    stage.consult(QStringLiteral("1002"), false);
}
void consultAnswered(ScreenStage& stage) {
    activeCall(stage);
    stage.consult(QStringLiteral("1002"), true);
}

// Monitored extensions in every lamp state: in calls with and without a known peer and start,
// ringing, free, offline, not reported yet, and an extension too long for its tile.
void lamps(ScreenStage& stage) {
    registered(stage);
    // setBlfExts is a coroutine: waitFor runs the event loop until it has finished, so the lamp
    // reports below arrive for extensions that are already monitored. 207 and the 19-digit
    // extension get no report at all, which is the state "not reported yet".
    QCoro::waitFor(zadi::app::SipService::instance()->setBlfExts(
        {QStringLiteral("202"), QStringLiteral("203"), QStringLiteral("204"), QStringLiteral("205"),
         QStringLiteral("206"), QStringLiteral("207"), QStringLiteral("208"),
         QStringLiteral("1234567890123456789")}));
    // Lamps keep the start of a call across scenes while they stay busy: each scene starts free.
    for (const char* ext : {"202", "203", "208"})
        stage.lamp(QLatin1String(ext), QStringLiteral("idle"));
    // The two advances add up for this lamp: 3725000 + 65000 ms make 3790 s, so 202 has been busy
    // for 1 h 3 min 10 s when the screen is built.
    stage.lamp(QStringLiteral("202"), QStringLiteral("busy"), QStringLiteral("Maria"));
    stage.advance(3725000);
    // Set after the first advance, so only the 65000 ms below count: 1 min 5 s, a time without
    // hours beside the longer one of 202.
    stage.lamp(QStringLiteral("203"), QStringLiteral("busy"),
               QStringLiteral("Distribuidora Paulista"));
    stage.advance(65000);
    stage.lamp(QStringLiteral("204"), QStringLiteral("ringing"), QStringLiteral("Carla"));
    stage.lamp(QStringLiteral("205"), QStringLiteral("idle"));
    stage.lamp(QStringLiteral("206"), QStringLiteral("offline"));
    // Busy with no peer name, and no time passes afterwards.
    stage.lamp(QStringLiteral("208"), QStringLiteral("busy"));
}
// As in pastCallsOffline, the failure has to follow the sign-in that lamps makes; the lamp states
// are set while still registered.
void lampsOffline(ScreenStage& stage) {
    lamps(stage);
    stage.registration(QStringLiteral("failed"));
}

// Goes to the ContactsService singleton directly, so it takes no stage. The ids are given by the
// caller and must differ within a scene. The initializers have to keep the order in which Contact
// declares its fields, or the code does not compile.
void contact(const char* id, const char* name, const char* number, const char* company,
             bool favorite = false) {
    zadi::app::Contact saved{.id = QLatin1String(id),
                             .name = QString::fromUtf8(name),
                             .number = QString::fromUtf8(number),
                             .favorite = favorite,
                             .company = QString::fromUtf8(company)};
    // Waits for the coroutine to finish, so that the contact is stored before the window is built.
    QCoro::waitFor(zadi::app::ContactsService::instance()->save(saved));
}
// The lower-case "ana" and the accented "Ávila" show how the list orders names, and two contacts
// are favorites. The search scenes rely on this data: "sil" occurs only in the company of contact
// 3, "Silva & Filhos", and "xyz" nowhere. Changing a text here can change what those scenes show.
void contacts(ScreenStage& stage) {
    registered(stage);
    contact("1", "Bruno Lima", "203", "");
    contact("2", "Carla Mendes", "204", "Acme Materiais", true);
    contact("3", "ana maria souza", "+55 11 4000-1234", "Silva & Filhos");
    contact("4", "Ávila Recepção", "200", "");
    contact("5", "Zeca", "205", "", true);
}
// Text that must not break the layout: very long, right to left, emoji, control characters.
void unusualContacts(ScreenStage& stage) {
    registered(stage);
    contact("1",
            "Distribuidora de Materiais Elétricos e Hidráulicos Paulista Limitada Filial Centro",
            "+551140001234567890123456789", "Uma empresa com um nome igualmente muito comprido");
    // Name, number and company are all in Arabic script, the number in Arabic-Indic digits, so no
    // field gives the row a left-to-right start.
    contact("2", "محمد عبد الله", "٢٠٠١", "شركة الاتصالات");
    contact("3", "Ana 👩🏽‍💻 Souza", "2001", "Café ☕ & Cia", true);
    // The number is split in two literals because a \x escape takes all the hexadecimal digits
    // that follow it: written in one piece, the 01 after \x01 would become part of the escape. The
    // company holds U+2028, the Unicode line separator, which can break a line just as \n does.
    contact("4", "Linha\tcom\ncontrole",
            "20\x01"
            "01",
            "A\u2028B");
}

// Three accounts: the active one registered, one remote and failing, one with a long name.
void severalAccounts(ScreenStage& stage) {
    // Each sign-in makes its account the active one, so the failure on the next line belongs to
    // 305 and must come before 4410 is added.
    stage.signInOn(QStringLiteral("305"), QStringLiteral("Filial Campinas"),
                   QStringLiteral("pbx.filial.com.br"), true);
    stage.registration(QStringLiteral("failed"));
    stage.signInOn(QStringLiteral("4410"),
                   QStringLiteral("Central de Atendimento ao Cliente da Distribuidora Paulista"),
                   QStringLiteral("pbx.atendimento-distribuidora.com.br"));
    // Signed in last, which makes 201 the active account.
    stage.signIn(QStringLiteral("201"), QStringLiteral("Ana Souza"));
}
// An account whose PBX data the central server keeps.
void centralAccount(ScreenStage& stage) {
    stage.signInOn(QStringLiteral("201"), QStringLiteral("Ana Souza"), stage.centralHost());
    // The reply differs from the sign-in on purpose: user 4001 against 201, and "Loja Centro"
    // against "Ana Souza". The image therefore shows which of the two sources a field was filled
    // from. The two raw literals are joined into one JSON object.
    stage.gatewayReply(QStringLiteral("/my-config"), 200,
                       QStringLiteral(R"({"sip_host":"pbx.loja.com.br","sip_user":"4001",)"
                                      R"("sip_port":5060,"display_name":"Loja Centro"})"));
}
// An account on the central server, which does not answer.
void centralServerSilent(ScreenStage& stage) {
    stage.signInOn(QStringLiteral("201"), QStringLiteral("Ana Souza"), stage.centralHost());
    // -1 in place of an HTTP status stands for no answer, which is what the edit-account-loading
    // scene needs.
    stage.gatewayReply(QStringLiteral("/my-config"), -1, QString());
}
// Needs no account: the audio screen is shown without one. The volume stays at 0.8, so the mute
// flag alone makes the microphone silent.
void mutedMicrophone(ScreenStage& stage) {
    stage.audioReply(QStringLiteral("micInfo"),
                     QVariantMap{{QStringLiteral("muted"), true}, {QStringLiteral("volume"), 0.8}});
}
// The call speaker chosen is a device with a 500-character name.
void longDeviceName(ScreenStage& stage) {
    const auto device = [](const QString& id, const QString& label) {
        return QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
    };
    // The phrase has 59 characters with its closing space, so nine copies make 531, which left()
    // cuts to 500. Eight would give 472, too few; a longer or shorter phrase needs the count
    // checked again.
    const QString name =
        QStringLiteral("Alto-falantes (Dispositivo de Áudio USB de Alta Definição) ")
            .repeated(9)
            .left(500);
    // Microphones come first, then speakers. The microphone gets the long name too, so both
    // pickers are put to the test. The id "long" is what the scenes pass to selectDevice.
    stage.plugDevices({device(QStringLiteral("mic"), name)},
                      {device(QStringLiteral("speakers"), QStringLiteral("Alto-falantes")),
                       device(QStringLiteral("long"), name)});
    // The stage's clock stands still by itself, so anything that waits on it after the change of
    // devices runs here.
    stage.advance(1000);
}

// The shell on its dialer, holding a typed number.
QByteArray typed(const char* number) {
    // The number is pasted into a JavaScript string as it is, so it must hold no quote or
    // backslash. It is set through window.after, once the shell has been built and its dialer can
    // be found. The first piece is a QByteArray because two plain C strings cannot be added.
    return QByteArray("MainShell { id: s; Component.onCompleted: window.after(() => "
                      "window.find(s, \"DialerScreen\").number = \"") +
           number + "\") }";
}

// Scenes are rendered in this order. The table is built before main() runs, so its initializers
// may make plain bytes, as typed() does, but must not touch the application or the services;
// setups are stored here and called later. An item needs a '{' for sceneSource to insert its
// anchors after, and may use the ids `window` and `snackbar` of the surrounding text. Changes to a
// screen's children go through window.after, and the object names looked up must match those in
// the QML.
const std::vector<Scene> kScenes = {
    {"root-booting", nothing, "RootView { booting: true }"},
    {"shell-dialer", registered, "MainShell { selectedIndex: 0 }"},
    {"dialer-typed", registered, typed("2025550123")},
    {"dialer-long-number", registered, typed("+55114000123456789012345#")},
    {"dialer-registering", registering, typed("202")},
    {"dialer-failed", registrationFailed, typed("202")},
    {"dialer-small-window", registered, typed("202"), {360, 600}},
    {"shell-panel", registered, "MainShell { selectedIndex: 1 }"},
    {"shell-contacts", registered, "MainShell { selectedIndex: 2 }"},
    {"shell-history", registered, "MainShell { selectedIndex: 3 }"},
    {"history-calls", pastCalls, "MainShell { selectedIndex: 3 }"},
    {"history-offline", pastCallsOffline, "MainShell { selectedIndex: 3 }"},
    {"shell-account", registered, "MainShell { selectedIndex: 4 }"},
    {"panel-lamps", lamps, "BlfScreen {}"},
    {"panel-lamps-wide", lamps, "BlfScreen {}", {960, 640}},
    {"panel-lamps-offline", lampsOffline, "BlfScreen {}"},
    {"panel-editing", lamps,
     "BlfScreen { id: s; Component.onCompleted: window.after(() => s.openEditor()) }"},
    {"panel-adding", registered,
     "BlfScreen { id: s; Component.onCompleted: window.after(() => s.openEditor()) }"},
    {"contacts-list", contacts, "InAppContactsScreen {}"},
    {"contacts-search", contacts,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "window.find(s, \"searchField\").text = \"sil\") }"},
    {"contacts-search-none", contacts,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "window.find(s, \"searchField\").text = \"xyz\") }"},
    {"contacts-unusual-text", unusualContacts, "InAppContactsScreen {}"},
    {"contacts-menu", contacts,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "window.find(s, \"contactMenu\").openFor(s.contactAt(0), window.find(s, "
     "\"contactMenuButton\"))) }"},
    {"contacts-editor-new", registered,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "s.openEditor(null)) }"},
    {"contacts-editor-required", registered,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => { "
     "s.openEditor(null); window.find(s, \"contactEditor\")._save() }) }"},
    {"contacts-editor-edit", contacts,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "s.openEditor(s.contactAt(0))) }"},
    {"contacts-editor-unusual", unusualContacts,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "s.openEditor(s.contactAt(1))) }"},
    {"contacts-editor-small-window",
     contacts,
     "InAppContactsScreen { id: s; Component.onCompleted: window.after(() => "
     "s.openEditor(s.contactAt(0))) }",
     {360, 480}},
    {"shell-without-panel", registered,
     "MainShell { selectedIndex: 3; remoteSettings: ({ blf_enabled: false }) }"},
    {"pairing-requesting", nothing,
     "PairingScreen { id: s; Component.onCompleted: window.after(() => { s.loading = true; "
     "s.failed = false }) }"},
    {"pairing-no-central-server", nothing, "PairingScreen {}"},
    {"pairing-code", nothing,
     "PairingScreen { id: s; Component.onCompleted: window.after(() => { s.loading = false; "
     "s.failed = false; window.find(s, \"codeBox\").code = \"482913\" }) }"},
    {"pairing-bound", nothing,
     "PairingScreen { id: s; Component.onCompleted: window.after(() => { s.loading = false; "
     "s.failed = false }) }"},
    {"login", nothing, "LoginScreen {}"},
    {"login-adding", nothing, "LoginScreen { adding: true; stacked: true }"},
    {"login-back-to-pairing", nothing, "LoginScreen { canPair: true }"},
    {"login-busy", nothing, "LoginScreen { busy: true }"},
    {"login-paste", nothing,
     "LoginScreen { id: s; Component.onCompleted: window.after(() => s._pasteConfig()) }"},
    {"login-message", nothing,
     "LoginScreen { Component.onCompleted: window.after(() => "
     "window.showMessage(\"Domínio não autorizado: pbx.exemplo.com.br\")) }"},
    {"onboarding", nothing, "OnboardingScreen { stacked: true }"},
    {"onboarding-required", nothing,
     "OnboardingScreen { id: s; stacked: true; Component.onCompleted: window.after(() => "
     "s._submit()) }"},
    {"onboarding-busy", nothing,
     "OnboardingScreen { id: s; stacked: true; obscure: false; busy: true; Component.onCompleted: "
     "window.after(() => { window.find(s, \"nameField\").text = \"Loja Centro\"; "
     "window.find(s, \"pbxField\").text = \"pbx.loja.com.br\"; "
     "window.find(s, \"userField\").text = \"201\"; "
     "window.find(s, \"passwordField\").text = \"s3nh4 forte\"; "
     "window.find(s, \"codeField\").text = \"CAD-2024\" }) }"},
    {"call-incoming", ringingIn, "CallScreen {}"},
    {"call-incoming-long-name", ringingInLongName, "CallScreen {}"},
    {"call-outgoing-ringing", ringingOut, "CallScreen {}"},
    {"call-active", activeCall, "CallScreen {}"},
    {"call-active-poor-quality", poorCall, "CallScreen {}"},
    {"call-active-no-echo-canceller", callWithoutEchoCanceller, "CallScreen {}"},
    {"call-muted-on-hold", mutedHeldCall, "CallScreen {}"},
    {"call-keypad", activeCall,
     "CallScreen { id: s; Component.onCompleted: window.after(() => { "
     "const sheet = window.find(s, \"dtmfSheet\"); sheet.open(); "
     "window.after(() => sheet.sent = \"12#\") }) }"},
    {"call-transfer", activeCall,
     "CallScreen { id: s; Component.onCompleted: window.after(() => "
     "window.find(s, \"transferDialog\").openEmpty()) }"},
    {"call-consulting", consulting, "CallScreen {}"},
    {"call-consult-answered", consultAnswered, "CallScreen {}"},
    {"call-small-window", activeCall, "CallScreen {}", {360, 600}},
    {"shell-in-call", activeCall, "MainShell { callActive: true; selectedIndex: 3 }"},
    {"shell-password-prompt", withoutPassword, "MainShell {}"},
    {"shell-message", registered,
     "RootView { booting: false; hasAccount: true; Component.onCompleted: window.after(() => "
     "window.showMessage(\"Não consegui guardar a senha no cofre de senhas do sistema: ela vale "
     "até você fechar o programa.\")) }"},
    {"account-password-needed",
     withoutPassword,
     "AccountScreen { id: s; Component.onCompleted: window.after(() => "
     "window.find(s, \"passwordPrompt\").putAside()) }",
     {420, 1100}},
    {"account-none", nothing, "AccountScreen {}", {420, 1100}},
    {"account-one", registered, "AccountScreen {}", {420, 1100}},
    {"account-one-top", registered, "AccountScreen {}"},
    {"account-several", severalAccounts, "AccountScreen {}", {420, 1200}},
    {"account-registering", registering, "AccountScreen {}"},
    {"account-failed", registrationFailed, "AccountScreen {}"},
    {"account-no-documents",
     registered,
     "AccountScreen { termsUrl: \"\"; privacyUrl: \"\" }",
     {420, 1100}},
    {"account-switches-on",
     registered,
     "AccountScreen { Component.onCompleted: { SipService.changeDnd(true); "
     "SipService.changeAutoAnswer(true) } }",
     {420, 1100}},
    {"account-logout-dialog", registered,
     "AccountScreen { id: s; Component.onCompleted: window.after(() => s._logout()) }"},
    {"account-delete-dialog", registered,
     "AccountScreen { id: s; Component.onCompleted: window.after(() => "
     "s._excluir(s.account.id)) }"},
    {"account-deleting", registered, "AccountScreen { deleting: true }"},
    {"account-deleted-message", severalAccounts,
     "AccountScreen { Component.onCompleted: window.after(() => "
     "window.showMessage(\"Conta excluída.\")) }"},
    {"account-small-window", severalAccounts, "AccountScreen {}", {360, 600}},
    {"edit-account-loading", centralServerSilent,
     "EditAccountScreen { stacked: true; accountId: SipService.activeAccount.id }"},
    {"edit-account-name-only", registered,
     "EditAccountScreen { stacked: true; accountId: SipService.activeAccount.id; initialName: "
     "\"Ana Souza\" }"},
    {"edit-account-full", centralAccount,
     "EditAccountScreen { stacked: true; accountId: SipService.activeAccount.id; initialName: "
     "\"Ana Souza\" }"},
    {"edit-account-required", centralAccount,
     "EditAccountScreen { id: s; stacked: true; accountId: SipService.activeAccount.id; "
     "onLoadingChanged: if (!loading) window.after(() => { window.find(s, \"pbxField\").text "
     "= \"\"; window.find(s, \"userField\").text = \" \"; s._save() }) }"},
    {"edit-account-saving", centralAccount,
     "EditAccountScreen { id: s; stacked: true; obscure: false; accountId: "
     "SipService.activeAccount.id; initialName: \"Ana Souza\"; onLoadingChanged: if (!loading) "
     "window.after(() => { window.find(s, \"passwordField\").text = \"n0va senha\"; "
     "s.saving = true }) }"},
    {"edit-account-small-window",
     centralAccount,
     "EditAccountScreen { stacked: true; accountId: SipService.activeAccount.id }",
     {360, 600}},
    {"audio", nothing, "AudioSettingsScreen { stacked: true }"},
    {"audio-mic-test", nothing,
     "AudioSettingsScreen { id: s; stacked: true; Component.onCompleted: window.after(() => { "
     "s.micTesting = true; s.level = 0.62 }) }"},
    {"audio-playing", nothing,
     "AudioSettingsScreen { id: s; stacked: true; Component.onCompleted: window.after(() => "
     "s.playingRole = \"ringer\") }"},
    {"audio-muted", mutedMicrophone, "AudioSettingsScreen { stacked: true }"},
    {"audio-muted-testing", mutedMicrophone,
     "AudioSettingsScreen { id: s; stacked: true; Component.onCompleted: window.after(() => { "
     "s.micTesting = true; s.level = 0.3 }) }"},
    {"audio-picker-open", nothing,
     "AudioSettingsScreen { id: s; stacked: true; Component.onCompleted: window.after(() => "
     "window.find(window.find(s, \"outputSection\"), \"picker\").popup.open()) }"},
    {"audio-long-device-name", longDeviceName,
     "AudioSettingsScreen { id: s; stacked: true; Component.onCompleted: window.after(() => "
     "AudioDevices.selectDevice(\"output\", \"long\")) }"},
    {"audio-long-device-name-open", longDeviceName,
     "AudioSettingsScreen { id: s; stacked: true; Component.onCompleted: window.after(() => "
     "window.find(window.find(s, \"outputSection\"), \"picker\").popup.open()) }"},
    {"audio-small-window", mutedMicrophone, "AudioSettingsScreen { stacked: true }", {360, 600}},
    {"theme-controls", nothing, "ThemeGallery {}"},
    {"brand-logo-drawn", nothing,
     "Item { BrandLogo { anchors.centerIn: parent; source: \"qrc:/missing.png\" } }"},
};

QByteArray sceneSource(const Scene& scene) {
    QByteArray item = scene.item;
    // Goes right after the first brace: "CallScreen {}" becomes "CallScreen { anchors.fill:
    // parent;}". The semicolon is needed because other properties may follow on the same line.
    // Without a brace indexOf gives -1, and the text would land in front of the type name, which
    // is not valid QML.
    item.insert(item.indexOf('{') + 1, " anchors.fill: parent;");
    // The size is filled in before the item is appended, so a %1 inside an item would stay as
    // written. find() searches depth first through children, then resources, where non-visual
    // objects live, then the contentItem, and returns null when no object has the name. after()
    // uses Qt.callLater, so its function runs once control is back in the event loop, with the
    // whole window built. Navigator is given this window because the program's own main window
    // does not exist here.
    return QByteArray(R"(import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Zadi.Ui
import Zadi.Services
ApplicationWindow {
  id: window
  width: %1; height: %2; visible: true
  color: Theme.colors.surface
  font.family: "Roboto"; font.capitalization: Font.MixedCase
  Material.theme: Theme.dark ? Material.Dark : Material.Light
  Material.primary: Theme.colors.primary
  Material.accent: Theme.colors.primary
  Material.background: Theme.colors.surface
  Material.foreground: Theme.colors.onSurface
  function showMessage(text) { snackbar.show(text) }
  function find(item, name) {
    if (item.objectName === name) return item;
    const children = item.children || [];
    for (let i = 0; i < children.length; ++i) { const found = find(children[i], name); if (found) return found; }
    const resources = item.resources || [];
    for (let i = 0; i < resources.length; ++i) { const found = find(resources[i], name); if (found) return found; }
    if (item.contentItem && item.contentItem !== item) return find(item.contentItem, name);
    return null;
  }
  function after(fn) { Qt.callLater(fn) }
  Component.onCompleted: Navigator.window = window
  Snackbar { id: snackbar; bottomClearance: Navigator.root ? Navigator.root.bottomClearance : 0 }
  )")
               .replace("%1", QByteArray::number(scene.size.width()))
               .replace("%2", QByteArray::number(scene.size.height())) +
           item + "\n}\n";
}

// Returns false, with the reason on standard error, when the scene cannot be built or its image
// cannot be written; main counts that and goes on with the next scene.
bool render(QQmlEngine& engine, ScreenStage& stage, const Scene& scene, const QDir& out) {
    // Resetting first makes a scene look the same whether it is rendered alone or after others.
    stage.reset();
    scene.setup(stage);
    QQmlComponent component(&engine);
    // The URL names no real file: it gives the text a base address and puts the scene's name in
    // the QML error messages.
    component.setData(
        sceneSource(scene),
        QUrl(QStringLiteral("qrc:/zadi-screens/%1.qml").arg(QLatin1String(scene.name))));
    // create() returns null on a QML error, and the cast then gives null as well, so one test
    // covers both that and a root that is not a window. The pointer destroys the window on leaving
    // render(), before the next scene resets the services under it.
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "%s: %s\n", scene.name, qPrintable(component.errorString()));
        return false;
    }
    // This is real time, apart from the stage's clock: the loop runs the window.after functions,
    // the layout and the opening animations. It is a fixed wait, so ten scenes take at least 7
    // seconds, and an animation longer than 700 ms would be caught halfway.
    QEventLoop settle;
    QTimer::singleShot(700, &settle, &QEventLoop::quit);
    settle.exec();
    const QString path = out.filePath(QLatin1String(scene.name) + QStringLiteral(".png"));
    // The image is in device pixels: with a scale factor of 2 on an ordinary screen, 420 by 760
    // becomes 840 by 1520. The suffix of the path selects the PNG format. A grab that failed gives
    // a null image, whose save() also returns false.
    if (!window->grabWindow().save(path)) {
        std::fprintf(stderr, "%s: could not write %s\n", scene.name, qPrintable(path));
        return false;
    }
    // Standard output lists just the files written; errors go to standard error.
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Comes before the application object and any window, since Qt settles on its scene graph
    // backend when the first window needs it.
    zadi::app::chooseSceneGraph();
    QGuiApplication app(argc, argv);
    // Checked after QGuiApplication is made, because that takes Qt's own options, such as
    // -platform, out of argc and argv. What is left is the directory and the scene names.
    if (argc < 2) {
        std::fprintf(stderr, "usage: zadi-screens OUTPUT_DIR [SCENE...]\n");
        return 2;
    }
    // The style has to be set before the first QML that imports Qt Quick Controls is loaded; later
    // calls have no effect.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The fonts come from the program's resources, so the images do not depend on those installed.
    // "Roboto" is the family that sceneSource asks for. Loading them needs the application object.
    for (const char* face :
         {"MaterialIcons-Regular", "Roboto-Regular", "Roboto-Medium", "Roboto-Bold"})
        QFontDatabase::addApplicationFont(
            QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates missing parent directories too, and succeeds when the directory is already there.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // An empty list means all scenes. A name that matches none of them is passed over.
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);
    // Declared before the engine, so it is destroyed after it: QML holds on to this object as a
    // singleton for as long as the engine lives.
    ScreenStage stage;
    // Registers the types that let QML wait for the results of coroutines, before any QML is
    // loaded.
    QCoro::Qml::registerTypes();
    qmlRegisterSingletonInstance("Zadi.Stage", 1, 0, "Stage", &stage);
    QQmlEngine engine;
    // The Zadi modules are compiled into the resources, and the engine looks for them from this
    // root.
    engine.addImportPath(QStringLiteral("qrc:/"));
    int failures = 0;
    // A failed scene does not stop the others; the exit status is 1 if at least one failed.
    for (const Scene& scene : kScenes)
        if (wanted.isEmpty() || wanted.contains(QLatin1String(scene.name)))
            failures += render(engine, stage, scene, out) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}

// Registration of the program's lines on a real Kamailio: several accounts at once, a wrong
// password among them, a server that crashes and comes back, the program coming back into use,
// and no secret left in the preferences or the log.

#include "phone.h"
#include "rig.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace zadi::interop {
namespace {

// The account with the wrong password comes last, and a test below relies on that when it drops it
// with removeLast.
QList<app::SipAccount> fiveAccounts() {
    QList<app::SipAccount> accounts;
    for (const char* ext : {"201", "202", "203", "204"})
        accounts << Phone::account(QString::fromLatin1(ext));
    accounts << Phone::account("205", "not-the-password");
    return accounts;
}

// The authenticated REGISTERs of `extension` the registrar accepted so far.
int registerCount(const QString& extension) {
    // The count covers the whole proxy log, including registrations from before a restart or a
    // resume, so tests compare it with an earlier value.
    return int(
        Rig::proxyLog(QStringLiteral("FIX: REGISTER ") + extension + QStringLiteral(" contact="))
            .size());
}

TEST(Registration, FiveAccountsRegisterAtOnceAndAWrongPasswordFailsAlone) {
    Phone phone;
    phone.boot(fiveAccounts());
    // The waits run one after another, but the lines register side by side: time spent on one
    // counts for the others.
    for (const char* ext : {"201", "202", "203", "204"})
        ASSERT_TRUE(phone.waitRegistered(QStringLiteral("acct-") + QLatin1String(ext), 15s)) << ext;
    // Asks the registrar itself, so the result does not rest on the phone's own view of its lines.
    for (const char* ext : {"201", "202", "203", "204"})
        EXPECT_EQ(Rig::bindings(QLatin1String(ext)), 1) << ext;
    EXPECT_EQ(Rig::bindings("205"), 0);
    // The service is Online although 205 has no binding: a failing line that is not selected
    // leaves the overall status alone.
    EXPECT_EQ(phone.service().status(), "Online");

    phone.run(phone.service().switchAccount("acct-205"));
    ASSERT_TRUE(spinUntil(
        [&] {
            return phone.service().registrationOf("acct-205") ==
                   sip::RegistrationState::RegistrationFailed;
        },
        15s));
    // The line has already failed, yet the status still says it is registering. The failure text
    // only appears once the service's clock has moved on, and advancing the manual clock by 12 s
    // does that without a real wait.
    EXPECT_EQ(phone.service().status(), "Registrando…");
    phone.clock().advance(12s);
    EXPECT_EQ(phone.service().status(), "Falha no registro");
    for (const char* ext : {"201", "202", "203", "204"})
        EXPECT_EQ(phone.service().registrationOf(QStringLiteral("acct-") + QLatin1String(ext)),
                  sip::RegistrationState::Registered);
}

TEST(Registration, EveryLineRegistersAgainAfterTheServerCrashed) {
    Phone phone;
    QList<app::SipAccount> accounts = fiveAccounts();
    // Drops 205, which can never register and would make the loops below fail.
    accounts.removeLast();
    phone.boot(accounts);
    for (const auto& a : accounts)
        ASSERT_TRUE(phone.waitRegistered(a.id, 15s)) << a.authUser.toStdString();
    Rig::kill();
    // Without this wait the checks after the restart could pass on registrations from before the
    // crash. One line is enough to show that the loss was noticed.
    ASSERT_TRUE(spinUntil(
        [&] {
            return phone.service().registrationOf("acct-201") != sip::RegistrationState::Registered;
        },
        60s))
        << "the crash is noticed";
    Rig::start();
    // The user agent's reconnect waits grow up to 30 s.
    for (const auto& a : accounts)
        EXPECT_TRUE(phone.waitRegistered(a.id, 45s)) << a.authUser.toStdString();
    for (const auto& a : accounts)
        EXPECT_EQ(Rig::bindings(a.authUser), 1) << a.authUser.toStdString();
    EXPECT_EQ(phone.service().status(), "Online");
}

TEST(Registration, ComingBackIntoUseRegistersEveryLineOnce) {
    Phone phone;
    QList<app::SipAccount> accounts = {Phone::account("206"), Phone::account("207")};
    phone.boot(accounts);
    for (const auto& a : accounts)
        ASSERT_TRUE(phone.waitRegistered(a.id, 15s));
    // Booting has already sent registrations, so only the growth from here on counts.
    const int before206 = registerCount("206");
    const int before207 = registerCount("207");
    // Two calls in a row must lead to a single new REGISTER on each line.
    phone.service().resumed();
    phone.service().resumed();
    ASSERT_TRUE(spinUntil(
        [&] { return registerCount("206") > before206 && registerCount("207") > before207; }, 10s));
    // The wait above ends at the first new REGISTER of each line. These two seconds give a surplus
    // one time to reach the log before the exact counts.
    spinFor(2s);
    EXPECT_EQ(registerCount("206"), before206 + 1);
    EXPECT_EQ(registerCount("207"), before207 + 1);
    EXPECT_EQ(phone.service().status(), "Online");
}

TEST(Registration, NoSecretReachesThePreferencesOrTheLog) {
    Phone phone;
    phone.boot(fiveAccounts());
    ASSERT_TRUE(phone.waitRegistered("acct-201", 15s));
    // The refusal of 205 shows that the wrong password has been used, so the log had its chance to
    // pick it up before the files are read.
    ASSERT_TRUE(spinUntil(
        [&] {
            return phone.service().registrationOf("acct-205") ==
                   sip::RegistrationState::RegistrationFailed;
        },
        15s));
    for (const QString& path : {phone.iniPath(), phone.logPath()}) {
        QFile file(path);
        // A file that cannot be opened must stop the test, since an empty text would pass every
        // check below.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray text = file.readAll();
        for (const char* secret : {"secret201", "secret204", "not-the-password"})
            EXPECT_FALSE(text.contains(secret)) << path.toStdString() << " holds " << secret;
    }
}

} // namespace
} // namespace zadi::interop

"""A keyring that asks for its password: the login collection is locked when the program starts
with a stored account. The window shows the main shell at once while the keyring's unlock prompt
is open; unlocked, the stored password arrives and the line goes "Online". Dismissed, the
program asks for the account's password in its own window, and that one signs the line in."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, keyring, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402


def main():
    profile = os.path.join(env.DIR, "profile")
    app = Program(profile, central=False)
    steps.paste_configuration(app, steps.account_text("201", "Recepção"))
    app.find("label", "Online", timeout=20)
    app.quit()

    env.step("locked keyring, unlocked through its prompt: the shell at once, then Online")
    keyring.lock()
    app = Program(profile, central=False)
    app.find("tab", "Discador", timeout=15)
    app.find("label", "Registrando…")
    keyring.prompt_open()
    app.screenshot("keyring-prompt-open")
    app.type(keyring.PASSWORD)
    app.key("Return")
    keyring.prompt_gone()
    app.find("label", "Online", timeout=20)
    env.check(not app.all("dialog", "Senha da conta"), "the program asked for a password it has")
    env.check(not app.all("label", "Senha necessária"), "the line waits for a password it has")
    app.quit()

    env.step("locked keyring, prompt dismissed: the window asks for the password")
    keyring.lock()
    app = Program(profile, central=False)
    app.find("tab", "Discador", timeout=15)
    keyring.prompt_open()
    app.key("Escape")
    keyring.prompt_gone()
    steps.give_password(app, "201", "keyring-password-asked")
    app.quit()


env.run(main)

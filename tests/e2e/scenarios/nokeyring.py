"""No Secret Service on the session bus (a bare window-manager desktop): the pasted account
goes "Online" and the window says once that its password cannot be kept; at the next start the
window asks for the password, and the line signs in with the one typed."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402

NOT_KEPT = ("Não consegui guardar a senha no cofre de senhas do sistema: ela vale até você "
            "fechar o programa.")


def main():
    profile = os.path.join(env.DIR, "profile")
    app = Program(profile, central=False)
    steps.paste_configuration(app, steps.account_text("201", "Recepção"))
    app.wait_text(NOT_KEPT, timeout=15)
    app.screenshot("nokeyring-not-kept")
    app.find("label", "Online", timeout=20)
    app.quit()

    env.step("the next start asks for the password in the window")
    app = Program(profile, central=False)
    steps.give_password(app, "201", "nokeyring-password-asked")
    app.wait_text(NOT_KEPT, timeout=15)
    app.quit()


env.run(main)

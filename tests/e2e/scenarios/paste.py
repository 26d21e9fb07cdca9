"""A configuration pasted on the sign-in screen: a text that is not one gets its reason and adds
nothing; the configuration of extension 201 adds the account, the main shell opens and the line
shows "Online"."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402


def main():
    app = Program(os.path.join(env.DIR, "profile"))
    app.press("button", "Tenho os dados — configurar manualmente")
    app.find("heading", "Bem-vindo")

    env.step("a text that is not a configuration: its reason, nothing added")
    steps.paste_configuration(app, "olá\u0007 isto não é configuração")
    app.wait_text("Não parece uma configuração válida.")
    app.find("button", "Colar configuração")

    env.step("the configuration of 201: the account is added and registers")
    steps.paste_configuration(app, steps.account_text("201", "Recepção"))
    app.wait_text("Conta ", contains=True)
    app.find("tab", "Discador", timeout=20)
    app.find("label", "Online", timeout=20)
    app.screenshot("paste-online")
    app.quit()


env.run(main)

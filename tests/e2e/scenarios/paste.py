"""A configuration pasted on the sign-in screen: a text that is not one gets its reason and adds
nothing; the configuration of extension 201 adds the account, the main shell opens and the line
shows "Online"."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import clipboard, env  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402


def paste(app, text):
    """Opens "Colar configuração", pastes `text` from the desktop's clipboard and applies it."""
    clipboard.copy(text)
    app.press("button", "Colar configuração")
    field = app.find("text", "Configuração")
    app.focus(field)
    app.chord("Control_L", "v")
    env.wait_until(lambda: app.text_of(field) == text, 10, "the pasted text in the field")
    app.press("button", "Aplicar")


def main():
    app = Program(os.path.join(env.DIR, "profile"))
    app.press("button", "Tenho os dados — configurar manualmente")
    app.find("heading", "Bem-vindo")

    env.step("a text that is not a configuration: its reason, nothing added")
    paste(app, "olá\u0007 isto não é configuração")
    app.wait_text("Não parece uma configuração válida.")
    app.find("button", "Colar configuração")

    env.step("the configuration of 201: the account is added and registers")
    paste(app, json.dumps({"user": "201", "password": "secret201", "domain": env.DOMAIN,
                           "wss": env.WSS, "name": "Recepção"}))
    app.wait_text("Conta ", contains=True)
    app.find("tab", "Discador", timeout=20)
    app.find("label", "Online", timeout=20)
    app.screenshot("paste-online")
    app.quit()


env.run(main)

"""Steps that several scenarios take the same way a user does."""
import json

from . import clipboard, env


def account_text(ext, name):
    """The provisioning text of extension `ext` on the rig."""
    return json.dumps({"user": ext, "password": f"secret{ext}", "domain": env.DOMAIN,
                       "wss": env.WSS, "name": name})


def paste_configuration(app, text):
    """On the sign-in screen: opens "Colar configuração", pastes `text` from the desktop's
    clipboard with the keyboard and applies it."""
    clipboard.copy(text)
    app.press("button", "Colar configuração")
    field = app.find("text", "Configuração")
    app.focus(field)
    app.chord("Control_L", "v")
    env.wait_until(lambda: app.text_of(field) == text, 10, "the pasted text in the field")
    app.press("button", "Aplicar")


def sign_in_by_paste(app, ext, name):
    """From the first screen of a fresh profile to a registered line: the manual option of the
    pairing screen, then the pasted configuration of `ext`; waits for "Online"."""
    app.press("button", "Tenho os dados — configurar manualmente")
    app.find("heading", "Bem-vindo")
    paste_configuration(app, account_text(ext, name))
    app.find("tab", "Discador", timeout=20)
    app.find("label", "Online", timeout=20)


def give_password(app, ext, name):
    """The window asks for the password of `ext` ("Senha da conta"): it is typed from the
    keyboard and the line goes "Online"; `name` is the screenshot taken of the question."""
    app.find("dialog", "Senha da conta", timeout=20)
    app.find("label", "Senha necessária")
    app.screenshot(name)
    env.wait_until(lambda: app.focused(app.find("password")), 10,
                   "the password field has the keyboard")
    app.type(f"secret{ext}")
    app.key("Return")
    app.find("label", "Online", timeout=20)
    app.absent("dialog", "Senha da conta")

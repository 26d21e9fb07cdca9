"""The account tab with real lines and the central-server simulator: a second account added in
add-account mode, both listed and switched between, each showing its own status; do-not-disturb
rejects a call with 480; signing out ends on the sign-in screen and asks nothing of the central
server; an account kept on the central server is deleted there (a refusal first keeps it), which
also ends on the sign-in screen."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import central, env, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402


def open_account_tab(app):
    app.activate(app.find("tab", "Conta", timeout=20))
    app.find("heading", "Contas")


def press_below(app, role, name):
    """Presses a control that may be below the fold: the keyboard focus brings it into view."""
    node = env.wait_until(lambda: next(iter(app.all(role, name, showing=False)), None), 10,
                          f"{role} '{name}' in the tree")
    app.focus(node)
    app.press(role, name)


def listed(app, name):
    """The account row `name` is still there, maybe scrolled out of view above the buttons at
    the bottom of the tab."""
    env.wait_until(lambda: app.all("button", name, showing=False), 10, f"the row '{name}' listed")


def header_shows(app, name, status):
    """The header names the active account and shows its registration status."""
    app.find("label", name, timeout=20)
    app.find("label", status, timeout=20)


def main():
    app = Program(os.path.join(env.DIR, "profile"))

    env.step("201 signs in, then adds 202 from the account tab in add-account mode")
    steps.sign_in_by_paste(app, "201", "Recepção")
    open_account_tab(app)
    app.press("button", "Adicionar")
    app.find("heading", "Adicionar conta")
    steps.paste_configuration(app, steps.account_text("202", "Vendas"))
    app.find("heading", "Contas", timeout=20)
    app.find("button", "Recepção", timeout=20)
    app.find("button", "Vendas, Ativa", timeout=20)
    header_shows(app, "Vendas", "Online")
    app.screenshot("accounts-two")

    env.step("switching: the row makes its account active, the header follows")
    app.press("button", "Recepção")
    app.find("button", "Recepção, Ativa", timeout=10)
    header_shows(app, "Recepção", "Online")
    app.press("button", "Vendas")
    app.find("button", "Vendas, Ativa", timeout=10)
    header_shows(app, "Vendas", "Online")

    env.step("do-not-disturb on: a call to 202 is rejected with 480")
    dnd = app.find("check", "Não perturbe (DND)")
    env.check(not app.checked(dnd), "do-not-disturb starts on")
    app.act(dnd)
    env.wait_until(lambda: app.checked(app.find("check", "Não perturbe (DND)")), 10, "DND shown as on")
    caller = Peer("p203", "203", "call 202")
    failed = caller.wait(event="call", state="failed", timeout=20)
    env.check(failed.get("status") == 480, f"the call was not rejected with 480: {failed}")
    app.absent("button", "Atender", timeout=2)
    caller.stop()
    app.act(app.find("check", "Não perturbe (DND)"))
    env.wait_until(lambda: not app.checked(app.find("check", "Não perturbe (DND)")), 10,
                   "DND shown as off")

    env.step("signing out asks first, then ends on the sign-in screen")
    before = len(central.requests())
    press_below(app, "button", "Sair da conta")
    app.find("dialog", "Sair da conta?")
    app.press("button", "Cancelar")
    app.absent("dialog", "Sair da conta?")
    listed(app, "Vendas, Ativa")
    press_below(app, "button", "Sair da conta")
    app.press("button", "Sair")
    app.find("heading", "Bem-vindo", timeout=20)
    sent = [r["path"] for r in central.requests()[before:]]
    env.check("/self-delete" not in sent, f"signing out asked the central server to delete: {sent}")

    env.step("an account kept on the central server: a refused deletion keeps it")
    central.command({"cmd": "allow_domain", "host": env.CENTRAL_HOST})
    central.command({"cmd": "account", "wss_user": "204", "wss_pass": "secret204",
                     "sip_host": "pbx.cliente.test", "sip_user": "4004", "sip_port": 5060,
                     "display_name": "Central"})
    text = json.dumps({"user": "204", "password": "secret204", "domain": env.DOMAIN,
                       "wss": f"wss://{env.CENTRAL_HOST}:8443", "name": "Central"})
    steps.paste_configuration(app, text)
    open_account_tab(app)
    app.find("button", "Central, Ativa", timeout=20)
    central.command({"cmd": "script", "path": "/self-delete", "status": 500})
    press_below(app, "button", "Excluir conta")
    app.find("dialog", "Excluir conta?")
    app.press("button", "Excluir")
    app.wait_text("Não foi possível excluir: Falha ao excluir (500).")
    listed(app, "Central, Ativa")

    env.step("the deletion the central server accepts ends on the sign-in screen")
    press_below(app, "button", "Excluir conta")
    app.press("button", "Excluir")
    app.find("heading", "Bem-vindo", timeout=20)
    deletions = central.requests("/self-delete")
    env.check(len(deletions) == 2, f"expected two deletion requests: {deletions}")
    body = json.loads(deletions[-1]["body"])
    env.check(body == {"wss_user": "204", "wss_pass": "secret204"}, f"deletion body: {body}")
    app.quit()


env.run(main)

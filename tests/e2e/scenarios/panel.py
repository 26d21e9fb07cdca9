"""The busy-lamp panel on the rig: 201 signs in, monitors 202 and 203 from the panel's dialog,
watches both lamps turn busy with their peer and a running time while 202 calls 203, and turn
free again when the call ends; then a tap on 203's lamp calls it."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402

BUSY = re.compile(r"Ramal (\d+), Em chamada  ·  (\d\d):(\d\d), com (.+)")


def lamp_names(app):
    return [app.name(node) for node in app.all("button", "Ramal ", contains=True)]


def busy_seconds(app, ext):
    """The running time of `ext`'s busy lamp in seconds and its peer, or None when not busy."""
    for name in lamp_names(app):
        match = BUSY.fullmatch(name)
        if match and match.group(1) == ext:
            return int(match.group(2)) * 60 + int(match.group(3)), match.group(4)
    return None


def main():
    app = Program(os.path.join(env.DIR, "profile"))

    env.step("201 signs in by pasting its configuration")
    steps.sign_in_by_paste(app, "201", "Recepção")

    env.step("the empty panel's dialog monitors 202 and 203")
    app.activate(app.find("tab", "Painel"))
    app.find("heading", "Nenhum ramal monitorado")
    app.press("button", "Adicionar ramais")
    app.find("dialog", "Ramais monitorados")
    field = app.find(name="Ramais")
    env.wait_until(lambda: app.focused(field), 10, "the field has the keyboard at once")
    app.type("202, 203")
    env.wait_until(lambda: app.text_of(field) == "202, 203", 5, "the typed list")
    app.press("button", "Salvar")
    app.absent("dialog", "Ramais monitorados")
    app.find("button", "Ramal 202, ", contains=True)
    app.find("button", "Ramal 203, ", contains=True)
    app.screenshot("panel-watching")

    env.step("202 calls 203: both lamps turn busy with the peer and a running time")
    b203 = Peer("p203", "203", "answer")
    b203.registered()
    b202 = Peer("p202", "202", "call 203", "--duration", "12")
    env.wait_until(lambda: busy_seconds(app, "202") and busy_seconds(app, "203"), 30,
                   f"both lamps busy with a peer (lamps: {lamp_names(app)})")
    first, peer202 = busy_seconds(app, "202")
    _, peer203 = busy_seconds(app, "203")
    env.check("203" in peer202, f"202's lamp names 203 as its peer: {peer202}")
    env.check("202" in peer203, f"203's lamp names 202 as its peer: {peer203}")
    env.wait_until(lambda: (busy_seconds(app, "202") or (0,))[0] >= first + 2, 15,
                   "202's running time advances")
    app.screenshot("panel-busy")

    env.step("the call ends: both lamps are free again")
    b202.wait(event="call", state="ended", timeout=30)
    app.find("button", "Ramal 202, Livre", timeout=20)
    app.find("button", "Ramal 203, Livre", timeout=20)
    b202.stop()
    b203.stop()

    env.step("a tap on 203's lamp calls it")
    b203 = Peer("p203-again", "203", "answer")
    b203.registered()
    app.press("button", "Ramal 203, Livre")
    b203.wait(event="call", state="confirmed", timeout=20)
    app.find("heading", "203", timeout=10)
    app.press("button", "Desligar")
    b203.wait(event="call", state="ended", timeout=15)
    app.find("button", "Ramal 203, ", contains=True, timeout=15)
    app.quit()


env.run(main)

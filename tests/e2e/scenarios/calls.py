"""A new user's first calls, in the window and with real audio: extension 201 pasted on the
sign-in screen registers; 202 typed on the dialer (keys, not clicks) and called; the call screen
shows the running duration and the call quality, holds and resumes, sends DTMF that 202 receives
and hangs up; the history lists the call and redials it; a call from 203 is answered from the
window, and a link that arrives during that call is refused with a message. The far ends' tones
are heard on the program's speaker (the default sink's monitor)."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, sound, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402

DURATION = re.compile(r"\d+:\d\d")


def wait_duration(app, at_least=1):
    """The call screen's status showing the running duration, at least `at_least` seconds."""
    def running(text):
        if not DURATION.fullmatch(text):
            return False
        minutes, seconds = text.split(":")
        return int(minutes) * 60 + int(seconds) >= at_least
    return app.wait_until_text(running, 30, "the running duration")


def hears(name, hz):
    """What the program's speaker plays carries the far end's tone."""
    path = sound.record("speaker", 3, name)
    env.check(sound.tone_dominates(path, hz), f"the {hz} Hz tone is not on the speaker ({path})")


def hang_up(app, peer):
    app.press("button", "Desligar")
    peer.wait(event="call", state="ended", timeout=15)
    app.find("tab", "Discador", timeout=15)


def main():
    b202 = Peer("p202", "202", "answer", "--tone", "440")
    app = Program(os.path.join(env.DIR, "profile"))
    b202.registered()

    env.step("201 signs in by pasting its configuration")
    steps.sign_in_by_paste(app, "201", "Recepção")

    env.step("202 typed on the keyboard and called with Enter")
    env.wait_until(lambda: app.focused(app.find("text", "discador")), 10,
                   "the dialer has the keyboard without a click")
    app.type("202")
    app.find("label", "202")
    app.key("Return")
    b202.wait(event="call", state="confirmed", timeout=20)
    app.find("heading", "202", timeout=10)
    wait_duration(app)
    app.find("label", "Qualidade da chamada: ", contains=True)
    app.screenshot("call-active")
    hears("from-202", 440)

    env.step("hold and resume")
    app.press("button", "Espera")
    app.wait_text("Em espera", contains=False, timeout=15)
    env.wait_until(lambda: app.checked(app.find("button", "Espera")), 10, "'Espera' shown as on")
    app.press("button", "Espera")
    wait_duration(app)
    env.wait_until(lambda: not app.checked(app.find("button", "Espera")), 10, "'Espera' shown as off")

    env.step("DTMF from the keypad sheet, typed on the keyboard, reaches 202")
    app.press("button", "Teclado")
    app.find("dialog", "Teclado")
    app.type("5#")
    b202.wait(event="dtmf", tone="5", timeout=15)
    b202.wait(event="dtmf", tone="#", timeout=15)
    app.key("Escape")
    app.absent("dialog", "Teclado")

    env.step("hang up; the history lists the call and redials it")
    hang_up(app, b202)
    app.activate(app.find("tab", "Histórico"))
    env.wait_until(lambda: app.selected(app.find("tab", "Histórico")), 10, "'Histórico' selected")
    row = app.find("list item", "202, ", contains=True)
    b202 = Peer("p202-again", "202", "answer", "--tone", "440")  # one call per answering peer
    b202.registered()
    app.act(row)
    b202.wait(event="call", state="confirmed", timeout=20)
    wait_duration(app)
    hang_up(app, b202)
    app.find("list item", "202, ", contains=True)

    env.step("a call from 203 is answered from the window")
    b203 = Peer("p203", "203", "call 201", "--tone", "660")
    app.find("button", "Atender", timeout=20)
    app.wait_text("Chamada recebida")
    app.screenshot("call-incoming")
    app.press("button", "Atender")
    b203.wait(event="call", state="confirmed", timeout=20)
    wait_duration(app)
    hears("from-203", 660)

    env.step("a link during the call is refused on the screen, and 204 never rings")
    b204 = Peer("p204", "204", "answer")
    b204.registered()
    second = subprocess.run([env.PROGRAM, "--profile", app.profile, "tel:204"], timeout=60,
                            stdout=app.log, stderr=subprocess.STDOUT, check=False)
    env.check(second.returncode == 0, f"the second launch ended with status {second.returncode}")
    app.find("alert", "Há uma chamada em andamento; encerre-a antes de ligar para 204.",
             timeout=15)
    app.screenshot("call-link-refused")
    app.find("heading", "203")
    hang_up(app, b203)
    env.check(not b204.events(event="call"), "204 was called behind the call with 203")
    app.quit()


env.run(main)

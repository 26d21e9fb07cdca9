"""The call speaker chosen on the audio screen: with the sink "headset" chosen, the next call's
far-end tone plays there and not on the default speaker."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, sound, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402


def main():
    app = Program(os.path.join(env.DIR, "profile"))
    steps.sign_in_by_paste(app, "201", "Recepção")

    env.step("the audio screen lists the sinks; 'Headset' becomes the call speaker")
    app.activate(app.find("tab", "Conta", timeout=20))
    app.press("button", "Áudio")
    app.find("heading", "Áudio")
    picker = app.find("combo", "Alto-falante da chamada")
    app.act(picker)
    app.press("list item", "Headset")
    env.wait_until(lambda: "Headset" in app.find("combo", "Alto-falante da chamada").description,
                   10, "'Headset' shown as the call speaker")
    app.screenshot("speaker-headset")

    app.key("Escape")
    app.find("heading", "Conta")

    env.step("the next call's far end is heard on the headset, not on the speaker")
    caller = Peer("p203", "203", "call 201", "--tone", "660")
    app.find("button", "Atender", timeout=20)
    app.press("button", "Atender")
    caller.wait(event="call", state="confirmed", timeout=20)
    headset = sound.record("headset", 3, "call-headset")
    speaker = sound.record("speaker", 3, "call-speaker")
    env.check(sound.tone_dominates(headset, 660), f"the 660 Hz tone is not on the headset ({headset})")
    env.check(not sound.tone_dominates(speaker, 660), f"the 660 Hz tone is on the speaker ({speaker})")
    app.press("button", "Desligar")
    caller.wait(event="call", state="ended", timeout=15)
    app.quit()


env.run(main)

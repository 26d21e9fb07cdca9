"""The audio screen on the real sound server: the microphone's meter moves while a tone plays into
it; a sink plugged in while the picker is open appears in it, and once chosen and unplugged the
picker falls back to the system default; with the sink "headset" chosen as call speaker, the next
call's far-end tone plays there and not on the default speaker."""
import math
import os
import struct
import subprocess
import sys
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from zadi_e2e import env, sound, steps  # noqa: E402
from zadi_e2e.app import Program  # noqa: E402
from zadi_e2e.peers import Peer  # noqa: E402

SPEAKER_PICKER = "Alto-falante da chamada"


def speak(hz, seconds):
    """Plays a sine of `hz` into the program's microphone (the sink "voice") in the background."""
    path = os.path.join(env.DIR, f"voice{hz}.wav")
    rate = 48000
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * hz * n / rate)))
                               for n in range(seconds * rate)))
    return env.started(subprocess.Popen(["paplay", "-d", "voice", path]))


def level(app):
    """The level the microphone meter shows, in percent."""
    return int(app.find("progress", "Nível do microfone").description.rstrip("%"))


def picker_shows(app, text):
    return text in app.find("combo", SPEAKER_PICKER).description


def main():
    app = Program(os.path.join(env.DIR, "profile"))
    steps.sign_in_by_paste(app, "201", "Recepção")
    app.activate(app.find("tab", "Conta", timeout=20))
    app.press("button", "Áudio")
    app.find("heading", "Áudio")

    env.step("the microphone meter moves while someone speaks")
    test_mic = next(b for b in app.all("button", "Testar") if b.description == "Microfone")
    app.act(test_mic)
    app.find("button", "Parar")
    voice = speak(440, 20)
    env.wait_until(lambda: level(app) > 5, 10, "the meter above 5 %")
    app.screenshot("audio-meter")
    env.stop(voice)
    app.press("button", "Parar")
    app.absent("progress", "Nível do microfone")

    env.step("a sink plugged in while the picker is open appears in it")
    app.act(app.find("combo", SPEAKER_PICKER))
    app.find("list item", "Headset")
    plugged = time.monotonic()
    module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=dock",
                             "sink_properties=device.description=Dock"],
                            check=True, capture_output=True, text=True).stdout.strip()
    app.find("list item", "Dock", timeout=10)
    print(f"[e2e] plugged-in sink listed after {time.monotonic() - plugged:.2f} s", flush=True)
    app.press("list item", "Dock")
    env.wait_until(lambda: picker_shows(app, "Dock"), 10, "'Dock' shown as the call speaker")

    env.step("the chosen sink unplugged: the picker shows the system default")
    unplugged = time.monotonic()
    subprocess.run(["pactl", "unload-module", module], check=True)
    env.wait_until(lambda: picker_shows(app, "Padrão do sistema"), 10, "the default entry shown")
    print(f"[e2e] unplugged sink gone after {time.monotonic() - unplugged:.2f} s", flush=True)

    env.step("'Headset' becomes the call speaker")
    app.act(app.find("combo", SPEAKER_PICKER))
    app.press("list item", "Headset")
    env.wait_until(lambda: picker_shows(app, "Headset"), 10, "'Headset' shown as the call speaker")
    # The list fades out after a choice; an Escape before it has gone only ends the fade.
    app.absent("list item", "Headset")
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

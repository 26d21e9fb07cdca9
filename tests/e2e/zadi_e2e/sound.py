"""The private sound server of the scenario: what a sink plays, recorded from its monitor."""
import os
import subprocess

from . import env

WAV_TONE = os.path.join(env.ROOT, "tests", "interop", "tools", "wav_tone.py")


def record(sink, seconds, name):
    """Records `seconds` of what `sink` plays (48 kHz mono WAV in the run folder); the path."""
    path = os.path.join(env.DIR, f"{name}.wav")
    recorder = subprocess.Popen(
        ["parecord", f"--device={sink}.monitor", "--file-format=wav", "--rate=48000",
         "--channels=1", "--format=s16le", path], stderr=subprocess.DEVNULL)
    try:
        recorder.wait(seconds)
    except subprocess.TimeoutExpired:
        recorder.terminate()
        recorder.wait()
    return path


def tone_dominates(path, hz):
    return subprocess.run(["/usr/bin/python3", WAV_TONE, path, str(hz)]).returncode == 0

#!/usr/bin/env python3
"""Tells whether a tone of HZ dominates the second half of a WAV recording, or with
--throughout, every half second of it (three of its 100 ms blocks) from the tone's first
appearance to the last second, or with --with HZ2, whether the second half is a mix of both
tones (each holds a tenth of the energy at least, and the two most of it).

    wav_tone.py FILE HZ [--throughout | --with HZ2]

Exit 0 when it does, 1 when it does not (another frequency, noise or silence; a gap), 2 when the
file cannot be read. The part judged is cut into 100 ms Hann-windowed blocks; Goertzel filters at
the three DFT bins around HZ measure the tone's energy, which must be more than 60 % of all the
energy there, at a level above -50 dBFS.
"""
import math
import sys
import wave

MIN_SHARE = 0.6
MIN_LEVEL_DB = -50.0


def read_mono(path):
    with wave.open(path, "rb") as w:
        width, channels, rate = w.getsampwidth(), w.getnchannels(), w.getframerate()
        frames = w.readframes(w.getnframes())
    if width != 2:
        raise ValueError(f"{width * 8}-bit samples (16-bit PCM expected)")
    values = memoryview(frames).cast("h")
    mono = [sum(values[i:i + channels]) / (channels * 32768.0)
            for i in range(0, len(values) - channels + 1, channels)]
    return mono, rate


def bin_energy(block, freq, rate):
    """|X(freq)|^2 of the block by the Goertzel recurrence."""
    coeff = 2.0 * math.cos(2.0 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def tone_share(samples, rate, hz):
    """(share of the energy at hz, level in dBFS) over the samples."""
    size = rate // 10
    window = [0.5 - 0.5 * math.cos(2.0 * math.pi * n / size) for n in range(size)]
    spacing = rate / size
    tone = total = 0.0
    count = 0
    for start in range(0, len(samples) - size + 1, size):
        block = [x * w for x, w in zip(samples[start:start + size], window)]
        energy = sum(x * x for x in block)
        # Parseval: the tone's positive and negative frequency bins, over all energy
        tone += 2.0 * sum(bin_energy(block, hz + k * spacing, rate) for k in (-1, 0, 1)) / size
        total += energy
        count += size
    if count == 0 or total == 0.0:
        return 0.0, -math.inf
    power = sum(x * x for x in samples) / len(samples)
    return tone / total, 10.0 * math.log10(power) if power > 0 else -math.inf


def heard(samples, rate, hz):
    share, level = tone_share(samples, rate, hz)
    return share > MIN_SHARE and level > MIN_LEVEL_DB, share, level


def throughout(path, samples, rate, hz):
    """0 when every half second from the tone's first one to the last second has the tone in at
    least three of its five 100 ms blocks (a short glitch passes, a gap of 600 ms never does)."""
    block = rate // 10
    blocks = [heard(samples[i:i + block], rate, hz)[0]
              for i in range(0, len(samples) - block + 1, block)][:-10]
    halves = [sum(blocks[i:i + 5]) >= 3 for i in range(0, len(blocks) - 4, 5)]
    first = next((i for i, ok in enumerate(halves) if ok), None)
    if first is None:
        print(f"wav_tone: {path} {hz:g} Hz never dominates a half second")
        return 1
    for i in range(first, len(halves)):
        if not halves[i]:
            print(f"wav_tone: {path} {hz:g} Hz gap at {i * 0.5:.1f} s, after it began at "
                  f"{first * 0.5:.1f} s ({len(samples) / rate:.2f} s recorded)")
            return 1
    print(f"wav_tone: {path} {hz:g} Hz dominant in every half second from {first * 0.5:.1f} s "
          f"to {len(halves) * 0.5:.1f} s of {len(samples) / rate:.2f} s")
    return 0


MIN_MIXED_SHARE = 0.1
MIN_MIXED_TOTAL = 0.8


def mixed(path, samples, rate, tones):
    """0 when each of the tones holds a tenth of the energy of the second half, and the two
    most of it."""
    half = samples[len(samples) // 2:]
    shares = [tone_share(half, rate, hz) for hz in tones]
    ok = all(share >= MIN_MIXED_SHARE and level > MIN_LEVEL_DB for share, level in shares) and \
        sum(share for share, _ in shares) >= MIN_MIXED_TOTAL
    words = ", ".join(f"{hz:g} Hz share={share:.2f}" for hz, (share, _) in zip(tones, shares))
    print(f"wav_tone: {path} {words}: {'both there' if ok else 'not a mix of both'}")
    return 0 if ok else 1


def main(argv):
    whole = argv[3:] == ["--throughout"]
    other = float(argv[4]) if len(argv) == 5 and argv[3] == "--with" else None
    if len(argv) != 3 and not whole and other is None:
        print("usage: wav_tone.py FILE HZ [--throughout | --with HZ2]", file=sys.stderr)
        return 2
    try:
        hz = float(argv[2])
        samples, rate = read_mono(argv[1])
    except (OSError, EOFError, ValueError, wave.Error) as error:
        print(f"wav_tone: {argv[1]}: {error}", file=sys.stderr)
        return 2
    if not 0 < hz < rate / 2:
        print(f"wav_tone: {hz} Hz is outside 0..{rate / 2} Hz", file=sys.stderr)
        return 2
    if whole:
        return throughout(argv[1], samples, rate, hz)
    if other is not None:
        return mixed(argv[1], samples, rate, [hz, other])
    dominant, share, level = heard(samples[len(samples) // 2:], rate, hz)
    print(f"wav_tone: {argv[1]} {hz:g} Hz share={share:.2f} level={level:.1f} dBFS "
          f"({rate} Hz, {len(samples) / rate:.2f} s): {'dominant' if dominant else 'not dominant'}")
    return 0 if dominant else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))

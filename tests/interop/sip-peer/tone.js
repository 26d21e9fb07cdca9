// Test tones for the peer: a sine microphone fed to libwebrtc in 10 ms frames, and a Goertzel
// meter that tells whether one frequency dominates the audio received from the far end.
'use strict';

const FRAME_MS = 10;
const TONE_DBFS = -12;
const BLOCK_SECONDS = 0.04;
// Frames quieter than this are the silence before media starts.
const AUDIBLE_DBFS = -60;
// A tone counts as heard when it carries most of the energy, stands 10 dB above the
// frequencies beside it and is not buried in near silence.
const MIN_SHARE = 0.5;
const MIN_NEIGHBOUR_RATIO = 10;
const MIN_LEVEL_DBFS = -50;

const dbfs = (meanSquare) => (meanSquare > 0 ? 10 * Math.log10(meanSquare) : -Infinity);

// Hands `sink` the frames `nextFrame()` makes, one every 10 ms of wall-clock time, so that timer
// jitter neither drops frames nor bunches them; returns a function that stops.
function paceFrames(nextFrame, sink) {
  const begin = Date.now();
  let sent = 0;
  const timer = setInterval(() => {
    const due = Math.floor((Date.now() - begin) / FRAME_MS);
    // after a stall of the event loop, catch up with at most 100 ms of audio
    sent = Math.max(sent, due - 10);
    for (; sent < due; sent++) sink(nextFrame());
  }, FRAME_MS);
  return () => clearInterval(timer);
}

// A 10 ms frame of 16-bit mono samples as libwebrtc's audio source takes it.
const audioFrame = (samples, rate) => ({
  samples, sampleRate: rate, bitsPerSample: 16, channelCount: 1, numberOfFrames: samples.length,
});

// Produces 10 ms frames of a sine of `hz` (silence when `hz` is 0) at `rate` samples a second
// and hands them to `sink`.
class ToneSource {
  constructor(hz, rate, sink) {
    this.step = (2 * Math.PI * hz) / rate;
    this.amplitude = hz ? 32767 * 10 ** (TONE_DBFS / 20) : 0;
    this.frameLength = (rate * FRAME_MS) / 1000;
    this.rate = rate;
    this.sink = sink;
    this.phase = 0;
    this.stop = () => {};
  }

  start() {
    this.stop = paceFrames(() => this.nextFrame(), this.sink);
  }

  nextFrame() {
    const samples = new Int16Array(this.frameLength);
    for (let i = 0; i < samples.length; i++) {
      samples[i] = Math.round(this.amplitude * Math.sin(this.phase));
      this.phase += this.step;
    }
    this.phase %= 2 * Math.PI;
    return audioFrame(samples, this.rate);
  }
}

// Squared magnitude of one DFT bin of `block` at `hz` (Goertzel).
function goertzel(block, hz, rate) {
  const coeff = 2 * Math.cos((2 * Math.PI * hz) / rate);
  let s1 = 0;
  let s2 = 0;
  for (const x of block) {
    const s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// Measures received audio from its first audible frame on, in Hann-windowed 40 ms blocks: mean
// square of the signal and the power of `hz` and of its neighbours a major third below and above.
class ToneMeter {
  constructor(hz) {
    this.frequencies = [hz, hz * 0.8, hz * 1.25];
    this.power = [0, 0, 0];
    this.meanSquare = 0;
    this.blocks = 0;
    this.heardSomething = false;
  }

  get seconds() {
    return this.blocks * BLOCK_SECONDS;
  }

  // Interleaved 16-bit samples; only the first channel is measured.
  add(samples, rate, channels) {
    const frames = Math.floor(samples.length / channels);
    if (!this.heardSomething) {
      let sum = 0;
      for (let i = 0; i < frames; i++) sum += (samples[i * channels] / 32768) ** 2;
      if (dbfs(sum / frames) < AUDIBLE_DBFS) return;
      this.heardSomething = true;
    }
    if (rate !== this.rate) this.resetBlock(rate);
    for (let i = 0; i < frames; i++) {
      this.block[this.filled++] = samples[i * channels] / 32768;
      if (this.filled === this.block.length) this.measureBlock();
    }
  }

  resetBlock(rate) {
    this.rate = rate;
    const n = Math.round(rate * BLOCK_SECONDS);
    this.block = new Float64Array(n);
    const hann = (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / n);
    this.window = Float64Array.from({ length: n }, hann);
    this.filled = 0;
  }

  measureBlock() {
    const n = this.block.length;
    let sum = 0;
    for (let i = 0; i < n; i++) sum += this.block[i] ** 2;
    this.meanSquare += sum / n;
    const windowed = this.block.map((x, i) => x * this.window[i]);
    // a sine of amplitude A gives |X| = A n / 4 through a Hann window: mean square 8 |X|^2 / n^2
    this.frequencies.forEach((f, k) => {
      this.power[k] += (8 * goertzel(windowed, f, this.rate)) / (n * n);
    });
    this.blocks++;
    this.filled = 0;
  }

  // {heard, levelDb}: levelDb is the mean square of the measured audio in dB full scale.
  judge() {
    const levelDb = this.blocks ? dbfs(this.meanSquare / this.blocks) : -Infinity;
    const [tone, below, above] = this.power;
    const heard = levelDb > MIN_LEVEL_DBFS && tone >= MIN_SHARE * this.meanSquare &&
      tone >= MIN_NEIGHBOUR_RATIO * Math.max(below, above);
    return { heard, levelDb };
  }
}

module.exports = { ToneSource, ToneMeter, paceFrames, audioFrame, FRAME_MS };

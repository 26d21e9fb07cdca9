// The echo mode of the peer: an answered call first hears the greeting, then gets back what it
// sends, through a microphone of its own.
'use strict';

const wrtc = require('@roamhq/wrtc');
const { paceFrames, audioFrame, FRAME_MS } = require('./tone');
const { tapReceivedAudio } = require('./media');

const RATE = 48000;

// First channel of interleaved 16-bit samples.
function firstChannel(samples, channels) {
  if (channels === 1) return Int16Array.from(samples);
  return Int16Array.from({ length: samples.length / channels }, (_, i) => samples[i * channels]);
}

class EchoCall {
  // `greeting`: Int16Array at 48 kHz, possibly empty.
  constructor(greeting) {
    this.greeting = greeting;
    this.source = new wrtc.nonstandard.RTCAudioSource();
    this.track = this.source.createTrack();
    this.echoing = false;
    this.stopGreeting = () => {};
    this.stopListening = () => {};
  }

  // Taps the audio the call receives; it goes back once the greeting is over.
  listen(pc) {
    this.stopListening = tapReceivedAudio(pc, (samples, rate, channels) => {
      if (this.echoing) this.source.onData(audioFrame(firstChannel(samples, channels), rate));
    });
  }

  // The call is confirmed: plays the greeting, then echoes; `onEchoing()` runs when it does.
  start(onEchoing) {
    const length = (RATE * FRAME_MS) / 1000;
    let played = 0;
    // the greeting's next 10 ms, null once it is over
    const next = () => {
      if (played >= this.greeting.length) return null;
      const samples = new Int16Array(length);
      samples.set(this.greeting.subarray(played, played + length));
      played += length;
      return audioFrame(samples, RATE);
    };
    const send = (frame) => {
      if (this.echoing) return;
      if (frame) {
        this.source.onData(frame);
        return;
      }
      this.stopGreeting();
      this.echoing = true;
      onEchoing();
    };
    this.stopGreeting = paceFrames(next, send);
  }

  stop() {
    this.stopGreeting();
    this.stopListening();
    this.echoing = false;
  }
}

module.exports = { EchoCall };

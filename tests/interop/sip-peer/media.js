// libwebrtc side of the peer: the sine microphone every call sends from, the peer connection
// settings of a call, and the tap on the audio a call receives.
'use strict';

const wrtc = require('@roamhq/wrtc');
const { ToneSource } = require('./tone');

const RATE = 48000;

// One sine source for the whole process; each call gets a track of its own, so that holding one
// call (which disables its track) leaves the others audible.
class Microphone {
  constructor(hz) {
    this.source = new wrtc.nonstandard.RTCAudioSource();
    this.tone = new ToneSource(hz, RATE, (frame) => this.source.onData(frame));
    this.tone.start();
  }

  newTrack() {
    return this.source.createTrack();
  }

  stop() {
    this.tone.stop();
  }
}

// JsSIP call/answer options sending `track`. Loopback media through the rig needs no ICE servers;
// 'balanced' bundling keeps calls working when the server's SDP carries no BUNDLE group.
function callOptions(track) {
  return {
    mediaStream: new wrtc.MediaStream([track]),
    mediaConstraints: { audio: true, video: false },
    pcConfig: { iceServers: [], bundlePolicy: 'balanced', rtcpMuxPolicy: 'require' },
    rtcOfferConstraints: { offerToReceiveAudio: true, offerToReceiveVideo: false },
  };
}

// Calls `onSamples(samples, sampleRate, channelCount)` with the decoded audio of the first audio
// track `pc` receives; returns a function that stops listening.
function tapReceivedAudio(pc, onSamples) {
  let sink = null;
  pc.addEventListener('track', (event) => {
    if (sink || event.track.kind !== 'audio') return;
    sink = new wrtc.nonstandard.RTCAudioSink(event.track);
    sink.ondata = (data) => onSamples(data.samples, data.sampleRate, data.channelCount || 1);
  });
  return () => {
    if (sink) sink.stop();
  };
}

module.exports = { Microphone, callOptions, tapReceivedAudio };

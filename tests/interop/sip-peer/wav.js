// Reads the greeting of the echo mode: a 16-bit PCM WAV file as mono samples at the rate calls
// send (channels averaged, other rates linearly interpolated).
'use strict';

const fs = require('fs');

// Int16Array of the file's audio at `rate`; throws an Error saying what is wrong with the file.
function readWav(file, rate) {
  const data = fs.readFileSync(file);
  if (data.length < 12 || data.toString('latin1', 0, 4) !== 'RIFF' ||
      data.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error('not a WAV file');
  }
  let format = null;
  let pcm = null;
  for (let at = 12; at + 8 <= data.length;) {
    const id = data.toString('latin1', at, at + 4);
    const size = data.readUInt32LE(at + 4);
    const body = data.subarray(at + 8, Math.min(data.length, at + 8 + size));
    if (id === 'fmt ' && body.length >= 16) {
      format = { tag: body.readUInt16LE(0), channels: body.readUInt16LE(2),
        rate: body.readUInt32LE(4), bits: body.readUInt16LE(14) };
    } else if (id === 'data') {
      pcm = body;
    }
    at += 8 + size + (size % 2);
  }
  if (!format || format.tag !== 1 || format.bits !== 16 || !format.channels || !format.rate) {
    throw new Error('not 16-bit PCM');
  }
  if (!pcm || pcm.length < 2 * format.channels) throw new Error('no audio');
  const frames = Math.floor(pcm.length / (2 * format.channels));
  const mono = new Float64Array(frames);
  for (let i = 0; i < frames; i++) {
    let sum = 0;
    for (let c = 0; c < format.channels; c++) sum += pcm.readInt16LE(2 * (i * format.channels + c));
    mono[i] = sum / format.channels;
  }
  const out = new Int16Array(Math.floor((frames * rate) / format.rate));
  for (let i = 0; i < out.length; i++) {
    const x = (i * format.rate) / rate;
    const k = Math.floor(x);
    const next = Math.min(k + 1, frames - 1);
    out[i] = Math.round(mono[k] + (mono[next] - mono[k]) * (x - k));
  }
  return out;
}

module.exports = { readWav };

// One call of the peer: prints its events, runs the timed actions asked for (hang-up, hold and
// resume) and judges the tone it receives.
'use strict';

const { ToneMeter } = require('./tone');
const { tapReceivedAudio } = require('./media');

const JUDGE_AFTER_SECONDS = 1.5;
// At the latest this long after the call is confirmed, the tone is judged on whatever audio came
// (none at all: heard false).
const LATEST_VERDICT_SECONDS = 2.5;

class PeerCall {
  // `track` is the microphone track this call sends; `echo`, when given, the EchoCall that makes
  // it; `print` writes one event line; `onEnded(call)` runs once the call is over.
  constructor(session, { index, direction, track, echo, options, print, onEnded }) {
    Object.assign(this, { session, index, direction, track, echo, options, print, onEnded });
    this.confirmed = false;
    this.ended = false;
    this.failure = null;
    this.held = false;
    this.resumed = false;
    this.verdict = null;
    this.problems = [];
    this.timers = [];
    this.stopListening = () => {};
    this.meter = options.expectTone ? new ToneMeter(options.expectTone) : null;

    if (session.connection) this.listen(session.connection);
    session.on('peerconnection', (e) => this.listen(e.peerconnection));
    session.on('progress', (e) => this.printState('progress', e.originator));
    session.on('confirmed', (e) => this.onConfirmed(e.originator));
    session.on('hold', (e) => this.printState('hold', e.originator));
    session.on('unhold', (e) => this.printState('unhold', e.originator));
    session.on('ended', (e) => this.onOver('ended', e));
    session.on('failed', (e) => this.onOver('failed', e));
  }

  // What this call did not do of what was asked; empty when it went as asked.
  shortcomings() {
    const missing = [...this.problems];
    if (!this.confirmed) missing.push('never confirmed');
    if (this.failure) missing.push(`failed: ${this.failure}`);
    if (!this.ended) missing.push('still up');
    if (this.verdict === false) missing.push(`${this.options.expectTone} Hz not heard`);
    return missing.map((what) => `call ${this.index}: ${what}`);
  }

  printState(state, originator, cause = null) {
    this.print({
      event: 'call', state, originator, cause, call: this.index, direction: this.direction,
    });
  }

  listen(pc) {
    if (this.echo) this.echo.listen(pc);
    if (!this.meter) return;
    this.stopListening = tapReceivedAudio(pc, (samples, rate, channels) => {
      if (this.verdict !== null) return;
      this.meter.add(samples, rate, channels);
      if (this.meter.seconds >= JUDGE_AFTER_SECONDS) this.judge();
    });
  }

  judge() {
    const { heard, levelDb } = this.meter.judge();
    this.verdict = heard;
    this.print({ event: 'tone', hz: this.options.expectTone, heard,
      level_db: Number(Math.max(levelDb, -120).toFixed(1)), call: this.index });
  }

  onConfirmed(originator) {
    this.confirmed = true;
    this.printState('confirmed', originator);
    if (this.echo) this.echo.start(() => this.print({ event: 'echo', call: this.index }));
    const { duration, holdAfter } = this.options;
    if (duration) this.later(duration, () => this.session.terminate());
    if (holdAfter) this.later(holdAfter, () => this.holdThenResume(holdAfter));
    if (this.meter) {
      this.later(LATEST_VERDICT_SECONDS, () => {
        if (this.verdict === null) this.judge();
      });
    }
  }

  holdThenResume(seconds) {
    const hold = (done) => this.session.hold({}, done);
    const resume = (done) => this.session.unhold({}, done);
    this.reinvite('hold', hold, () => {
      this.held = true;
      this.later(seconds, () => this.reinvite('resume', resume, () => {
        this.resumed = true;
      }));
    });
  }

  // Starts a JsSIP re-INVITE (`start(done)`, false while another INVITE transaction is under way,
  // such as the far end's own re-INVITE), trying again every 100 ms for up to 2 s; `done` runs
  // once the far end accepted it.
  reinvite(what, start, done, triesLeft = 20) {
    if (start(done)) return;
    if (triesLeft) this.later(0.1, () => this.reinvite(what, start, done, triesLeft - 1));
    else this.problems.push(`${what} refused`);
  }

  later(seconds, action) {
    this.timers.push(setTimeout(action, seconds * 1000));
  }

  onOver(state, { originator, cause }) {
    if (this.ended) return;
    this.ended = true;
    if (state === 'failed') this.failure = cause;
    this.timers.forEach(clearTimeout);
    this.stopListening();
    if (this.echo) this.echo.stop();
    this.track.stop();
    this.printState(state, originator, cause);
    this.onEnded(this);
  }
}

module.exports = { PeerCall };

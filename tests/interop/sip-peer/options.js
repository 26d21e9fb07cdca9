// Command line of the peer: parses and checks the options and reads the password file.
'use strict';

const fs = require('fs');
const { readWav } = require('./wav');

const USAGE = 'usage: peer.js --ws URL --domain DOMAIN --user EXT --password-file FILE ' +
  '(--answer | --call TARGET) [--tone HZ] [--expect-tone HZ] [--duration S] [--hold-after S] ' +
  '[--accept-refer] [--calls N] [--echo [--greeting WAV]] [--serve]';

class UsageError extends Error {}

const positive = (text) => {
  const n = Number(text);
  return Number.isFinite(n) && n > 0 ? n : null;
};
const frequency = (text) => {
  const hz = positive(text);
  return hz !== null && hz < 24000 ? hz : null;
};
const VALUES = {
  ws: (text) => (/^wss?:\/\//.test(text) ? text : null),
  domain: (text) => text || null,
  user: (text) => text || null,
  'password-file': (text) => text || null,
  call: (text) => text || null,
  tone: frequency,
  'expect-tone': frequency,
  duration: positive,
  'hold-after': positive,
  calls: (text) => (Number.isInteger(positive(text)) ? positive(text) : null),
  greeting: (text) => text || null,
};
const FLAGS = new Set(['answer', 'accept-refer', 'echo', 'serve']);
// Options that only make sense beside another one.
const NEEDS = [['calls', 'answer'], ['echo', 'answer'], ['serve', 'answer'], ['greeting', 'echo']];

const camel = (name) => name.replace(/-(\w)/g, (_, c) => c.toUpperCase());

// The options as camelCase members, with `password` read from --password-file and `greeting`
// as 48 kHz samples (none without --greeting).
// Throws UsageError on anything missing, unknown or malformed.
function parseOptions(argv) {
  const options = { ws: 'wss://127.0.0.1:8443', domain: 'pbx.test', tone: 0, calls: 1 };
  const given = new Set();
  for (let i = 0; i < argv.length; i++) {
    const name = argv[i].replace(/^--/, '');
    if (!argv[i].startsWith('--') || given.has(name)) throw new UsageError(`unexpected ${argv[i]}`);
    given.add(name);
    if (FLAGS.has(name)) {
      options[camel(name)] = true;
    } else if (name in VALUES) {
      const value = i + 1 < argv.length ? VALUES[name](argv[++i]) : null;
      if (value === null) throw new UsageError(`--${name} needs a valid value`);
      options[camel(name)] = value;
    } else {
      throw new UsageError(`unknown option ${argv[i]}`);
    }
  }
  for (const name of ['user', 'password-file']) {
    if (!given.has(name)) throw new UsageError(`--${name} is required`);
  }
  if (given.has('answer') === given.has('call')) {
    throw new UsageError('give either --answer or --call');
  }
  for (const [option, needed] of NEEDS) {
    if (given.has(option) && !given.has(needed)) {
      throw new UsageError(`--${option} goes with --${needed}`);
    }
  }
  if (given.has('serve') && given.has('calls')) throw new UsageError('--serve answers every call');
  if (given.has('echo') && given.has('tone')) throw new UsageError('--echo sends what it hears');
  options.password = readPassword(options.passwordFile);
  options.greeting = given.has('greeting') ? readGreeting(options.greeting) : new Int16Array(0);
  return options;
}

function readPassword(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    throw new UsageError(`cannot read the password file ${file}: ${error.code}`);
  }
  const password = text.replace(/\r?\n$/, '');
  if (!password) throw new UsageError(`the password file ${file} is empty`);
  return password;
}

// 48 kHz samples of the greeting file.
function readGreeting(file) {
  try {
    return readWav(file, 48000);
  } catch (error) {
    throw new UsageError(`cannot use the greeting ${file}: ${error.code || error.message}`);
  }
}

module.exports = { parseOptions, UsageError, USAGE };

// Command line of the peer: parses and checks the options and reads the password file.
'use strict';

const fs = require('fs');

const USAGE = 'usage: peer.js --ws URL --domain DOMAIN --user EXT --password-file FILE ' +
  '(--answer | --call TARGET) [--tone HZ] [--expect-tone HZ] [--duration S] [--hold-after S] ' +
  '[--accept-refer] [--calls N]';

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
};
const FLAGS = new Set(['answer', 'accept-refer']);

const camel = (name) => name.replace(/-(\w)/g, (_, c) => c.toUpperCase());

// The options as camelCase members, with `password` read from --password-file.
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
  if (given.has('calls') && !given.has('answer')) {
    throw new UsageError('--calls goes with --answer');
  }
  options.password = readPassword(options.passwordFile);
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

module.exports = { parseOptions, UsageError, USAGE };

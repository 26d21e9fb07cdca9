// Gives JsSIP the browser objects it looks for: WebRTC classes from libwebrtc and a WebSocket
// that accepts the test server's self-signed certificate. Require before using JsSIP.
'use strict';

const wrtc = require('@roamhq/wrtc');
const WebSocket = require('ws');

// JsSIP opens `new WebSocket(url, 'sip')`.
class TestServerWebSocket extends WebSocket {
  constructor(url, protocols) {
    super(url, protocols, { rejectUnauthorized: false });
  }
}

global.window = global;
global.WebSocket = TestServerWebSocket;
global.RTCPeerConnection = wrtc.RTCPeerConnection;
global.RTCSessionDescription = wrtc.RTCSessionDescription;

#!/usr/bin/env python3
"""Central server simulator: the gateway HTTP API of the central server on loopback over HTTPS.

It hands out pairing codes, binds or revokes devices, answers heartbeats with desired settings
and provisioning, serves self-provision / self-update / self-delete / my-config / domain-allowed,
plays scripted failures and records every request.

Start:  python3 tools/central-sim/central_sim.py [--host 127.0.0.1] [--port 8090] [--cert-dir DIR]
        [--name DNS-NAME]...

On start it writes one JSON line to stdout: {"event": "ready", "host", "port", "base_url",
"ca_file"}. The client must trust ca_file (a test certificate authority made at start with
openssl; its private key never leaves the certificate folder). It then reads one JSON command a
line on stdin and answers each with one JSON line on stdout; see README.md for the commands.
Standard library only.
"""

import argparse
import json
import os
import random
import secrets
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def make_certificates(cert_dir, host, names=()):
    """Creates a test CA and a server certificate for `host` (IP or name) and the extra DNS
    `names` in cert_dir."""
    os.makedirs(cert_dir, mode=0o700, exist_ok=True)
    ca_key = os.path.join(cert_dir, "ca.key")
    ca_pem = os.path.join(cert_dir, "ca.pem")
    key = os.path.join(cert_dir, "server.key")
    csr = os.path.join(cert_dir, "server.csr")
    pem = os.path.join(cert_dir, "server.pem")
    ext = os.path.join(cert_dir, "server.ext")
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]

    def run(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    if not os.path.exists(ca_pem):
        run("req", "-x509", *ec, "-keyout", ca_key, "-out", ca_pem, "-days", "7",
            "-subj", "/CN=Central Sim Test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    try:
        socket.inet_aton(host)
        san = "IP:" + host + ",DNS:localhost"
    except OSError:
        san = "DNS:" + host
    san += "".join(",DNS:" + name for name in names)
    with open(ext, "w", encoding="utf-8") as f:
        f.write("subjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    run("req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=" + host)
    run("x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
        "-out", pem, "-days", "7", "-extfile", ext)
    return ca_pem, pem, key


def random_loopback():
    return "127.%d.%d.%d" % (random.randint(1, 254), random.randint(0, 255),
                             random.randint(2, 254))


def free_loopback(port):
    """A loopback address on which nothing listens on `port` (a connection there is refused)."""
    for _ in range(50):
        host = random_loopback()
        probe = socket.socket()
        try:
            probe.bind((host, port))
            return host
        except OSError:
            continue
        finally:
            probe.close()
    raise RuntimeError("no free loopback address")


class State:
    """Everything the simulated central server knows; guarded by one lock."""

    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.scripts = {}  # path -> list of scripted replies
        self.devices = {}  # device_id -> {"state", "code", "token", "desired"}
        self.accounts = {}  # wss_user -> {"wss_pass", "sip_host", "sip_user", "sip_pass", ...}
        self.allowed_domains = set()
        self.signup_codes = set()
        self.denied_pbx = set()
        self.release = threading.Event()
        self.silent = []
        self.open_connections = 0
        self.most_connections = 0

    def device_by(self, cmd):
        if "device_id" in cmd:
            return cmd["device_id"], self.devices.setdefault(
                cmd["device_id"], {"state": "pending", "code": "", "token": "", "desired": {}})
        for device_id, device in self.devices.items():
            if cmd.get("code") and device["code"] == cmd["code"]:
                return device_id, device
        raise KeyError("no device with that id or code")


STATE = State()
STARTED = time.monotonic()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "CentralSim/1"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        with STATE.lock:
            STATE.open_connections += 1
            STATE.most_connections = max(STATE.most_connections, STATE.open_connections)

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass
        with STATE.lock:
            STATE.open_connections -= 1

    def do_GET(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def handle_any(self):
        raw = self.read_body()
        parsed = urllib.parse.urlsplit(self.path)
        record = {
            "at_ms": int((time.monotonic() - STARTED) * 1000),
            "method": self.command,
            "path": parsed.path,
            "target": self.path,
            "query": dict(urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)),
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": raw.decode("utf-8", "replace"),
        }
        with STATE.lock:
            STATE.requests.append(record)
            queue = STATE.scripts.get(parsed.path)
            script = queue.pop(0) if queue else None
        try:
            body = json.loads(raw.decode("utf-8")) if raw else {}
        except ValueError:
            body = None
        if script is not None:
            if script.get("act"):
                self.answer(parsed.path, record, body)
            if "stream" in script:
                self.stream(script, record)
            else:
                self.play(script)
            return
        status, reply = self.answer(parsed.path, record, body)
        self.send(status, json.dumps(reply).encode("utf-8"))

    def send(self, status, data, content_length=None):
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data) if content_length is None else content_length))
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    def play(self, script):
        if script.get("hang"):
            STATE.release.wait()
        if script.get("close"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if "json" in script:
            data = json.dumps(script["json"]).encode("utf-8")
        elif "body_hex" in script:
            data = bytes.fromhex(script["body_hex"])
        else:
            data = script.get("body", "").encode("utf-8")
        status = int(script.get("status", 200))
        if script.get("truncate"):
            self.close_connection = True
            self.send(status, data, content_length=len(data) + 100)
            return
        self.send(status, data)

    def stream(self, script, record):
        """Plays one of the hostile replies: far too much, never ending, or far too slow. Stops
        when the client goes away and notes in the request's record how many bytes went out
        and how long the client held the connection."""
        kind = script["stream"]
        size = int(script.get("bytes", 1 << 30))
        started = time.monotonic()
        sent = 0

        def write(data):
            nonlocal sent
            self.wfile.write(data)
            sent += len(data)

        def repeat(block, total):
            while sent < total:
                write(block[:total - sent])

        head = b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        block = b"0," * (32 << 10)
        self.close_connection = True
        try:
            if kind == "body":  # a reply announced and sent at full size
                write(head + b"Content-Length: %d\r\n\r\n[" % size)
                repeat(block, size)
            elif kind == "announced":  # a length announced, then nothing
                write(head + b"Content-Length: %d\r\n\r\n" % size)
                STATE.release.wait()
            elif kind == "chunked":  # chunks until `bytes`, endless by default
                write(head + b"Transfer-Encoding: chunked\r\n\r\n")
                chunk = b"%x\r\n%s\r\n" % (len(block), block)
                repeat(chunk, size)
            elif kind == "until_close":  # a body without length, ended by closing
                write(head + b"\r\n")
                repeat(block, size)
            elif kind == "header_line":  # one header line of `bytes`
                write(head + b"X-Filler: ")
                repeat(b"a" * (64 << 10), size)
                write(b"\r\nContent-Length: 2\r\n\r\n{}")
            elif kind == "headers":  # `bytes` worth of short header lines
                write(head)
                repeat(b"X-A: b\r\n" * 8192, size)
                write(b"Content-Length: 2\r\n\r\n{}")
            elif kind == "continue":  # interim replies, endless by default
                repeat(b"HTTP/1.1 100 Continue\r\n\r\n" * 2048, size)
                write(head + b"Content-Length: 2\r\n\r\n{}")
            elif kind == "chunk_size_line":  # a chunk size that never ends
                write(head + b"Transfer-Encoding: chunked\r\n\r\n")
                repeat(b"0" * (64 << 10), size)
            elif kind == "gzip":  # a small compressed body that expands to `bytes`
                compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
                write(head + b"Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n")
                zeros = b" " * (1 << 20)
                expanded = 0
                while expanded < size:
                    piece = compressor.compress(zeros)
                    expanded += len(zeros)
                    if piece:
                        write(b"%x\r\n%s\r\n" % (len(piece), piece))
                tail = compressor.flush()
                write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(tail), tail))
            elif kind == "deep":  # a JSON value nested `depth` levels in `open`
                depth = int(script.get("depth", 300000))
                opening = script.get("open", '{"a":').encode()
                closing = b"}" if opening.startswith(b"{") else b"]"
                prefix = script.get("prefix", "").encode()
                suffix = b"}" if prefix else b""
                length = len(prefix) + depth * (len(opening) + len(closing)) + 1 + len(suffix)
                write(head + b"Content-Length: %d\r\n\r\n" % length + prefix)
                for part in (opening, b"1", closing):
                    count = depth if part != b"1" else 1
                    repeat(part * 65536, sent + len(part) * count)
                write(suffix)
            elif kind == "raw":  # bytes that are no HTTP reply at all, then close
                write(script.get("data", "").encode())
            elif kind == "drip":  # a good reply, one byte every `interval` seconds
                data = json.dumps(script.get("json", {"status": "pending"})).encode()
                reply = head + b"Content-Length: %d\r\n\r\n%s" % (len(data), data)
                for byte in reply:
                    write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(float(script.get("interval", 1)))
            else:
                raise KeyError("unknown stream " + kind)
            self.wfile.flush()
            # The whole reply is out: wait for the client to hang up.
            self.connection.settimeout(float(script.get("linger", 120)))
            while self.connection.recv(4096):
                pass
        except (OSError, ssl.SSLError):
            pass
        with STATE.lock:
            record["streamed"] = sent
            record["held_ms"] = int((time.monotonic() - started) * 1000)

    def answer(self, path, record, body):
        if not isinstance(body, dict):
            return 400, {"error": "invalid json"}
        with STATE.lock:
            if path == "/pair/start":
                return 200, self.pair_start(body)
            if path == "/pair/poll":
                return 200, self.pair_poll(body)
            if path == "/presence":
                return 200, self.presence(body)
            if path == "/self-provision":
                return self.self_provision(body)
            if path in ("/self-update", "/self-delete", "/my-config"):
                return self.self_service(path, body)
            if path == "/domain-allowed":
                return 200, {"allowed": record["query"].get("host") in STATE.allowed_domains}
        return 404, {"error": "not found"}

    def pair_start(self, body):
        device_id = str(body.get("device_id", ""))
        device = STATE.devices.setdefault(
            device_id, {"state": "pending", "code": "", "token": "", "desired": {}})
        if device["state"] == "bound":
            return {"status": "bound"}
        device["state"] = "pending"
        device["code"] = "%06d" % secrets.randbelow(1000000)
        return {"status": "pending", "code": device["code"], "expires_in": 600}

    def pair_poll(self, body):
        device = STATE.devices.get(str(body.get("device_id", "")))
        if device is None:
            return {"status": "unknown"}
        if device["state"] == "bound":
            return {"status": "bound", "token": device["token"], **device["desired"]}
        return {"status": device["state"]}

    def presence(self, body):
        token = self.headers.get("X-Device-Token")
        if not token:
            return {"auth": "none"}
        for device in STATE.devices.values():
            if device["token"] == token and device["state"] == "bound":
                return {"auth": "ok", **device["desired"]}
        return {"auth": "revoked"}

    def self_provision(self, body):
        if self.headers.get("X-Signup-Token") not in STATE.signup_codes:
            return 401, {"error": "signup code"}
        if body.get("sip_host") in STATE.denied_pbx:
            return 403, {"error": "pbx"}
        user = str(body.get("sip_user", ""))
        password = secrets.token_hex(8)
        STATE.accounts[user] = {"wss_pass": password, "sip_host": body.get("sip_host"),
                                "sip_user": user, "sip_pass": body.get("sip_pass"),
                                "sip_port": body.get("sip_port"),
                                "display_name": body.get("display_name")}
        host = self.server.server_address[0]
        text = json.dumps({"sipusername": user, "sippassword": password, "subdomain": host,
                           "displayname": body.get("display_name", "")})
        return 201, {"provisioning_text": text}

    def self_service(self, path, body):
        account = STATE.accounts.get(body.get("wss_user"))
        if account is None or account["wss_pass"] != body.get("wss_pass"):
            return 401, {"error": "credentials"}
        if path == "/self-delete":
            del STATE.accounts[body["wss_user"]]
            return 200, {"ok": True}
        if path == "/self-update":
            for key in ("sip_host", "sip_user", "sip_pass", "sip_port", "display_name"):
                account[key] = body.get(key)
            return 200, {"ok": True}
        return 200, {k: account[k] for k in ("sip_host", "sip_user", "sip_port", "display_name")}


def command(cmd, server, port):
    """Runs one control command and returns its answer."""
    name = cmd.get("cmd")
    with STATE.lock:
        if name == "requests":
            return {"requests": list(STATE.requests)}
        if name == "clear":
            STATE.requests.clear()
            STATE.most_connections = STATE.open_connections
            return {"ok": True}
        if name == "connections":
            return {"open": STATE.open_connections, "most": STATE.most_connections}
        if name == "reset":
            STATE.release.set()
            STATE.release = threading.Event()
            for collection in (STATE.requests, STATE.scripts, STATE.devices, STATE.accounts,
                               STATE.allowed_domains, STATE.signup_codes, STATE.denied_pbx):
                collection.clear()
            return {"ok": True}
        if name == "script":
            times = int(cmd.get("times", 1))
            STATE.scripts.setdefault(cmd["path"], []).extend([cmd] * times)
            return {"ok": True}
        if name == "release":
            STATE.release.set()
            return {"ok": True}
        if name == "bind":
            device_id, device = STATE.device_by(cmd)
            device["state"] = "bound"
            device["token"] = cmd.get("token") or secrets.token_hex(16)
            device["desired"] = cmd.get("desired", {})
            return {"ok": True, "device_id": device_id, "token": device["token"]}
        if name == "desired":
            _, device = STATE.device_by(cmd)
            device["desired"] = cmd.get("desired", {})
            return {"ok": True}
        if name == "revoke":
            _, device = STATE.device_by(cmd)
            device["state"] = "revoked"
            return {"ok": True}
        if name == "device":
            return {"device": STATE.devices.get(cmd["device_id"])}
        if name == "allow_domain":
            STATE.allowed_domains.add(cmd["host"])
            return {"ok": True}
        if name == "signup_code":
            STATE.signup_codes.add(cmd["code"])
            return {"ok": True}
        if name == "deny_pbx":
            STATE.denied_pbx.add(cmd["sip_host"])
            return {"ok": True}
        if name == "account":
            STATE.accounts[cmd["wss_user"]] = {k: v for k, v in cmd.items() if k != "cmd"}
            return {"ok": True}
    if name == "silent_listener":
        silent = socket.socket()
        for _ in range(50):
            host = random_loopback()
            try:
                silent.bind((host, port))
                break
            except OSError:
                continue
        silent.listen(1)
        STATE.silent.append(silent)
        return {"host": host}
    if name == "closed_host":
        return {"host": free_loopback(port)}
    if name == "quit":
        STATE.release.set()
        server.shutdown()
        return {"ok": True}
    raise KeyError("unknown command " + str(name))


class TlsServer(ThreadingHTTPServer):
    """Takes each connection through TLS on its own thread, so a client that never completes
    the handshake holds up nobody else."""

    daemon_threads = True
    context = None

    def finish_request(self, request, client_address):
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            request.close()
            return
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def bind_server(host, port):
    for _ in range(50 if host == "auto" else 1):
        address = random_loopback() if host == "auto" else host
        try:
            return TlsServer((address, port), Handler)
        except OSError:
            if host != "auto":
                raise
    raise RuntimeError("no free loopback address")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1",
                        help='address to listen on; "auto" picks a free 127.x.y.z')
    parser.add_argument("--port", type=int, default=8090)
    parser.add_argument("--cert-dir", help="folder for the test CA and server certificate")
    parser.add_argument("--allow-domain", action="append", default=[])
    parser.add_argument("--signup-code", action="append", default=[])
    parser.add_argument("--name", action="append", default=[],
                        help="another DNS name the certificate is valid for (repeatable)")
    args = parser.parse_args()

    STATE.allowed_domains.update(args.allow_domain)
    STATE.signup_codes.update(args.signup_code)
    server = bind_server(args.host, args.port)
    host = server.server_address[0]
    cert_dir = args.cert_dir or tempfile.mkdtemp(prefix="central-sim-")
    ca_file, cert, key = make_certificates(cert_dir, host, args.name)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.context = context
    threading.Thread(target=server.serve_forever, daemon=True).start()

    def say(obj):
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()

    say({"event": "ready", "host": host, "port": args.port,
         "base_url": "https://%s:%d" % (host, args.port), "ca_file": ca_file})
    for line in sys.stdin:
        if not line.strip():
            continue
        cmd = {}
        try:
            cmd = json.loads(line)
            answer = command(cmd, server, args.port)
        except (ValueError, KeyError, TypeError, AttributeError) as error:
            answer = {"error": str(error)}
        say(answer)
        if isinstance(cmd, dict) and cmd.get("cmd") == "quit":
            break
    STATE.release.set()
    server.shutdown()


if __name__ == "__main__":
    main()

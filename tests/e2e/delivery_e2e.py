#!/usr/bin/env python3
"""The desktop program with its delivery client, under a virtual X display.

Starts `orva-kortd` on a fresh home (the loopback link), then `orva`, logs in and checks that the
status bar reports the connection. Then the delivery client is restarted with its link to a
message broker that is not running, a message of the program is put into its outbox, and
leaving the program must first ask whether to wait for the outbox; answering No leads to the
usual exit question.

Exit codes: 0 passed, 1 failed (screenshots and output in the output folder), 77 skipped because
Xvfb or xdotool is missing.
"""

import argparse
import hashlib
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e as desktop  # noqa: E402

StepFailed = desktop.StepFailed


# --- the delivery client's protocol, as much as a put needs ------------------------------------

REQUEST, REPLY = 1, 2
HELLO, REGISTER, PUT = 1, 2, 3


def encode(op, seq, fields):
    payload = struct.pack(">BHIH", REQUEST, op, seq, len(fields))
    for key, value in fields:
        payload += struct.pack(">H", len(key)) + key + struct.pack(">I", len(value)) + value
    return struct.pack(">I", len(payload)) + payload


def read_frame(connection):
    def exactly(count):
        data = b""
        while len(data) < count:
            chunk = connection.recv(count - len(data))
            if not chunk:
                raise StepFailed("orva-kortd closed the connection")
            data += chunk
        return data
    (length,) = struct.unpack(">I", exactly(4))
    payload = exactly(length)
    kind, op, seq, count = struct.unpack(">BHIH", payload[:9])
    fields, at = {}, 9
    for _ in range(count):
        (key_length,) = struct.unpack(">H", payload[at:at + 2])
        key = payload[at + 2:at + 2 + key_length]
        at += 2 + key_length
        (value_length,) = struct.unpack(">I", payload[at:at + 4])
        fields.setdefault(key, payload[at + 4:at + 4 + value_length])
        at += 4 + value_length
    return kind, op, seq, fields


class KortConnection:
    def __init__(self, path):
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.settimeout(30)
        self.connection.connect(path)
        self.seq = 0
        read_frame(self.connection)  # the greeting
        self.call(HELLO, [(b"version", b"1"), (b"client", b"e2e")])

    def call(self, op, fields):
        self.seq += 1
        self.connection.sendall(encode(op, self.seq, fields))
        while True:
            kind, _, seq, reply = read_frame(self.connection)
            if kind == REPLY and seq == self.seq:
                if b"error" in reply:
                    raise StepFailed("orva-kortd: %s" % reply[b"error"].decode())
                return reply


def socket_path(env, home):
    digest = hashlib.sha256(os.path.realpath(home).encode()).hexdigest()[:20]
    return os.path.join(env["XDG_RUNTIME_DIR"], "orva-kortd", digest + ".sock")


def closed_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


# --- the steps ---------------------------------------------------------------------------------

class Delivery:
    def __init__(self, session, kortd):
        self.s = session
        self.kortd = kortd
        self.daemon = None

    def start(self, *arguments):
        self.stop()
        log = open(os.path.join(self.s.out, "kortd-output.txt"), "ab")
        self.daemon = subprocess.Popen([self.kortd, "--home", self.s.home, *arguments], env=self.s.env,
                                       stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            status = subprocess.run([self.kortd, "--home", self.s.home, "status"], env=self.s.env,
                                    capture_output=True, text=True, timeout=60)
            if status.returncode == 0:
                return status.stdout
            if self.daemon.poll() is not None:
                raise StepFailed("orva-kortd ended with exit code %d" % self.daemon.returncode)
            time.sleep(0.2)
        raise StepFailed("orva-kortd does not answer")

    def stop(self):
        if self.daemon is not None and self.daemon.poll() is None:
            self.daemon.terminate()
            self.daemon.wait(timeout=30)
        self.daemon = None


def wait_log(s, text, timeout=60):
    path = os.path.join(s.home, "Log", "orva.log")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        s.check_running()
        if os.path.exists(path) and text in open(path, encoding="utf-8", errors="replace").read():
            return
        time.sleep(0.3)
    raise StepFailed("the log never said \"%s\"" % text)


def run(s, delivery):
    s.step = "home"
    made = s.cli("info")
    if made.returncode != 0:
        raise StepFailed("orva-cli info: %s" % made.stderr)
    s.step = "delivery client"
    status = delivery.start("--uplink", "loopback")
    own = next(line.split(": ", 1)[1] for line in status.splitlines() if line.startswith("Own name: "))

    s.step = "display"
    s.start_display()
    s.env["XDG_RUNTIME_DIR"] = s.runtime
    s.step = "start"
    s.start_orva()
    main = desktop.log_in(s)

    s.step = "connected"
    wait_log(s, "[TfmMain.Connection] Установлено соединение с сервером ВКРТ")
    s.screenshot("connected")

    s.step = "broker down"
    delivery.start("--uplink", "amqp://127.0.0.1:%d" % closed_port())
    put = KortConnection(socket_path(s.env, s.home))
    put.call(REGISTER, [(b"application", b"is-orva-client"), (b"instance", b"s-tax-payer")])
    fields = [(b"msgid", b""), (b"datetime", b""), (b"type", b"rn-doc"), (b"version", b"1"),
              (b"docid", str(uuid.uuid4()).upper().encode()),
              (b"from.client", own.encode()), (b"from.application", b"is-orva-client"),
              (b"from.session", b"s-tax-payer"),
              (b"to.client", b"C=KZ;O=FISKO3;CN=REPORT"), (b"to.application", b"is-orva-server"),
              (b"to.session", b"s-isorvaserver-doc"),
              (b"encrypt", b"0"), (b"sign", b"0"), (b"log", b"0"), (b"priority", b"5"),
              (b"compress", b"0"), (b"notify", b"3"), (b"body", b"<document/>"),
              (b"key", str(uuid.uuid4()).encode())]
    put.call(PUT, fields)
    outbox = subprocess.run([delivery.kortd, "--home", s.home, "status"], env=s.env,
                            capture_output=True, text=True, timeout=60).stdout
    if "Outbox: 1" not in outbox:
        raise StepFailed("the message is not waiting in the outbox:\n" + outbox)

    s.step = "outbox question"
    desktop.open_file_menu(s, main)
    before = s.visible_windows()
    s.key("Up", "Return")  # "Выход"
    box = s.wait_new_window(before)
    s.screenshot("outbox-question")
    s.focus(box)
    before = s.visible_windows()
    s.key("Escape")  # No: do not wait for the outbox
    s.step = "exit question"
    desktop.answer_question(s, before, "Return", "exit-question")
    s.step = "exit"
    code = s.orva.wait(timeout=60)
    if code != 0:
        raise StepFailed("orva ended with exit code %d" % code)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orva", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--kortd", required=True)
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--login", default="buh")
    parser.add_argument("--password", default="buh123")
    args = parser.parse_args()
    for name in ("orva", "cli", "kortd"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: %s not installed (scripts/install-deps.sh installs it)"
              % " and ".join(missing))
        return desktop.SKIP

    session = desktop.Session(args)
    session.runtime = tempfile.mkdtemp(prefix="orva-e2e-run-")
    os.chmod(session.runtime, 0o700)
    session.env = dict(os.environ, XDG_RUNTIME_DIR=session.runtime)
    delivery = Delivery(session, args.kortd)
    try:
        run(session, delivery)
        print("passed: connected, then the outbox question and the exit question")
        return 0
    except (StepFailed, subprocess.TimeoutExpired, OSError) as failure:
        session.screenshot("failed-" + session.step.replace(" ", "-"))
        print("FAILED at step \"%s\": %s" % (session.step, failure))
        print("screenshots and the program's output are in %s" % session.out)
        return 1
    finally:
        delivery.stop()
        session.stop()
        shutil.rmtree(session.runtime, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

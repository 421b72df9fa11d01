#!/usr/bin/env python3
"""Sending a return from the desktop, through a real broker node to the authority's simulator.

Makes a fresh home, starts the authority's side on it with scripts/delivery.sh (a throwaway
broker node, orva-authority and orva-kortd under the demo accountant's registration number),
makes a VAT return with the accountant's data, starts `orva` with it under a virtual X display,
logs in, chooses "Отправить" in the document window's "Файл" menu, answers the question (and
the key file's, when asked), and waits for the box "Документ передан для отправки." Then the program
receives the delivery notes and the authority's confirmation itself, `orva-cli outdocs` shows
the return confirmed (state 2), the confirmation window opens after that receive, and
`orva-cli confirm` writes the confirmation as a PDF. "Исходящие" (Ctrl+I) then shows the
outgoing documents window, and `orva-cli outdocs status` sends a state request whose answer the
program receives and files.

Exit codes: 0 passed, 1 failed (screenshots, the program's and the daemons' output in the
output folder), 77 skipped because Xvfb or xdotool is missing.
"""

import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e as desktop  # noqa: E402

StepFailed = desktop.StepFailed
CONFIRMED = 2


class AuthoritySide:
    """scripts/delivery.sh start and stop on the session's home, its state in the work folder."""

    def __init__(self, session, script, build_dir):
        self.s = session
        self.script = script
        self.state = os.path.join(session.work, "delivery")
        self.build_dir = build_dir
        self.started = False

    def run(self, command):
        return subprocess.run([self.script, command, "--home", self.s.home, "--state", self.state],
                              env=dict(self.s.env, ORVA_BUILD_DIR=self.build_dir), capture_output=True, text=True, timeout=300)

    def start(self):
        result = self.run("start")
        if result.returncode != 0:
            raise StepFailed("delivery.sh start: %s%s" % (result.stdout, result.stderr))
        self.started = True

    def stop(self):
        if not self.started:
            return
        self.run("stop")
        for name in ("authority.log", "kortd.log"):
            path = os.path.join(self.state, name)
            if os.path.exists(path):
                shutil.copyfile(path, os.path.join(self.s.out, name))
        self.started = False


def entry_state(s):
    """The state of the home's one entry of outgoing documents; None while there is none."""
    listed = s.cli("outdocs", "--json")
    if listed.returncode != 0:
        raise StepFailed("orva-cli outdocs: %s" % listed.stderr.strip())
    entries = json.loads(listed.stdout or "[]")
    if len(entries) > 1:
        raise StepFailed("%d entries for one return: %s" % (len(entries), listed.stdout))
    return entries[0]["state"] if entries else None


def run(s, authority):
    s.step = "home"
    made = s.cli("info")
    if made.returncode != 0:
        raise StepFailed("orva-cli info: %s" % made.stderr)
    # The daemons and the program find each other through the same runtime folder.
    s.step = "display"
    s.start_display()
    s.step = "authority's side"
    authority.start()

    s.step = "return"
    key = os.path.join(s.home, "Client2.bin")
    # The accountant's data fill the return, so it passes the check before sending.
    made = subprocess.run([s.args.cli, "--home", s.home, "new", "d300.00", "20", "--user", s.args.login,
                           "-o", s.saved, "page_300_00_01.kv=2", "page_300_02_01.vat@1:1=12000",
                           "page_300_01_01.vat@1:1=5000"],
                          env=dict(s.env, ORVA_PASSWORD=s.args.password),
                          capture_output=True, text=True, timeout=120)
    if made.returncode != 0:
        raise StepFailed("orva-cli new: %s" % made.stderr.strip())

    s.step = "start with the return"
    s.start_orva(s.saved)
    main = desktop.log_in(s)
    desktop.wait_document_window(s, main, "starting with the return")
    s.screenshot("return-opened")

    s.step = "send"
    before = s.visible_windows()
    s.click(main, *desktop.DOCUMENT_FILE_MENU)
    s.key("Up", "Up", "Up", "Return")  # "Отправить", before the two commands of authorised agencies
    s.step = "send question"
    box = s.wait_new_window(before)
    s.screenshot("send-question")
    s.focus(box)
    s.key("Return")  # "Да"
    s.wait_gone(box)
    before.add(box)
    s.step = "handed over"
    box = s.wait_new_window(before, timeout=60)
    if "ключа" in s.xdotool("getwindowname", box):
        # Asked once, when the user's key file is not known yet.
        s.step = "key file"
        s.focus(box)
        s.screenshot("key-file-question")
        s.key("ctrl+a")
        s.type(key)
        s.key("Return")
        s.wait_gone(box)
        before.add(box)
        s.step = "handed over"
        box = s.wait_new_window(before, timeout=60)
    s.screenshot("handed-over")
    s.focus(box)
    s.key("Return")
    s.wait_gone(box)

    s.step = "confirmed"
    deadline = time.monotonic() + 90
    state = entry_state(s)
    while state != CONFIRMED:
        if time.monotonic() > deadline:
            raise StepFailed("the sent return is in state %s, not confirmed (2)" % state)
        s.check_running()
        time.sleep(1)
        state = entry_state(s)
    s.screenshot("confirmed")

    # The confirmation opens after the receive that brought it, assembled from the stored
    # answers; then the same confirmation as a PDF.
    s.step = "confirmation window"
    window = s.wait_window("ПОДТВЕРЖДЕНИЕ", timeout=60)
    s.screenshot("confirmation-window")
    s.focus(window)
    s.key("Return")  # "OK"
    s.wait_gone(window)
    s.step = "confirmation PDF"
    listed = json.loads(s.cli("outdocs", "--json").stdout or "[]")
    pdf = os.path.join(s.out, "confirmation.pdf")
    made = s.cli("confirm", listed[0]["id"], "-o", pdf)
    if made.returncode != 0:
        raise StepFailed("orva-cli confirm: %s" % made.stderr.strip())
    if shutil.which("pdftotext"):
        words = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True, timeout=60).stdout
        if "ПОДТВЕРЖДЕНИЕ" not in words:
            raise StepFailed("the confirmation PDF does not read as one: %s" % words[:200])

    # "Исходящие" (Ctrl+I) shows the sent return; a state request goes out and is answered.
    s.step = "outgoing documents"
    s.focus(main)
    s.key("ctrl+i")
    window = s.wait_window("Исходящие документы", timeout=30)
    s.screenshot("outgoing-documents")
    s.step = "state request"
    asked = s.cli("outdocs", "status", listed[0]["id"], "--user", s.args.login)
    if asked.returncode != 0:
        raise StepFailed("orva-cli outdocs status: %s" % asked.stderr.strip())
    # The authority's answer lists the document with its reference, which the program receives
    # and writes to the registry while the window shows it.
    reference = hashlib.sha1(listed[0]["id"].encode()).hexdigest()[:12].upper()
    registry = os.path.join(s.home, "Repository", "OutDocs.xml")
    deadline = time.monotonic() + 90
    while ('serverreferens="%s"' % reference) not in open(registry, encoding="utf-8").read():
        if time.monotonic() > deadline:
            raise StepFailed("the answer to the state request did not reach the registry")
        s.check_running()
        time.sleep(1)
    s.screenshot("state-answered")
    s.focus(window)
    s.key("Escape")
    s.wait_gone(window)
    desktop.leave_program(s, main)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orva", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--delivery-script", required=True)
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--login", default="buh")
    parser.add_argument("--password", default="buh123")
    args = parser.parse_args()
    for name in ("orva", "cli", "delivery_script", "build_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: %s not installed (scripts/install-deps.sh installs it)"
              % " and ".join(missing))
        return desktop.SKIP

    session = desktop.Session(args)
    authority = AuthoritySide(session, args.delivery_script, args.build_dir)
    try:
        run(session, authority)
        print("passed: sent from the document window, handed over, delivered")
        return 0
    except (StepFailed, subprocess.TimeoutExpired, OSError, ValueError, KeyError) as failure:
        session.screenshot("failed-" + session.step.replace(" ", "-"))
        print("FAILED at step \"%s\": %s" % (session.step, failure))
        print("screenshots and the program's output are in %s" % session.out)
        return 1
    finally:
        authority.stop()
        session.stop()


if __name__ == "__main__":
    sys.exit(main())

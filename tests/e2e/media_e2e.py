#!/usr/bin/env python3
"""A signed document to a folder and back, in the real desktop program under a virtual X display.

`orva-kortd` signs for the demo user. A demo VAT return opens in the program; the document
window's "Сохранить на магнитный носитель" writes its signed form to a folder, which
`orva-cli media save` then cuts into part files. After a restart of the program, the main window's
"Открыть подписанный документ" on the second part puts the set together, verifies it and opens
the document.

Exit codes: 0 passed, 1 failed (screenshots and output in the output folder), 77 skipped because
Xvfb or xdotool is missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e as desktop  # noqa: E402
import delivery_e2e  # noqa: E402  the delivery client started and stopped

StepFailed = desktop.StepFailed


def run(s, delivery):
    s.step = "home"
    made = s.cli("info")
    if made.returncode != 0:
        raise StepFailed("orva-cli info: %s" % made.stderr)
    # The demo home's delivery client signs with the demo user's number, which the return
    # made for that user carries: the check before sending passes.
    s.step = "demo return"
    document = os.path.join(s.work, "return.ovz")
    new = subprocess.run([s.args.cli, "--home", s.home, "new", "d300.00", "20", "--user", s.args.login, "-o", document,
                          "page_300_00_01.kv=2", "page_300_02_01.vat@1:1=12000", "page_300_01_01.vat@1:1=5000"],
                         env=dict(s.env, ORVA_PASSWORD=s.args.password), capture_output=True, text=True, timeout=120)
    if new.returncode != 0:
        raise StepFailed("orva-cli new: %s" % new.stderr)
    s.step = "delivery client"
    delivery.start("--uplink", "loopback")

    s.step = "display"
    s.start_display()
    s.env["XDG_RUNTIME_DIR"] = s.runtime
    s.step = "start"
    s.start_orva(document)
    main = desktop.log_in(s)
    desktop.wait_document_window(s, main, "starting with the return")

    s.step = "save to media"
    media = os.path.join(s.work, "media")
    os.makedirs(media)
    signed = os.path.join(media, "decl.ovz")
    s.focus(main)
    s.click(main, *desktop.DOCUMENT_FILE_MENU)
    time.sleep(0.5)
    before = s.visible_windows()
    # From the bottom of the document window's "Файл": send to an agency, save for an agency,
    # send, then "Сохранить на магнитный носитель".
    s.key("Up", "Up", "Up", "Up")
    s.screenshot("media-menu")
    s.key("Return")
    dialog = s.wait_new_window(before, timeout=60)
    s.screenshot("media-save-dialog")
    s.focus(dialog)
    s.key("ctrl+a")
    s.type(signed)
    before = s.visible_windows()
    s.key("Return")
    s.wait_gone(dialog)
    desktop.answer_question(s, before, "Return", "media-saved")
    if not os.path.isfile(signed):
        raise StepFailed("nothing was written to %s" % signed)

    s.step = "parts"
    parts = os.path.join(s.work, "parts")
    os.makedirs(parts)
    cut = s.cli("media", "save", signed, parts, "--part-size", "1024")
    if cut.returncode != 0 or not os.path.isfile(os.path.join(parts, "decl.ovz.part2")):
        raise StepFailed("orva-cli media save: %s %s" % (cut.stdout, cut.stderr))
    desktop.leave_program(s, main)

    s.step = "open signed document"
    s.start_orva()
    main = desktop.log_in(s)
    desktop.open_file_menu(s, main)
    before = s.visible_windows()
    s.key("Down", "Down", "Down", "Down", "Return")  # "Открыть подписанный документ", the fourth item
    dialog = s.wait_new_window(before, timeout=60)
    s.screenshot("open-signed-dialog")
    s.focus(dialog)
    s.key("ctrl+a")
    s.type(os.path.join(parts, "decl.ovz.part2"))
    s.key("Return")
    s.wait_gone(dialog)
    desktop.wait_document_window(s, main, "\"Открыть подписанный документ\"")
    time.sleep(1)
    s.screenshot("signed-document-opened")
    desktop.leave_program(s, main)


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
        print("SKIPPED: %s not installed (scripts/install-deps.sh installs it)" % " and ".join(missing))
        return desktop.SKIP

    session = desktop.Session(args)
    session.runtime = tempfile.mkdtemp(prefix="orva-e2e-run-")
    os.chmod(session.runtime, 0o700)
    session.env = dict(os.environ, XDG_RUNTIME_DIR=session.runtime)
    delivery = delivery_e2e.Delivery(session, args.kortd)
    try:
        run(session, delivery)
        print("passed: saved to media, cut into parts, opened from a part")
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

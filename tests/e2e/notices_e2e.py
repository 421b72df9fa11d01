#!/usr/bin/env python3
"""The notice warning of the real desktop program under a virtual X display.

A new notice of the demo user is planted in the home's remotenotice.xml, as the component
that delivers notices does; after the login the warning "Извещение" appears over the main
window, "Позже" (its default button, taken with Enter) closes it, and `orva-cli notices list`
shows the notice as shown (state 2). Another taxpayer's notice in the same file stays new.

Exit codes: 0 passed, 1 failed (screenshots and the program's output stay in the output
folder), 77 skipped because Xvfb or xdotool is missing.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e  # noqa: E402  the session, the display and the login

SKIP = 77
OWN = "600101022008000001"
OTHER = "600102022008000002"

NOTICES = """<?xml version="1.0" encoding="utf-8"?>
<remotenoticelist>
  <remote_notice regnum="%s" rnn="301900210015" name="ТОО Берёзка" noticepath="" advicepath="" state="1" cc_taxperiod="2007" cc_date="15.01.2008" cc_number="77" advice_num="" advice_date="" isconfirmed="0" cc_type="НДС" advice_receivedate="" notice_receivedate="" floppysaved_datetime=""/>
  <remote_notice regnum="%s" rnn="600410112346" state="1"/>
</remotenoticelist>
""" % (OWN, OTHER)


def states(s, login):
    listed = s.cli("notices", "list", "--json", "--user", login)
    if listed.returncode != 0:
        raise desktop_e2e.StepFailed("orva-cli notices list: %s" % listed.stderr)
    return {notice["regnum"]: notice["state"] for notice in json.loads(listed.stdout)}


def run(s):
    s.step = "home"
    # The home is made from the bundled demo home by its first use.
    made = s.cli("notices", "list", "--user", "buh")
    if made.returncode != 0:
        raise desktop_e2e.StepFailed("orva-cli could not make the home: %s" % made.stderr)
    with open(os.path.join(s.home, "Repository", "remotenotice.xml"), "w", encoding="utf-8") as f:
        f.write(NOTICES)
    s.step = "display"
    s.start_display()
    s.step = "start"
    s.start_orva()
    main = desktop_e2e.log_in(s)

    s.step = "warning"
    warning = s.wait_window("^Извещение$", timeout=60)
    s.screenshot("notice-warning")
    s.focus(warning)
    s.key("Return")  # "Позже"
    s.wait_gone(warning)
    s.step = "states"
    found = states(s, "buh")
    if found.get(OWN) != 2:
        raise desktop_e2e.StepFailed("the notice is in state %s after \"Позже\"" % found.get(OWN))
    if states(s, "admin").get(OTHER) != 1:
        raise desktop_e2e.StepFailed("another taxpayer's notice changed")
    desktop_e2e.leave_program(s, main)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--orva", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--out", required=True, help="folder for screenshots and logs")
    parser.add_argument("--login", default="buh")
    parser.add_argument("--password", default="buh123")
    args = parser.parse_args()
    args.orva = os.path.abspath(args.orva)
    args.cli = os.path.abspath(args.cli)
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: %s not installed (scripts/install-deps.sh installs it)" % " and ".join(missing))
        return SKIP
    session = desktop_e2e.Session(args)
    try:
        run(session)
        print("passed: the warning after the login, \"Позже\" left the notice shown")
        return 0
    except (desktop_e2e.StepFailed, subprocess.TimeoutExpired, OSError) as failure:
        session.screenshot("failed-" + session.step.replace(" ", "-"))
        print("FAILED at step \"%s\": %s" % (session.step, failure))
        print("screenshots and the program's output are in %s" % session.out)
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())

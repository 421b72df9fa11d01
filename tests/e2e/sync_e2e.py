#!/usr/bin/env python3
"""Reference-book synchronisation from the desktop, through a real broker node to the authority.

Makes a fresh home, starts the authority's side on it with scripts/delivery.sh (a throwaway
broker node, orva-authority and orva-kortd), starts `orva` under a virtual X display, logs in,
chooses "Сервис → Синхронизация справочников → По запросу пользователя → Полная
синхронизация", then "Сервис → Получить сообщения" until the authority's answer is applied and
the restart question appears. "Нет" keeps the program running; the book's date of
synchronisation in synchronizing.xml has moved to today; the program then ends normally.

Exit codes: 0 passed, 1 failed (screenshots, the program's and the daemons' output in the
output folder), 77 skipped because Xvfb or xdotool is missing.
"""

import datetime
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e as desktop  # noqa: E402
from send_e2e import main_with_authority  # noqa: E402

StepFailed = desktop.StepFailed
MESSAGE_CAPTION = "Сообщение"  # string 757, the caption of the restart question


def open_service_menu(s, main):
    """"Сервис", reached from "Файл" with the arrow key."""
    desktop.open_file_menu(s, main)
    s.key("Right")


def sync_date(s):
    with open(os.path.join(s.home, "Repository", "spr", "synchronizing.xml"), encoding="utf-8") as f:
        found = re.search(r'sync_name="TaxOrg"[^>]*sync_date="([^"]*)"', f.read())
    return found.group(1) if found else None


def request_full(s, main):
    open_service_menu(s, main)
    # The synchronisation menu is the last item of "Сервис"; its first request is the full one.
    s.key("Up", "Right", "Right")
    s.screenshot("sync-menu")
    s.key("Return")


def receive(s, main):
    open_service_menu(s, main)
    s.key("Up", "Up", "Up", "Return")  # "Получить сообщения", above the version item and the sync menu


def message_box(s, before):
    """A new window captioned as the program's messages, if one is open."""
    for window in sorted(s.visible_windows() - before, key=int):
        if s.xdotool("getwindowname", window) == MESSAGE_CAPTION:
            return window
    return None


def run(s, authority):
    s.step = "home"
    made = s.cli("info")
    if made.returncode != 0:
        raise StepFailed("orva-cli info: %s" % made.stderr)
    before_date = sync_date(s)
    s.step = "display"
    s.start_display()
    s.step = "authority's side"
    authority.start()
    s.step = "start"
    s.start_orva()
    main = desktop.log_in(s)

    s.step = "full request"
    windows = s.visible_windows()
    request_full(s, main)

    s.step = "restart question"
    question = None
    deadline = time.monotonic() + 120
    next_receive = 0.0
    while True:
        s.check_running()
        question = message_box(s, windows)
        if question is not None:
            break
        if time.monotonic() > deadline:
            raise StepFailed("no restart question after the request")
        # The program may receive by itself (its poll after a send); otherwise ask it to.
        if time.monotonic() >= next_receive:
            receive(s, main)
            next_receive = time.monotonic() + 10
        time.sleep(0.3)
    time.sleep(0.5)  # let it paint and take the keyboard
    s.screenshot("restart-question")
    s.focus(question)
    s.key("Escape")  # "Нет"
    s.wait_gone(question)

    s.step = "still running"
    time.sleep(2)
    s.check_running()
    today = datetime.date.today().strftime("%d.%m.%y")
    if sync_date(s) != today:
        raise StepFailed("sync_date is %s (was %s), not today %s" % (sync_date(s), before_date, today))
    s.screenshot("kept-running")
    desktop.leave_program(s, main)


if __name__ == "__main__":
    sys.exit(main_with_authority(
        run, "full synchronisation requested, answer received and applied, No kept the program"))

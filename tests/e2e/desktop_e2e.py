#!/usr/bin/env python3
"""Drives the real desktop program under a virtual X display with real key and mouse events.

Starts `orva` on a fresh home under its own Xvfb, chooses the preset profile, logs in as a demo
user, opens the tax calendar from its tool button, pops up a day's deadlines and sends them away with a
click elsewhere, opens the calendar again (one window stays), creates a document from the "Создать" menu, types values into its fields (one of them
refused first, after which no window manager gives the main window its focus back), saves it
through the save dialog, leaves the program answering its questions, and checks with
`orva-cli dump` that the saved file holds the typed values. Then it opens a VAT return, fills
its register of invoices from a spreadsheet file through "Импорт строк…" and checks that the
saved file is the one `orva-cli import` writes from the same start and file.

Exit codes: 0 passed, 1 failed (the step, the program's output and screenshots are left in
the output folder), 77 skipped because Xvfb or xdotool is missing.
"""

import argparse
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


class StepFailed(Exception):
    pass


class Session:
    def __init__(self, args):
        self.args = args
        self.out = os.path.abspath(args.out)
        os.makedirs(self.out, exist_ok=True)
        for name in os.listdir(self.out):
            path = os.path.join(self.out, name)
            if os.path.isfile(path):
                os.remove(path)
        self.work = tempfile.mkdtemp(prefix="orva-e2e-")
        self.home = os.path.join(self.work, "home")  # made from the bundled demo home
        self.saved = os.path.join(self.work, "saved", "declaration.ovz")
        os.makedirs(os.path.dirname(self.saved))
        self.xvfb = None
        self.orva = None
        self.env = None
        self.step = "start"
        self.shots = 0

    # --- the display -------------------------------------------------------------------------

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.xvfb.poll() is not None:
                raise StepFailed("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise StepFailed("Xvfb did not report its display")
            number += chunk
        os.close(read_end)
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "ORVA_HOME", "XDG_DATA_HOME"):
            self.env.pop(name, None)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.env["HOME"] = os.path.join(self.work, "user")
        self.env["XDG_RUNTIME_DIR"] = os.path.join(self.work, "runtime")
        os.makedirs(self.env["HOME"])
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        if "ASAN_OPTIONS" in self.env:
            # The X keyboard library hands strndup counted, unterminated strings from the X
            # server, which is allowed; strict string checks would stop the program there.
            self.env["ASAN_OPTIONS"] += ":strict_string_checks=0"

    # --- tools -------------------------------------------------------------------------------

    def xdotool(self, *arguments, timeout=30):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True,
                                text=True, timeout=timeout)
        if result.returncode != 0:
            raise StepFailed("xdotool %s: %s" % (" ".join(arguments), result.stderr.strip()))
        return result.stdout.strip()

    def wait_window(self, name, timeout=30):
        """The newest visible window whose title contains `name`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.check_running()
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                    env=self.env, capture_output=True, text=True, timeout=30)
            ids = result.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.2)
        raise StepFailed("no window titled \"%s\" within %d s" % (name, timeout))

    def visible_windows(self):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                env=self.env, capture_output=True, text=True, timeout=30)
        return set(result.stdout.split())

    def wait_new_window(self, before, timeout=30):
        """A visible window that was not among `before` (a question box, a dialog)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.check_running()
            new = self.visible_windows() - before
            if new:
                time.sleep(0.5)  # let it paint and take the keyboard
                return sorted(new, key=int)[-1]
            time.sleep(0.2)
        raise StepFailed("no new window within %d s" % timeout)

    def wait_gone(self, window, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            result = subprocess.run(["xdotool", "getwindowname", window], env=self.env,
                                    capture_output=True, text=True, timeout=30)
            visible = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                     env=self.env, capture_output=True, text=True, timeout=30)
            if result.returncode != 0 or window not in visible.stdout.split():
                return
            time.sleep(0.2)
        raise StepFailed("window %s is still open after %d s" % (window, timeout))

    def focus(self, window):
        # No window manager runs, so focus is given directly; keys then go where a user's would.
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.3)

    def key(self, *keys):
        self.xdotool("key", "--delay", "80", *keys)
        time.sleep(0.3)

    def type(self, text):
        self.xdotool("type", "--delay", "60", text)
        time.sleep(0.3)

    def click(self, window, x, y):
        self.xdotool("mousemove", "--window", window, str(x), str(y))
        self.xdotool("click", "1")
        time.sleep(0.4)

    def screenshot(self, label):
        """The whole screen as a PNG (ImageMagick's import), else as an XWD dump."""
        if not self.env:
            return
        self.shots += 1
        stem = os.path.join(self.out, "%02d-%s" % (self.shots, label))
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", stem + ".png"], env=self.env,
                           stderr=subprocess.DEVNULL, timeout=60)
        elif shutil.which("xwd"):
            with open(stem + ".xwd", "wb") as image:
                subprocess.run(["xwd", "-root", "-silent"], env=self.env, stdout=image,
                               stderr=subprocess.DEVNULL, timeout=30)

    # --- the program -------------------------------------------------------------------------

    def start_orva(self, *files):
        self.log = open(os.path.join(self.out, "orva-output.txt"), "ab")
        self.orva = subprocess.Popen([self.args.orva, "--home", self.home, *files], env=self.env,
                                     cwd=self.work, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)

    def check_running(self):
        if self.orva is not None and self.orva.poll() is not None and self.step != "exit":
            raise StepFailed("orva ended early with exit code %d" % self.orva.returncode)

    def cli(self, *arguments):
        return subprocess.run([self.args.cli, "--home", self.home, *arguments], env=self.env,
                              capture_output=True, text=True, timeout=120)

    def stop(self):
        for process in (self.orva, self.xvfb):
            if process is not None and process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGKILL) if process is self.orva \
                        else process.kill()
                except ProcessLookupError:
                    pass
                process.wait(timeout=30)
        shutil.rmtree(self.work, ignore_errors=True)


def run(session):
    s = session
    s.step = "display"
    s.start_display()
    s.step = "start"
    s.start_orva()
    main = log_in(s)
    for step in STEPS:
        s.step = step.__name__
        step(s, main)


def log_in(s):
    s.step = "profile"
    window = s.wait_window("Файл профайла", timeout=60)
    s.focus(window)
    s.key("Return")  # the home's profile.xml is preset
    s.wait_gone(window)

    s.step = "login"
    window = s.wait_window("Регистрация")
    s.focus(window)
    # The last user's login is preset and the password field has the focus: go back to the
    # login field, replace its text, then on to the password.
    s.key("shift+Tab", "ctrl+a")
    s.type(s.args.login)
    s.key("Tab")
    s.type(s.args.password)
    s.key("Return")
    s.wait_gone(window)

    s.step = "main window"
    main = s.wait_window("ORVA — ")
    s.focus(main)
    s.screenshot("main-window")
    return main


def wait_document_window(s, main, what):
    # The document window opens maximised inside the main window, whose title then names it.
    deadline = time.monotonic() + 60
    while " - [" not in s.xdotool("getwindowname", main):
        if time.monotonic() > deadline:
            raise StepFailed("no document window after %s" % what)
        s.check_running()
        time.sleep(0.3)


def open_file_menu(s, main):
    s.focus(main)
    s.click(main, 24, 9)  # "Файл", the first item of the menu bar


def answer_question(s, before, key, label):
    box = s.wait_new_window(before)
    s.screenshot(label)
    s.focus(box)
    s.key(key)
    s.wait_gone(box)


def open_user_guide(s, main):
    s.focus(main)
    s.key("F1")
    guide = s.wait_window("Руководство пользователя ORVA")
    s.screenshot("user-guide")
    s.focus(guide)
    # The links in page order: contents, the other language, then the first section.
    s.key("Tab", "Tab", "Tab", "Return")
    s.wait_window("Вход в программу и пользователи")
    s.key("alt+Left")  # back to the contents
    s.wait_window("Руководство пользователя ORVA")
    s.key("Escape")
    s.wait_gone(guide)


def create_document(s, main):
    open_file_menu(s, main)
    # "Создать", then the first document it offers: the demo income tax return d110.00 19.
    s.key("Down", "Right", "Return")
    wait_document_window(s, main, "\"Создать\"")
    time.sleep(1)
    s.screenshot("new-document")


# Where the fields and buttons are: the main window is 1024 x 720 at the top left of the
# screen (no window manager places it) and the document window fills it.
FIO_FIELD = (627, 336)  # page 1, "Фамилия, имя, отчество"
PAGE_1_TAB = (400, 184)  # "Лист 1. Сведения о налогоплательщике"
PAGE_2_TAB = (563, 184)  # "Лист 2. Исчисление налога"
INCOME_FIELD = (766, 366)  # page 2, "Доход за налоговый период"
DEDUCTION_FIELD = (766, 396)  # page 2, "Налоговые вычеты"
SAVE_BUTTON = (410, 33)  # the main window's tool bar, "Сохранить"


def type_into(s, main, field, text):
    s.click(main, *field)
    s.key("ctrl+a")
    s.type(text)
    s.key("Tab")  # leaving the field stores the value and recalculates what depends on it


def fill_fields(s, main):
    s.click(main, *PAGE_2_TAB)
    time.sleep(1)  # the page's views are built when its tab is first shown
    type_into(s, main, INCOME_FIELD, "1000000")
    # Deductions above the income are refused with a message box. Once it is answered, no
    # window manager hands the main window its focus back: the program sees no focus change
    # from here on, and still stores every value typed.
    before = s.visible_windows()
    type_into(s, main, DEDUCTION_FIELD, "5000000")
    answer_question(s, before, "Return", "refused-value")
    s.key("ctrl+a")
    s.type("200000")
    s.key("Tab")
    s.click(main, *PAGE_1_TAB)
    time.sleep(1)
    s.click(main, *FIO_FIELD)
    s.key("shift+Tab", "ctrl+a")  # back to the taxpayer's number
    s.type("123456789012")
    s.key("Tab", "ctrl+a")
    s.type("Ivanov Test")
    s.key("Tab")
    s.screenshot("filled")


def save_document(s, main):
    s.focus(main)
    before = s.visible_windows()
    s.click(main, *SAVE_BUTTON)
    dialog = s.wait_new_window(before)
    s.screenshot("save-dialog")
    s.focus(dialog)
    s.key("ctrl+a")
    s.type(s.saved)
    s.key("Return")
    s.wait_gone(dialog)
    if not os.path.isfile(s.saved):
        raise StepFailed("the document was not written to %s" % s.saved)


def calendar_cell(year, month, day):
    """The middle of a day's cell in the calendar window: the grid of 250 x 184 pixels lies at
    (1, 48), its columns trunc(250 / 7) - 1 pixels wide and the first 250 mod 7 one more, its
    rows alike, each followed by a one-pixel line."""
    def start(index, extent, count):
        sizes = [extent // count - 1 + (1 if i < extent % count else 0) for i in range(count)]
        return sum(size + 1 for size in sizes[:index]), sizes[index]
    first = datetime.date(year, month, 1).isoweekday()
    x, width = start(datetime.date(year, month, day).isoweekday() - 1, 250, 7)
    y, height = start((first - 1 + day - 1) // 7, 184, 6)
    return 1 + x + width // 2, 48 + y + height // 2


def open_calendar(s, main):
    # Its tool button, the fifth of the bar (the same command as its item in "Сервис").
    s.focus(main)
    s.click(main, *CALENDAR_BUTTON)
    return s.wait_window(CALENDAR_TITLE)


CALENDAR_TITLE = "Налоговый календарь"
CALENDAR_BUTTON = (540, 33)
PREVIOUS_MONTH = (18, 17)
NEXT_MONTH = (236, 17)


def tax_calendar(s, main):
    calendar = open_calendar(s, main)
    s.screenshot("calendar")
    # The calendar opens on today's month; the nearest month with deadlines, as orva-cli lists
    # them for the same clock, is reached with the window's own buttons.
    today = datetime.date.today()
    order = list(range(today.month, 0, -1)) + list(range(today.month + 1, 13))
    for month in order:
        listed = s.cli("calendar", "--month", str(month), "--json")
        if listed.returncode != 0:
            raise StepFailed("orva-cli calendar: %s" % listed.stderr.strip())
        deadlines = json.loads(listed.stdout)["deadlines"]
        if deadlines:
            break
    else:
        raise StepFailed("the demo calendar lists no deadline this year")
    shown = today.month
    while shown != month:
        s.click(calendar, *(PREVIOUS_MONTH if month < shown else NEXT_MONTH))
        shown += -1 if month < shown else 1
    day = int(deadlines[0]["date"][:2])

    s.step = "calendar popup"
    before = s.visible_windows()
    s.click(calendar, *calendar_cell(today.year, month, day))
    popup = s.wait_new_window(before)
    title = s.xdotool("getwindowname", popup)
    if not title.startswith(CALENDAR_TITLE + ": %d " % day):
        raise StepFailed("the popup of the %d. is titled \"%s\"" % (day, title))
    s.screenshot("calendar-popup")
    s.click(calendar, 126, 40)  # the weekday row: outside the popup
    s.wait_gone(popup)

    s.step = "calendar twice"
    open_calendar(s, main)
    time.sleep(1)
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", CALENDAR_TITLE],
                           env=s.env, capture_output=True, text=True, timeout=30).stdout.split()
    if len(found) != 1:
        raise StepFailed("%d calendar windows after opening it twice" % len(found))
    s.focus(found[0])
    s.key("Escape")
    s.wait_gone(found[0])


def leave_program(s, main):
    open_file_menu(s, main)
    before = s.visible_windows()
    s.key("Up", "Return")  # "Выход", the last item
    # "Завершить работу с программой?": Enter takes the default answer, "Да".
    answer_question(s, before, "Return", "exit-question")
    s.step = "exit"
    code = s.orva.wait(timeout=60)
    if code != 0:
        raise StepFailed("orva ended with exit code %d" % code)


def check_saved_file(s, main):
    dump = s.cli("dump", s.saved)
    if dump.returncode != 0:
        raise StepFailed("orva-cli dump: %s" % dump.stderr.strip())
    values = dict(line.split("=", 1) for line in dump.stdout.splitlines() if "=" in line)
    for key, expected in EXPECTED.items():
        if values.get(key) != expected:
            raise StepFailed("%s is %r in the saved file, expected %r"
                             % (key, values.get(key), expected))


# What the saved file holds: the typed values (text fields upper-cased as typed), and what
# the program calculated from them.
EXPECTED = {
    "type": "d110.00",
    "version": "19",
    "form_110_00/page_110_00_01.rnn": "123456789012",
    "form_110_00/page_110_00_01.fio": "IVANOV TEST",
    "form_110_00/page_110_00_02.income": "1000000",
    "form_110_00/page_110_00_02.deduct": "200000",
    "form_110_00/page_110_00_02.taxable": "800000",
    "form_110_00/page_110_00_02.tax": "80000",
}

def reopen_from_the_desktop(s, main):
    # The desktop entry passes a document file on the command line: it opens after the login,
    # unchanged, so leaving asks only the program's own question.
    s.step = "start with the saved file"
    s.start_orva(s.saved)
    main = log_in(s)
    s.step = "reopened document"
    wait_document_window(s, main, "starting with the saved file")
    s.screenshot("reopened-document")
    leave_program(s, main)


REGISTER_ITEM = (209, 132)  # the form tree, "Приложение 300.01" of the VAT return
DOCUMENT_FILE_MENU = (26, 56)  # the document window's own "Файл" menu, below the main one
IMPORT_OK = (762, 491)  # "OK" of the import dialog (900 x 520), from its top left


def without_id(data):
    # Every save with new content gives the document a new id.
    return re.sub(rb' id="\{[0-9A-F-]+\}"', b"", data)


def import_rows_in_the_window(s, main):
    # A new VAT return, opened on the desktop; its register filled from a CSV file through the
    # document window's "Импорт строк…", saved in place. orva-cli's import of the same file
    # into the same start writes the same file.
    s.step = "new VAT return"
    folder = os.path.join(s.work, "import")
    os.makedirs(folder)
    start = os.path.join(folder, "start.ovz")
    window = os.path.join(folder, "window.ovz")
    by_cli = os.path.join(folder, "cli.ovz")
    rows = os.path.join(folder, "invoices.csv")
    made = s.cli("new", "d300.00", "20", "-o", start)
    if made.returncode != 0:
        raise StepFailed("orva-cli new: %s" % made.stderr.strip())
    shutil.copyfile(start, window)
    lines = ["\ufeffnn;inv_no;inv_date;partner;amount;vat"]
    lines += ["%d;СФ-%d;%02d.03.2024;%d;%d.5;%d.25" % (i, i, i % 28 + 1, 100000000000 + i,
                                                      i * 100, i) for i in range(1, 13)]
    with open(rows, "wb") as file:
        file.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))

    s.step = "start with the VAT return"
    s.start_orva(window)
    main = log_in(s)
    wait_document_window(s, main, "starting with the VAT return")
    s.step = "show the register"
    s.focus(main)
    s.xdotool("mousemove", "--window", main, *map(str, REGISTER_ITEM))
    s.xdotool("click", "--repeat", "2", "--delay", "80", "1")  # a double click opens a form
    time.sleep(1)
    s.step = "import rows"
    before = s.visible_windows()
    s.click(main, *DOCUMENT_FILE_MENU)
    s.key("Down", "Down", "Return")  # "Импорт строк…", the second item
    chooser = s.wait_new_window(before)
    s.focus(chooser)
    s.key("ctrl+a")
    s.type(rows)
    s.key("Return")
    s.wait_gone(chooser)
    s.step = "import dialog"
    dialog = s.wait_window("Импорт строк")
    s.screenshot("import-rows")
    before = s.visible_windows()
    s.click(dialog, *IMPORT_OK)
    s.step = "import report"
    answer_question(s, before, "Return", "import-report")
    s.step = "save the imported rows"
    s.click(main, *SAVE_BUTTON)  # an opened file is saved in place
    leave_program(s, main)

    s.step = "compare with orva-cli import"
    imported = s.cli("import", start, "form_300_01", rows, "-o", by_cli)
    if imported.returncode != 0:
        raise StepFailed("orva-cli import: %s" % (imported.stderr or imported.stdout).strip())
    with open(window, "rb") as file:
        saved = without_id(file.read())
    with open(by_cli, "rb") as file:
        expected = without_id(file.read())
    if saved != expected:
        shutil.copyfile(window, os.path.join(s.out, "window.ovz"))
        shutil.copyfile(by_cli, os.path.join(s.out, "cli.ovz"))
        raise StepFailed("the window saved another file than orva-cli import (both are in %s)"
                         % s.out)


def hostile_files_from_the_desktop(s, main):
    # A named pipe, a link to a device without end and a file whose parse stops short, each
    # given on the command line: an error box, and the program goes on and leaves normally.
    folder = os.path.join(s.work, "hostile")
    os.makedirs(folder, exist_ok=True)
    pipe = os.path.join(folder, "pipe.ovz")
    os.mkfifo(pipe)
    zero = os.path.join(folder, "zero.ovz")
    os.symlink("/dev/zero", zero)
    short = os.path.join(folder, "short.ovz")
    with open(short, "wb") as file:
        file.write(b'<?xml version="1.0" encoding="utf-7"?>\n<dpx/>\x82')
    for label, path in (("pipe", pipe), ("zero", zero), ("utf-7", short)):
        s.step = "start with the %s file" % label
        s.start_orva(path)
        main = log_in(s)
        s.step = "error box for the %s file" % label
        box = s.wait_window("Ошибка", timeout=60)
        s.screenshot("hostile-" + label)
        s.check_running()
        s.focus(box)
        s.key("Return")
        s.wait_gone(box)
        leave_program(s, main)


STEPS = [open_user_guide, tax_calendar, create_document, fill_fields, save_document, leave_program,
         check_saved_file, reopen_from_the_desktop, import_rows_in_the_window,
         hostile_files_from_the_desktop]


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
        print("SKIPPED: %s not installed (scripts/install-deps.sh installs it)"
              % " and ".join(missing))
        return SKIP

    session = Session(args)
    try:
        run(session)
        print("passed: logged in, then %s" % ", ".join(step.__name__ for step in STEPS))
        return 0
    except (StepFailed, subprocess.TimeoutExpired, OSError) as failure:
        session.screenshot("failed-" + session.step.replace(" ", "-"))
        print("FAILED at step \"%s\": %s" % (session.step, failure))
        print("screenshots and the program's output are in %s" % session.out)
        return 1
    finally:
        session.stop()


if __name__ == "__main__":
    sys.exit(main())

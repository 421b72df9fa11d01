#!/usr/bin/env python3
"""Runs the benchmark programs of a Release build and prints one table: each figure beside its
baseline from the same run, the ratio, and whether the target is met.

Every program runs with a runtime folder of its own (XDG_RUNTIME_DIR), so the single-instance
lock of an ORVA the user has open does not stop it. A program that fails marks its own rows
"FAILED" with its error; the rest of the table still prints, and the exit status is 1.

Usage: report.py BENCH_DIR [--cli ORVA_CLI] [--json FILE] [--only SECTION[,SECTION...]]

--only runs the named sections of the table alone: files, recalc, memory, cli, catalogue,
startup, crypto, kortd, dispatcher, kort2, send, delivery, formula, outdocs, calendar, bulkfill,
compare, parts.
"""

import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

SIZES = (1000, 10000, 100000)
MIN_TIME = "0.1"  # seconds a benchmark runs at least; enough on a quiet machine
PROCESS_RUNS = 15  # starts of a whole process; the median counts
FORMULA_PROCESSES = 5  # processes of the formula benchmark; each figure at its fastest


class Failed(Exception):
    pass


def isolated_env(runtime):
    env = dict(os.environ)
    env["XDG_RUNTIME_DIR"] = runtime
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    return env


def run_program(args, **kwargs):
    runtime = tempfile.mkdtemp(prefix="orva-bench-runtime-")
    try:
        result = subprocess.run(args, capture_output=True, text=True, env=isolated_env(runtime),
                                **kwargs)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)
    if result.returncode != 0:
        last = (result.stderr.strip().splitlines() or ["exit status %d" % result.returncode])[-1]
        raise Failed("%s: %s" % (os.path.basename(args[0]), last[:120]))
    return result.stdout


def run(program, pattern, min_time=MIN_TIME):
    out = run_program([program, "--benchmark_format=json", "--benchmark_filter=" + pattern,
                       "--benchmark_min_time=" + min_time])
    entries = json.loads(out)["benchmarks"]
    errors = [e for e in entries if e.get("error_occurred")]
    if errors:
        raise Failed("%s: %s" % (errors[0]["name"], errors[0].get("error_message", "error")))
    return entries


def run_fastest(program, pattern, processes):
    """Each benchmark at its fastest over several processes of the program: what another
    process on the machine does to one of them only ever slows it."""
    fastest = {}
    for _ in range(processes):
        for name, entry in by_name(run(program, pattern)).items():
            if name not in fastest or entry["real_time"] < fastest[name]["real_time"]:
                fastest[name] = entry
    return fastest


def child_cpu_seconds(args):
    """Processor time (user + system) of one run of a program, its output thrown away."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run_program(args)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


SCALE = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def millis(entry):
    return entry["real_time"] * SCALE[entry["time_unit"]]


def by_name(entries):
    # Manual-time entries end in "/manual_time"; the table names them without it.
    return {e["name"].replace("/manual_time", ""): e for e in entries}


def fmt_ms(value):
    if value is None:
        return "-"
    if value < 0.01:
        return "%.0f ns" % (value * 1e6)
    if value < 1:
        return "%.1f us" % (value * 1000)
    return "%.1f ms" % value


def fmt_mb(value):
    return "%.1f MB" % (value / 1e6)


def verdict(met):
    return "met" if met else "MISSED"


def failed_rows(labels, reason):
    return [(what, size, "-", "-", "-", "-", "FAILED (%s)" % reason) for what, size in labels]


# Each section runs its programs and answers its rows; `labels` name the rows it would give,
# so that a failure still shows which figures are missing.

def section_files(bench, raw):
    files = by_name(run(bench + "/bench_documentfile", "BM_(Create|Open|OpenParseOnly|Save)/"))
    raw["files"] = files
    rows = []
    for size in SIZES:
        create = files["BM_Create/%d" % size]
        ms = millis(create)
        rows.append(("create", size, fmt_ms(ms), fmt_ms(ms / create["x_baseline"]) + " tree",
                     "%.1fx" % create["x_baseline"], "-", "-"))
        e = files["BM_Open/%d" % size]
        ms = millis(e)
        ratio = e["x_baseline"]
        rows.append(("open", size, fmt_ms(ms), fmt_ms(ms / ratio) + " SAX", "%.1fx" % ratio,
                     "<= 1.5x", verdict(ratio <= 1.5)))
        if size == SIZES[-1]:
            e = files["BM_OpenParseOnly/%d" % size]
            ms = millis(e)
            ratio = e["x_baseline"]
            rows.append(("open: the XML reader alone, no handler", size, fmt_ms(ms),
                         fmt_ms(ms / ratio) + " SAX", "%.1fx" % ratio, "-", "-"))
        e = files["BM_Save/%d" % size]
        ms = millis(e)
        ratio = e["x_baseline"]
        rows.append(("save", size, fmt_ms(ms), fmt_ms(ms / ratio) + " writer", "%.1fx" % ratio,
                     "<= 3x", verdict(ratio <= 3)))
    return rows


def labels_files():
    return ([(what, size) for size in SIZES for what in ("create", "open", "save")]
            + [("open: the XML reader alone, no handler", SIZES[-1])])


def section_recalc(bench, raw):
    recalc = by_name(run(bench + "/bench_recalc",
                         "editFeedingTotals|recalcDocument|wholeDocumentCheck|readEveryValue"))
    raw["recalc"] = recalc
    rows = []
    edits = {}
    for size in SIZES:
        base = millis(recalc["readEveryValue/%d" % size])
        full = millis(recalc["recalcDocument/%d" % size])
        rows.append(("full recalculation", size, fmt_ms(full), fmt_ms(base) + " read",
                     "%.1fx" % (full / base),
                     "< 200 ms" if size == 10000 else "-",
                     verdict(full < 200) if size == 10000 else "-"))
        edit = millis(recalc["editFeedingTotals/%d" % size])
        edits[size] = edit
        rows.append(("one edit's recalculation", size, fmt_ms(edit), fmt_ms(base) + " read",
                     "%.4fx" % (edit / base), "< 100 us", verdict(edit < 0.1)))
        check = millis(recalc["wholeDocumentCheck/%d" % size])
        rows.append(("whole-document check", size, fmt_ms(check), fmt_ms(base) + " read",
                     "%.1fx" % (check / base),
                     "< 500 ms" if size == 10000 else "-",
                     verdict(check < 500) if size == 10000 else "-"))
    # Flat in the document's size: the edit at 100,000 rows against the same edit at 1,000.
    growth = edits[SIZES[-1]] / edits[SIZES[0]]
    rows.append(("one edit's recalculation, growth", "%dk/%dk" % (SIZES[-1] // 1000,
                                                                   SIZES[0] // 1000),
                 fmt_ms(edits[SIZES[-1]]), fmt_ms(edits[SIZES[0]]) + " at 1k",
                 "%.2fx" % growth, "<= 1.5x", verdict(growth <= 1.5)))
    return rows


def labels_recalc():
    return ([(what, size) for size in SIZES for what in
             ("full recalculation", "one edit's recalculation", "whole-document check")]
            + [("one edit's recalculation, growth", "-")])


def section_memory(bench, raw):
    memory = {}
    rows = []
    for size in SIZES:
        memory[size] = json.loads(run_program([bench + "/bench_documentfile", "--peak-memory",
                                               str(size)]))
        m = memory[size]
        ratio = m["peak_bytes"] / m["file_bytes"]
        rows.append(("peak memory of opening (file %s)" % fmt_mb(m["file_bytes"]), size,
                     fmt_mb(m["peak_bytes"]), fmt_mb(m["libxml2_tree_bytes"]) + " tree",
                     "%.1fx file" % ratio,
                     "< 10x file" if size == 100000 else "-",
                     verdict(ratio < 10) if size == 100000 else "-"))
    raw["memory"] = memory
    out = run_program([bench + "/xml_peak_memory", "--json"])
    xml = json.loads(out)
    raw["xml_model_memory"] = xml
    ratio = xml["peak_bytes"] / xml["file_bytes"]
    rows.append(("peak memory of the own XML model load (file %s)" % fmt_mb(xml["file_bytes"]),
                 "100000", fmt_mb(xml["peak_bytes"]), fmt_mb(xml["file_bytes"]) + " file",
                 "%.1fx file" % ratio, "<= 5x file", verdict(ratio <= 5)))
    return rows


def labels_memory():
    return ([("peak memory of opening", size) for size in SIZES]
            + [("peak memory of the own XML model load", "100000")])


def section_cli(bench, cli, raw):
    """The whole orva-cli dump process against xmllint --noout on the same file."""
    if not cli or not os.path.exists(cli):
        raise Failed("orva-cli not built")
    xmllint = shutil.which("xmllint")
    if not xmllint:
        raise Failed("xmllint missing (Debian package libxml2-utils)")
    rows = []
    work = tempfile.mkdtemp(prefix="orva-bench-cli-")
    try:
        home = os.path.join(work, "home")
        path = run_program([bench + "/bench_documentfile", "--write-sample", home,
                            str(SIZES[0])]).strip()
        ours = []
        base = []
        for _ in range(PROCESS_RUNS):
            ours.append(child_cpu_seconds([cli, "--home", home, "dump", path]))
            base.append(child_cpu_seconds([xmllint, "--noout", path]))
        ours_ms = statistics.median(ours) * 1000
        base_ms = statistics.median(base) * 1000
        raw["cli"] = {"orva_cli_ms": ours, "xmllint_ms": base}
        ratio = ours_ms / base_ms
        rows.append(("orva-cli dump process (CPU)", SIZES[0], fmt_ms(ours_ms),
                     fmt_ms(base_ms) + " xmllint", "%.1fx" % ratio, "<= 2x",
                     verdict(ratio <= 2)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return rows


def labels_cli():
    return [("orva-cli dump process", SIZES[0])]


def section_catalogue(bench, raw):
    catalogue = by_name(run(bench + "/bench_catalogue", "BM_LoadCatalogue"))
    raw["catalogue"] = catalogue
    c = catalogue["BM_LoadCatalogue"]
    ms = millis(c)
    return [("catalogue loaded at start-up", "300 v.", fmt_ms(ms),
             fmt_ms(ms / c["x_baseline"]) + " tree", "%.1fx" % c["x_baseline"], "< 200 ms",
             verdict(ms < 200))]


def labels_catalogue():
    return [("catalogue loaded at start-up", "300 v.")]


def section_startup(bench, raw):
    # Each start-up case in its own process, so that its first start is a cold one.
    startup = {}
    for name in ("BM_StartupDemoHome", "BM_StartupCatalogue300", "BM_EmptyMainWindow"):
        startup.update(by_name(run(bench + "/bench_startup", name + "/", "3")))
    raw["startup"] = startup
    # The first start of a process is what the user waits for; the mean of the later (warm)
    # starts is shown beside it.
    empty = startup["BM_EmptyMainWindow"]
    rows = []
    for name, size, target in (("BM_StartupDemoHome", "demo", 1000),
                               ("BM_StartupCatalogue300", "300 v.", 1500)):
        e = startup[name]
        first = e["first_ms"]
        rows.append(("start-up to ready main window", size,
                     "%s (warm %s)" % (fmt_ms(first), fmt_ms(millis(e))),
                     fmt_ms(empty["first_ms"]) + " empty window",
                     "%.1fx" % (first / empty["first_ms"]), "< %g s" % (target / 1000),
                     verdict(first < target)))
    return rows


def labels_startup():
    return [("start-up to ready main window", "demo"), ("start-up to ready main window", "300 v.")]


def section_crypto(bench, raw):
    crypto = by_name(run(bench + "/bench_crypto", "BM_"))
    raw["crypto"] = crypto
    rows = []
    for size, label in ((102400, "100 KB"), (20971520, "20 MB")):
        for what, ours_name, bare_name in (("sign", "BM_OrvaSign", "BM_BareCmsSign"),
                                           ("verify", "BM_OrvaVerify", "BM_BareCmsVerify")):
            ours = millis(crypto["%s/%d" % (ours_name, size)])
            base = millis(crypto["%s/%d" % (bare_name, size)])
            rows.append(("CMS " + what, label, fmt_ms(ours),
                         fmt_ms(base) + " CMS_" + what, "%.2fx" % (ours / base), "-", "-"))
    return rows


def labels_crypto():
    return [("CMS " + what, label) for label in ("100 KB", "20 MB") for what in ("sign", "verify")]


def section_kortd(bench, raw):
    # Every put and delete is a synchronous disk write: a second is enough for a steady figure.
    kortd = by_name(run(bench + "/bench_kortd", "BM_", "1"))
    raw["kortd"] = kortd
    rows = []
    for what, ours_name, bare_name, bare in (
            ("orva-kortd put+commit", "BM_KortdPutCommit", "BM_BareSqliteInsert", "SQLite insert"),
            ("orva-kortd get+commit", "BM_KortdGetCommit", "BM_BareSqliteDelete", "SQLite delete")):
        ours = millis(kortd[ours_name + "/real_time"])
        base = millis(kortd[bare_name + "/real_time"])
        rows.append((what, "100 KB", fmt_ms(ours), fmt_ms(base) + " " + bare,
                     "%.2fx" % (ours / base), "-", "-"))
    return rows


def labels_kortd():
    return [("orva-kortd put+commit", "100 KB"), ("orva-kortd get+commit", "100 KB")]


def section_dispatcher(bench, raw):
    # Each send signs and puts 5 MB durably: a second gives a handful of rounds.
    dispatcher = by_name(run(bench + "/bench_dispatcher", "BM_", "1"))
    raw["dispatcher"] = dispatcher
    ours = millis(dispatcher["BM_DispatcherProcessingSend/real_time"])
    base = millis(dispatcher["BM_BarePutOfSignedBytes/real_time"])
    return [("dispatcher send", "5 MB", fmt_ms(ours), fmt_ms(base) + " bare put of the signed bytes",
             "%.2fx" % (ours / base), "-", "-")]


def labels_dispatcher():
    return [("dispatcher send", "5 MB")]


def section_kort2(bench, raw):
    # Each round signs, puts durably, gets, verifies for the envelope and commits.
    kort2 = by_name(run(bench + "/bench_kort2", "BM_", "1"))
    raw["kort2"] = kort2
    ours = millis(kort2["BM_Kort2SendReceive/real_time"])
    base = millis(kort2["BM_Kort3SendReceive/real_time"])
    return [("version 2 driver send+receive", "100 KB", fmt_ms(ours), fmt_ms(base) + " version 3 driver",
             "%.2fx" % (ours / base), "-", "-")]


def labels_kort2():
    return [("version 2 driver send+receive", "100 KB")]


def section_send(bench, raw):
    # Each send fills the registry, saves the outgoing registry, signs and puts durably.
    send = by_name(run(bench + "/bench_send", "BM_", "1"))
    raw["send"] = send
    ours = millis(send["BM_SendDemoReturn/real_time"])
    base = millis(send["BM_BarePutOfTheSignedReturn/real_time"])
    return [("send of a return", "demo d300.00", fmt_ms(ours), fmt_ms(base) + " bare put of the signed bytes",
             "%.2fx" % (ours / base), "-", "-")]


def labels_send():
    return [("send of a return", "demo d300.00")]


def section_delivery(bench, raw):
    # A throwaway broker node starts first (seconds); each round trip is a few milliseconds.
    delivery = by_name(run(bench + "/bench_delivery", "BM_", "1"))
    raw["delivery"] = delivery
    ours = millis(delivery["BM_DeliveryRoundTrip/real_time"])
    base = millis(delivery["BM_BareConfirmAckSignVerify/real_time"])
    return [("declaration via broker, notes back", "100 KB", fmt_ms(ours),
             fmt_ms(base) + " confirm+ack+sign+verify", "%.2fx" % (ours / base), "-", "-")]


def labels_delivery():
    return [("declaration via broker, notes back", "100 KB")]


FORMULA_CASES = (
    # (case, what, target ratio against muparser)
    ("arithmetic", "arithmetic on numbers", 3),
    ("ifChain", "IF chain on numbers", 3),
    ("comparisons", "comparisons of numbers", 3),
    ("functions", "host functions", None),
    ("elementValues", "script reading element values", 5),
)


def section_formula(bench, raw):
    # Some processes run ORVA's long double (x87) arithmetic up to 1.8x slower while the
    # machine does other work, and muparser's double arithmetic hardly slower: both sides are
    # taken at their fastest of five processes.
    formula = run_fastest(bench + "/bench_formula", "orvaCompiled|muparserBaseline",
                          FORMULA_PROCESSES)
    raw["formula"] = formula
    rows = []
    for case, what, target in FORMULA_CASES:
        ours = millis(formula["orvaCompiled/" + case])
        base = millis(formula["muparserBaseline/" + case])
        ratio = ours / base
        rows.append(("formula evaluation: " + what, "-", fmt_ms(ours), fmt_ms(base) + " muparser",
                     "%.1fx" % ratio, "<= %dx" % target if target else "-",
                     verdict(ratio <= target) if target else "-"))
    return rows


def labels_formula():
    return [("formula evaluation: " + what, "-") for _, what, _ in FORMULA_CASES]


OUTDOCS_SIZES = (10000, 100000)
# The whole registry in memory against a parse that keeps nothing; the XML toolkit's own SAX
# reader with nothing to do already takes about 2.8 times the bare parse, so the registry's
# share is also shown against that reader.
LOAD_TARGET = 5
LOAD_TOOLKIT_TARGET = 1.5
SAVE_TARGET = 3


def section_outdocs(bench, raw):
    outdocs = by_name(run(bench + "/bench_outdocs", "BM_"))
    raw["outdocs"] = outdocs
    rows = []
    for size in OUTDOCS_SIZES:
        for what, name, base, target in (("OutDocs.xml load", "BM_OutDocsLoad", "SAX", LOAD_TARGET),
                                         ("OutDocs.xml save", "BM_OutDocsSave", "writer",
                                          SAVE_TARGET)):
            e = outdocs["%s/%d" % (name, size)]
            ms = millis(e)
            ratio = e["x_baseline"]
            rows.append((what, size, fmt_ms(ms), fmt_ms(ms / ratio) + " " + base,
                         "%.1fx" % ratio, "<= %gx" % target, verdict(ratio <= target)))
            if name == "BM_OutDocsLoad":
                toolkit = e["x_toolkit_reader"]
                rows.append((what + ", against the toolkit's SAX reader", size, fmt_ms(ms),
                             fmt_ms(ms / toolkit) + " reader", "%.1fx" % toolkit,
                             "<= %gx" % LOAD_TOOLKIT_TARGET,
                             verdict(toolkit <= LOAD_TOOLKIT_TARGET)))
    find = millis(outdocs["BM_FindByIdAfterAdd/%d" % OUTDOCS_SIZES[-1]])
    rows.append(("OutDocs FindById after Add", OUTDOCS_SIZES[-1], fmt_ms(find), "-", "-",
                 "< 1 ms", verdict(find < 1)))
    return rows


def labels_outdocs():
    return ([(what, size) for size in OUTDOCS_SIZES
             for what in ("OutDocs.xml load", "OutDocs.xml load, against the toolkit's SAX reader",
                          "OutDocs.xml save")]
            + [("OutDocs FindById after Add", OUTDOCS_SIZES[-1])])


# The tax calendar: all twelve months shown one after the other, against one reading of the same
# calendar file, in the model and in the window (offscreen, grid and list).
CALENDAR_CASES = (
    ("calendar: twelve months, model", "BM_CalendarMonths/1000", 1000, 0.1),
    ("calendar: twelve months, model", "BM_CalendarMonths/10000", 10000, 0.1),
    ("calendar: twelve months, window grid", "BM_CalendarWindowMonths/1000/0", 1000, 1.5),
    ("calendar: twelve months, window list", "BM_CalendarWindowMonths/1000/1", 1000, 3),
)


def section_calendar(bench, raw):
    calendar = by_name(run(bench + "/bench_calendar", "BM_"))
    raw["calendar"] = calendar
    rows = []
    for what, name, size, target in CALENDAR_CASES:
        e = calendar[name]
        ms = millis(e)
        ratio = e["x_read"]
        rows.append((what, size, fmt_ms(ms), fmt_ms(ms / ratio) + " read", "%.2fx" % ratio,
                     "<= %gx" % target, verdict(ratio <= target)))
    return rows


def labels_calendar():
    return [(what, size) for what, _, size, _ in CALENDAR_CASES]


BULKFILL_SIZES = (10000, 100000)
BULKFILL_CASES = tuple(("import rows from CSV (demo VAT register)", "BM_ImportRows", size)
                       for size in BULKFILL_SIZES) + (
    ("import sheets from CSV (demo payroll employees)", "BM_ImportSheets", 10000),)


def section_bulkfill(bench, raw):
    """Rows of the demo VAT register, and employees of the demo payroll return (one sheet each),
    imported from CSV, against opening the saved document."""
    entries = by_name(run(bench + "/bench_bulkfill", "BM_Import"))
    raw["bulkfill"] = entries
    rows = []
    for what, name, size in BULKFILL_CASES:
        e = entries["%s/%d" % (name, size)]
        ms = millis(e)
        ratio = e["x_baseline"]
        rows.append((what, size, fmt_ms(ms), fmt_ms(ms / ratio) + " open", "%.1fx" % ratio,
                     "<= 3x", verdict(ratio <= 3)))
    m = json.loads(run_program([bench + "/bench_bulkfill", "--peak-memory",
                                str(BULKFILL_SIZES[-1])]))
    raw["bulkfill_memory"] = m
    ratio = m["peak_bytes"] / m["file_bytes"]
    rows.append(("peak memory of the import (document %s)" % fmt_mb(m["file_bytes"]),
                 BULKFILL_SIZES[-1], fmt_mb(m["peak_bytes"]), fmt_mb(m["csv_bytes"]) + " csv",
                 "%.1fx file" % ratio, "< 10x file", verdict(ratio < 10)))
    return rows


def labels_bulkfill():
    return ([(what, size) for what, _, size in BULKFILL_CASES]
            + [("peak memory of the import", BULKFILL_SIZES[-1])])


COMPARE_SIZES = (10000, 100000)


def section_compare(bench, raw):
    """Two demo VAT returns that differ in 1 % of their invoices: the comparison of the two
    files, reading included, against opening both; per row it stays flat when it is linear."""
    entries = by_name(run(bench + "/bench_compare", "BM_CompareReturns"))
    raw["compare"] = entries
    rows = []
    for size in COMPARE_SIZES:
        e = entries["BM_CompareReturns/%d" % size]
        ms = millis(e)
        ratio = e["x_baseline"]
        rows.append(("compare two returns, 1 %% rows differ (%.2f us/row)" % e["per_row_us"],
                     size, fmt_ms(ms), fmt_ms(ms / ratio) + " open both", "%.2fx" % ratio,
                     "<= 2x", verdict(ratio <= 2)))
    return rows


def labels_compare():
    return [("compare two returns, 1 % rows differ", size) for size in COMPARE_SIZES]


def section_parts(bench, raw):
    """A 20 MB signed document compressed and cut into media parts, then scanned, joined and
    inflated again, against zlib's compress (level 9) and uncompress of the same bytes in
    memory."""
    entries = by_name(run(bench + "/bench_parts", "BM_"))
    raw["parts"] = entries
    # The program sets its own minimum time, which becomes part of each name.
    first = lambda prefix: next(e for name, e in entries.items() if name.startswith(prefix))
    ours = millis(first("BM_SplitAndAssemble"))
    base = millis(first("BM_ZlibBaseline"))
    return [("split into media parts and assemble", "20 MB", fmt_ms(ours),
             fmt_ms(base) + " zlib", "%.2fx" % (ours / base), "-", "-")]


def labels_parts():
    return [("split into media parts and assemble", "20 MB")]


PRESEND_SHEETS = 500


def section_presend(bench, raw):
    """The check before sending against the whole-document check of the same return."""
    entries = by_name(run(bench + "/bench_presend", "Check"))
    raw["presend"] = entries
    ours = millis(entries["preSendCheck"])
    base = millis(entries["wholeDocumentCheck"])
    return [("check before sending (d300.00 sheets)", PRESEND_SHEETS, fmt_ms(ours),
             fmt_ms(base) + " whole-document check", "%.2fx" % (ours / base), "-", "-")]


def labels_presend():
    return [("check before sending (d300.00 sheets)", PRESEND_SHEETS)]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bench = sys.argv[1].rstrip("/")
    cli = sys.argv[sys.argv.index("--cli") + 1] if "--cli" in sys.argv else None
    raw = {}
    rows = []  # (what, size, ours, baseline, ratio, target, verdict)
    failures = 0
    sections = (
        ("files", lambda: section_files(bench, raw), labels_files),
        ("recalc", lambda: section_recalc(bench, raw), labels_recalc),
        ("memory", lambda: section_memory(bench, raw), labels_memory),
        ("cli", lambda: section_cli(bench, cli, raw), labels_cli),
        ("catalogue", lambda: section_catalogue(bench, raw), labels_catalogue),
        ("startup", lambda: section_startup(bench, raw), labels_startup),
        ("crypto", lambda: section_crypto(bench, raw), labels_crypto),
        ("kortd", lambda: section_kortd(bench, raw), labels_kortd),
        ("dispatcher", lambda: section_dispatcher(bench, raw), labels_dispatcher),
        ("kort2", lambda: section_kort2(bench, raw), labels_kort2),
        ("send", lambda: section_send(bench, raw), labels_send),
        ("delivery", lambda: section_delivery(bench, raw), labels_delivery),
        ("formula", lambda: section_formula(bench, raw), labels_formula),
        ("outdocs", lambda: section_outdocs(bench, raw), labels_outdocs),
        ("calendar", lambda: section_calendar(bench, raw), labels_calendar),
        ("bulkfill", lambda: section_bulkfill(bench, raw), labels_bulkfill),
        ("compare", lambda: section_compare(bench, raw), labels_compare),
        ("parts", lambda: section_parts(bench, raw), labels_parts),
        ("presend", lambda: section_presend(bench, raw), labels_presend),
    )
    only = sys.argv[sys.argv.index("--only") + 1].split(",") if "--only" in sys.argv else None
    known = [name for name, _, _ in sections]
    if only and any(name not in known for name in only):
        sys.exit("--only: the sections are %s" % ", ".join(known))
    for name, section, labels in sections:
        if only and name not in only:
            continue
        try:
            rows += section()
        except (Failed, OSError, ValueError, KeyError, StopIteration) as error:
            failures += 1
            reason = str(error) if isinstance(error, Failed) else "%s: %s" % (
                type(error).__name__, error)
            rows += failed_rows(labels(), reason)

    header = ("measure", "rows", "ORVA", "baseline", "ratio", "target", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join("%-*s" % (w, str(v)) for w, v in zip(widths, r)).rstrip())

    if "--json" in sys.argv:
        with open(sys.argv[sys.argv.index("--json") + 1], "w") as out:
            json.dump(raw, out, indent=1)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs the benchmark programs of a Release build and prints one table: each figure beside its
baseline from the same run, the ratio, and whether the target is met.

Usage: report.py BENCH_DIR [--json FILE]
"""

import json
import subprocess
import sys

SIZES = (1000, 10000, 100000)
MIN_TIME = "0.1"  # seconds a benchmark runs at least; enough on a quiet machine


def run(program, pattern, min_time=MIN_TIME):
    out = subprocess.run(
        [program, "--benchmark_format=json", "--benchmark_filter=" + pattern,
         "--benchmark_min_time=" + min_time],
        check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"]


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


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bench = sys.argv[1].rstrip("/")
    raw = {}
    rows = []  # (what, size, ours, baseline, ratio, target, verdict)

    files = by_name(run(bench + "/bench_documentfile", "BM_(Create|Open|Save)/"))
    recalc = by_name(run(bench + "/bench_recalc",
                         "editFeedingTotals|recalcDocument|wholeDocumentCheck|readEveryValue"))
    formula = by_name(run(bench + "/bench_formula", "orvaCachedRun|muparserBaseline"))
    catalogue = by_name(run(bench + "/bench_catalogue", "BM_LoadCatalogue"))
    crypto = by_name(run(bench + "/bench_crypto", "BM_"))
    # Every put and delete is a synchronous disk write: a second is enough for a steady figure.
    kortd = by_name(run(bench + "/bench_kortd", "BM_", "1"))
    # Each start-up case in its own process, so that its first start is a cold one.
    startup = {}
    for name in ("BM_StartupDemoHome", "BM_StartupCatalogue300", "BM_EmptyMainWindow"):
        startup.update(by_name(run(bench + "/bench_startup", name + "/", "3")))
    memory = {}
    for size in SIZES:
        out = subprocess.run([bench + "/bench_documentfile", "--peak-memory", str(size)],
                             check=True, capture_output=True, text=True).stdout
        memory[size] = json.loads(out)
    raw.update(files=files, recalc=recalc, formula=formula, catalogue=catalogue, memory=memory,
               startup=startup, crypto=crypto, kortd=kortd)

    for size in SIZES:
        create = files["BM_Create/%d" % size]
        ms = millis(create)
        rows.append(("create", size, fmt_ms(ms), fmt_ms(ms / create["x_baseline"]) + " tree",
                     "%.1fx" % create["x_baseline"], "-", "-"))
        for what, name in (("open", "BM_Open"), ("save", "BM_Save")):
            e = files["%s/%d" % (name, size)]
            ms = millis(e)
            ratio = e["x_baseline"]
            base = "SAX" if what == "open" else "writer"
            rows.append((what, size, fmt_ms(ms), fmt_ms(ms / ratio) + " " + base,
                         "%.1fx" % ratio, "<= 3x", verdict(ratio <= 3)))
        base = millis(recalc["readEveryValue/%d" % size])
        full = millis(recalc["recalcDocument/%d" % size])
        rows.append(("full recalculation", size, fmt_ms(full), fmt_ms(base) + " read",
                     "%.1fx" % (full / base),
                     "< 200 ms" if size == 10000 else "-",
                     verdict(full < 200) if size == 10000 else "-"))
        edit = millis(recalc["editFeedingTotals/%d" % size])
        rows.append(("one edit's recalculation", size, fmt_ms(edit), fmt_ms(base) + " read",
                     "%.4fx" % (edit / base),
                     "<< 1 ms" if size == 10000 else "-",
                     verdict(edit < 0.5) if size == 10000 else "-"))
        check = millis(recalc["wholeDocumentCheck/%d" % size])
        rows.append(("whole-document check", size, fmt_ms(check), fmt_ms(base) + " read",
                     "%.1fx" % (check / base),
                     "< 500 ms" if size == 10000 else "-",
                     verdict(check < 500) if size == 10000 else "-"))
        m = memory[size]
        ratio = m["peak_bytes"] / m["file_bytes"]
        rows.append(("peak memory (file %s)" % fmt_mb(m["file_bytes"]), size,
                     fmt_mb(m["peak_bytes"]), fmt_mb(m["libxml2_tree_bytes"]) + " tree",
                     "%.1fx file" % ratio,
                     "< 10x file" if size == 100000 else "-",
                     verdict(ratio < 10) if size == 100000 else "-"))

    c = catalogue["BM_LoadCatalogue"]
    ms = millis(c)
    rows.append(("catalogue loaded at start-up", "300 v.", fmt_ms(ms),
                 fmt_ms(ms / c["x_baseline"]) + " tree", "%.1fx" % c["x_baseline"], "< 200 ms",
                 verdict(ms < 200)))
    # The first start of a process is what the user waits for; the mean of the later (warm)
    # starts is shown beside it.
    empty = startup["BM_EmptyMainWindow"]
    for name, size, target in (("BM_StartupDemoHome", "demo", 1000),
                               ("BM_StartupCatalogue300", "300 v.", 1500)):
        e = startup[name]
        first = e["first_ms"]
        rows.append(("start-up to ready main window", size,
                     "%s (warm %s)" % (fmt_ms(first), fmt_ms(millis(e))),
                     fmt_ms(empty["first_ms"]) + " empty window",
                     "%.1fx" % (first / empty["first_ms"]), "< %g s" % (target / 1000),
                     verdict(first < target)))
    for size, label in ((102400, "100 KB"), (20971520, "20 MB")):
        for what, ours_name, bare_name in (("sign", "BM_OrvaSign", "BM_BareCmsSign"),
                                           ("verify", "BM_OrvaVerify", "BM_BareCmsVerify")):
            ours = millis(crypto["%s/%d" % (ours_name, size)])
            base = millis(crypto["%s/%d" % (bare_name, size)])
            rows.append(("CMS " + what, label, fmt_ms(ours),
                         fmt_ms(base) + " CMS_" + what, "%.2fx" % (ours / base), "-", "-"))
    for what, ours_name, bare_name, bare in (
            ("orva-kortd put+commit", "BM_KortdPutCommit", "BM_BareSqliteInsert", "SQLite insert"),
            ("orva-kortd get+commit", "BM_KortdGetCommit", "BM_BareSqliteDelete", "SQLite delete")):
        ours = millis(kortd[ours_name + "/real_time"])
        base = millis(kortd[bare_name + "/real_time"])
        rows.append((what, "100 KB", fmt_ms(ours), fmt_ms(base) + " " + bare,
                     "%.2fx" % (ours / base), "-", "-"))
    for case in ("arithmetic", "ifChain", "comparisons", "functions"):
        ours = millis(formula["orvaCachedRun/" + case])
        base = millis(formula["muparserBaseline/" + case])
        rows.append(("formula evaluation: " + case, "-", fmt_ms(ours), fmt_ms(base) + " muparser",
                     "%.1fx" % (ours / base), "-", "-"))

    header = ("measure", "rows", "ORVA", "baseline", "ratio", "target", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join("%-*s" % (w, str(v)) for w, v in zip(widths, r)))

    if "--json" in sys.argv:
        with open(sys.argv[sys.argv.index("--json") + 1], "w") as out:
            json.dump(raw, out, indent=1)


if __name__ == "__main__":
    main()

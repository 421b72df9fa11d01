#!/usr/bin/env python3
"""Checks the interface language files of a home folder (default: data/home).

Both languages must have the same ids in the same file (.fno or .gui), every id once, lines
sorted by id, the same %s/%d placeholders in the same order, and no hand-written id in the
range kept for names added by reference-book synchronisation (with --synced, the home of an
installation in use, ids in that range are names synchronisation added). Exit status 1 on any
finding.
"""

import re
import sys
from pathlib import Path

SYNC_RESERVED_FROM = 9_000_000
PLACEHOLDER = re.compile(r"%[sd%]")


def read_lines(path, problems):
    data = path.read_bytes()
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append(f"{path}: starts with a byte-order mark")
        data = data[3:]
    if b"\r" in data:
        problems.append(f"{path}: CR characters (use LF line ends)")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"{path}: not UTF-8 ({error})")
        return []
    return text.split("\n")


def read_strings(path, problems, synced=False):
    strings = {}
    previous = None
    for number, line in enumerate(read_lines(path, problems), start=1):
        if not line.strip():
            continue
        where = f"{path}:{number}"
        if "\t" not in line:
            problems.append(f"{where}: no tab between id and text: {line!r}")
            continue
        id_text, text = line.split("\t", 1)
        if not id_text.isdigit():
            problems.append(f"{where}: id is not a number: {id_text!r}")
            continue
        string_id = int(id_text)
        if "\t" in text:
            problems.append(f"{where}: tab inside the text of {string_id}")
        if not text.strip():
            problems.append(f"{where}: empty text for {string_id}")
        if string_id >= SYNC_RESERVED_FROM and not synced:
            problems.append(f"{where}: id {string_id} is in the range kept for synchronisation")
        if previous is not None and string_id <= previous:
            problems.append(f"{where}: id {string_id} not after {previous} (sort by id)")
        previous = string_id
        if string_id in strings:
            problems.append(f"{where}: id {string_id} occurs twice")
        strings[string_id] = text
    return strings


def main():
    arguments = sys.argv[1:]
    synced = "--synced" in arguments
    arguments = [argument for argument in arguments if argument != "--synced"]
    home = Path(arguments[0] if arguments else "data/home")
    problems = []
    languages = []
    for number, line in enumerate(read_lines(home / "multilang.lng", problems), start=1):
        if line.strip():
            id_text, _, name = line.partition("\t")
            if not id_text.isdigit() or not name.strip():
                problems.append(f"{home / 'multilang.lng'}:{number}: expected 'id<TAB>name'")
            else:
                languages.append(id_text)

    tables = {}
    for language in languages:
        parts = {ext: read_strings(home / f"{language}.{ext}", problems, synced) for ext in ("fno", "gui")}
        for string_id in parts["fno"].keys() & parts["gui"].keys():
            problems.append(f"{language}: id {string_id} is in both .fno and .gui")
        tables[language] = parts

    if tables:
        first, first_parts = next(iter(tables.items()))
        for language, parts in tables.items():
            for ext in ("fno", "gui"):
                for string_id in sorted(first_parts[ext].keys() - parts[ext].keys()):
                    problems.append(f"{language}.{ext}: id {string_id} of {first}.{ext} missing")
                for string_id in sorted(parts[ext].keys() - first_parts[ext].keys()):
                    problems.append(f"{language}.{ext}: id {string_id} not in {first}.{ext}")
                for string_id in sorted(first_parts[ext].keys() & parts[ext].keys()):
                    a, b = first_parts[ext][string_id], parts[ext][string_id]
                    if PLACEHOLDER.findall(a) != PLACEHOLDER.findall(b):
                        problems.append(f"{language}.{ext}: placeholders of {string_id} differ "
                                        f"from {first}: {b!r}")
                    if a.endswith(" ") != b.endswith(" "):
                        problems.append(f"{language}.{ext}: trailing blank of {string_id} "
                                        f"differs from {first}")

    for problem in problems:
        print(problem)
    counts = ", ".join(f"{language}: {len(p['fno']) + len(p['gui'])}" for language, p in tables.items())
    print(f"{len(problems)} problem(s); strings per language: {counts}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

"""Checks KTR's results against ripgrep's on the same tree.

KTR reports every occurrence (overlapping ones too) and ripgrep counts lines, so the counts
compared are ripgrep's matches (--count-matches; -o for rows), which equal KTR's occurrences
when the keyword cannot overlap itself (true of every benchmark keyword); a regular
expression's matches do not overlap in either. Two known differences
are accounted for: ripgrep skips symbolic links found in the walk, KTR searches a link to a
regular file as that file, so those links are searched by ripgrep by name and added; ripgrep's
columns count bytes, KTR's UTF-16 code units, so KTR's are converted through the line text.
Binary files are searched as text by both (-a).
"""
import fnmatch
import os
import subprocess
from collections import Counter
from pathlib import Path


def _linked_files(root, q):
    """Links to regular files under root whose names match the query's glob (*.* matches all),
    outside the folders it leaves out."""
    glob, excluded = q.name_glob, q.excluded_folders
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in excluded]
        for name in files + dirs:
            path = os.path.join(folder, name)
            if os.path.islink(path) and os.path.isfile(path) and (
                    glob == "*.*" or fnmatch.fnmatchcase(name, glob)):
                found.append(path)
    return sorted(found)


def _rg_counts(bench, q, mode, links):
    """Sum of rg's per-file counts (--count-matches or -c) and the number of files counted."""
    total = files = 0
    for extra, paths in (((mode,), None), ((mode, "--no-filename"), links)):
        if paths == []:
            continue
        args = bench.rg_query(q, ("-a", *extra))
        if paths is not None:
            args = args[:-1] + paths
        out = subprocess.run(args, capture_output=True, text=True, errors="replace").stdout
        for line in out.splitlines():
            total += int(line.rsplit(":", 1)[-1])
            files += 1
    return total, files


def rg_matches(bench, q):
    """ripgrep's count of the keyword's occurrences in the files KTR searches."""
    return _rg_counts(bench, q, "--count-matches", _linked_files(bench.linux, q))[0]


def _rg_rows(bench, q, links):
    rows = Counter()
    for paths in (None, links):
        if paths == []:
            continue
        args = bench.rg_query(q, ("-a", "-o", "--column", "--null", "--with-filename", "--no-heading"))
        if paths is not None:
            args = args[:-1] + paths
        out = subprocess.run(args, capture_output=True).stdout
        for rec in out.split(b"\n"):
            if not rec:
                continue
            path, _, rest = rec.partition(b"\0")
            line, col, _ = rest.split(b":", 2)
            rows[(path, int(line), int(col))] += 1
    return rows


def _byte_column(text, col):
    """rg's 1-based byte column of KTR's 1-based UTF-16 column in the UTF-8 line text."""
    if text.isascii():
        return col
    units = text.encode("utf-16-le", "surrogatepass")[: (col - 1) * 2]
    return len(units.decode("utf-16-le", "surrogatepass").encode("utf-8", "surrogateescape")) + 1


def _ktr_output(bench, q, window=False):
    return subprocess.run(bench.ktr_query(q, rows=True, window=window),
                          env=bench.env, capture_output=True).stdout


def _ktr_rows(out):
    rows = Counter()
    for rec in out.split(b"\n"):
        if not rec:
            continue
        path, _, row = rec.partition(b"\t")
        nums, _, text = row.partition(b" |")
        line, _, col = nums.partition(b"/")
        text = text.decode("utf-8", "surrogateescape")
        rows[(path, int(line), _byte_column(text, int(col)))] += 1
    return rows


def _compare_rows(bench, q, links, out):
    ktr, rg = _ktr_rows(out), _rg_rows(bench, q, links)
    only_ktr, only_rg = ktr - rg, rg - ktr
    if not only_ktr and not only_rg:
        return "equal"
    lines_rg = {(p, ln) for p, ln, _ in only_rg}
    same_line = sum(n for (p, ln, _), n in only_ktr.items() if (p, ln) in lines_rg)
    detail = Path(bench.out, f"check-{q.key}.txt")
    with open(detail, "w", errors="replace") as f:
        for title, rows in (("only KTR", only_ktr), ("only rg", only_rg)):
            for (p, ln, col), n in sorted(rows.items())[:200]:
                f.write(f"{title}\t{p.decode(errors='replace')}\t{ln}\t{col}\t{n}\n")
    return (f"{sum(only_ktr.values())} only KTR, {sum(only_rg.values())} only rg "
            f"({same_line} on the same line, column differs); see {detail.name}")


def run(bench, queries):
    lines = ["| query | KTR hits | KTR window rows | rg matches | rg lines | KTR files "
             "| rg files | counts | rows (path, line, column) against rg | window rows |",
             "|---|---:|---:|---:|---:|---:|---:|---|---|---|"]
    for q in queries:
        links = _linked_files(bench.linux, q)
        stats = bench.ktr_stats(bench.ktr_query(q))
        window, same_rows = "-", "-"
        out = _ktr_output(bench, q)
        if bench.has_window:
            window = bench.ktr_stats(bench.ktr_query(q, window=True)).get("hits")
            # The window's list, row by row and in order, against the engine's events.
            same_rows = "equal to the engine's" if _ktr_output(bench, q, True) == out else "DIFFER"
        matches, files = _rg_counts(bench, q, "--count-matches", links)
        rg_lines, _ = _rg_counts(bench, q, "--count", links)
        hits = stats.get("hits")
        ok = hits == matches and window in ("-", hits)
        verdict = "equal" if ok else "DIFFER"
        lines.append(f"| {q.cell} | {hits} | {window} | {matches} | {rg_lines} "
                     f"| {stats.get('files')} | {files} | {verdict} "
                     f"| {_compare_rows(bench, q, links, out)} | {same_rows} |")
    return lines

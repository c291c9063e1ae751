"""Generated inputs of the benchmark: one 1 GiB text file, a tree of ten small files, and the
trees for the scaling runs.

Each is made once into the cache folder; a marker file beside it (not in it, the folder is
searched), written last, says it is complete, so an interrupted generation is redone.
"""
import os
import shutil
from pathlib import Path

BIG_SIZE = 1 << 30
BIG_KEYWORD = "ktr_rare_needle_q7z"
BIG_HITS = 16

SCALING_KEYWORD = "ktrhit"
SCALING_FILES = (1_000, 10_000, 100_000, 1_000_000)
SCALING_HITS = (10, 1_000, 100_000, 10_000_000)
SCALING_LINE_BYTES = (10, 1_000, 100_000, 10_000_000, 100_000_000)
# Hits go into a tree of fixed size, one or more in every file, so that only their number
# changes between the runs (not the bytes, nor the number of files with hits).
HIT_TREE_FILES = 10
HIT_TREE_LINES = 1_000_000
# Every line-length point is one file of this size: lines of the point's length, each ending
# in the keyword, so the bytes stay the same and the number of lines (and hits) falls.
LINE_TREE_BYTES = 100_000_000

SMALL_TREE_FILES = 10
SMALL_TREE_HIT_FILES = (1, 4, 7)

def _fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)


def big_file(folder, linux):
    """A 1 GiB file of real C text (the kernel's sources, repeated) holding BIG_HITS lines with
    the rare keyword at evenly spaced places. The marker sits beside the folder searched."""
    folder = Path(folder)
    big = folder / "big.txt"
    marker = folder.parent / "bigfile.complete"
    if big.exists() and marker.exists():
        return big
    _fresh(folder)
    marker.unlink(missing_ok=True)
    sample = bytearray()
    for sub in ("kernel", "mm", "fs", "net", "drivers"):
        for path in sorted(Path(linux, sub).rglob("*.c")):
            sample += path.read_bytes()
            if not sample.endswith(b"\n"):
                sample += b"\n"
        if len(sample) >= 64 << 20:
            break
    sample = bytes(sample).replace(BIG_KEYWORD.encode(), b"")
    step = BIG_SIZE // BIG_HITS
    written = 0
    hit = 0
    with open(big, "wb") as out:
        while written < BIG_SIZE:
            chunk = sample
            # A hit due inside this chunk goes after the first line end past its place.
            while hit < BIG_HITS and hit * step + step // 2 < written + len(chunk):
                offset = chunk.find(b"\n", max(0, hit * step + step // 2 - written)) + 1
                if offset == 0:
                    break
                line = f"\tcall_{BIG_KEYWORD}(ctx); /* rare line {hit + 1} */\n".encode()
                chunk = chunk[:offset] + line + chunk[offset:]
                hit += 1
            chunk = chunk[: BIG_SIZE - written]
            if written + len(chunk) == BIG_SIZE:
                chunk = chunk[:-1] + b"\n"
            out.write(chunk)
            written += len(chunk)
    marker.write_text("ok\n")
    return big


_FILLER = (
    "/* A small generated source file for the scaling benchmark. */\n"
    "static int scaling_value_%(n)d = %(n)d;\n"
    "static int scaling_get_%(n)d(void)\n{\n\treturn scaling_value_%(n)d + 1;\n}\n"
) * 8


def _files_tree(folder, count):
    """count small files (about 1 KiB, no keyword), 100 to a folder."""
    for i in range(count):
        sub = folder / f"d{i // 100:04d}"
        if i % 100 == 0:
            sub.mkdir()
        (sub / f"f{i:06d}.c").write_text(_FILLER % {"n": i})


def small_tree(folder):
    """SMALL_TREE_FILES small C files, a few with the keyword on some lines: what a search of
    one project folder looks like, where fixed costs are all there is."""
    folder = Path(folder)
    marker = folder.parent / f"{folder.name}.complete"
    if folder.is_dir() and marker.exists():
        return folder
    marker.unlink(missing_ok=True)
    _fresh(folder)
    for i in range(SMALL_TREE_FILES):
        text = _FILLER % {"n": i}
        if i in SMALL_TREE_HIT_FILES:
            text += "".join(f"\tvalue = {SCALING_KEYWORD}(value, {k});\n" for k in range(i + 1))
        (folder / f"small{i:02d}.c").write_text(text)
    marker.write_text("ok\n")
    return folder


def _hits_tree(folder, hits):
    """HIT_TREE_FILES files of HIT_TREE_LINES lines each; `hits` of the lines, spread evenly over
    the whole tree, hold the keyword once (hits must be a multiple of HIT_TREE_FILES)."""
    total = HIT_TREE_FILES * HIT_TREE_LINES
    every = total / hits
    # Each hit ends its share of the lines, so the last line of every file is a hit whatever
    # their number: a search that tracks lines only up to the last hit does the same work.
    next_hit = every - 1
    index = 0
    for f in range(HIT_TREE_FILES):
        lines = []
        for ln in range(HIT_TREE_LINES):
            if index >= next_hit and hits > 0:
                lines.append(f"\tv = {SCALING_KEYWORD}(v, {ln});\n")
                next_hit += every
            else:
                # As long as a hit line, so the tree's size does not change with the hits.
                lines.append(f"\tv = stepxy(v, {ln});\n")
            index += 1
        (folder / f"part{f:02d}.c").write_text("".join(lines))


def _lines_tree(folder, line_bytes):
    """One file of LINE_TREE_BYTES bytes in lines of line_bytes bytes, each ending in the
    keyword, a ';' and the line end; the rest of a line is C-like text without the keyword."""
    tail = f"{SCALING_KEYWORD};\n".encode()
    unit = b"x = y + z; "
    body = line_bytes - len(tail)
    line = (unit * (body // len(unit) + 1))[:body] + tail
    count = LINE_TREE_BYTES // line_bytes
    # Written in pieces of at most 64 MiB, so a point of short lines needs no copy of the file.
    per_piece = max(1, (64 << 20) // line_bytes)
    with open(folder / "lines.c", "wb") as out:
        for start in range(0, count, per_piece):
            out.write(line * min(per_piece, count - start))


def scaling_tree(cache, kind, count):
    """The tree for one scaling point; the marker beside it, not in it."""
    cache = Path(cache)
    folder = cache / f"{kind}-{count}"
    marker = cache / f"{kind}-{count}.complete"
    if folder.is_dir() and marker.exists():
        return folder
    marker.unlink(missing_ok=True)
    _fresh(folder)
    {"files": _files_tree, "hits": _hits_tree, "lines": _lines_tree}[kind](folder, count)
    marker.write_text("ok\n")
    return folder

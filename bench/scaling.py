"""How the cost of a search grows: one table of time against the number of files, the number of
hits and the length of lines, KTR's engine and window beside rg.

Files and hits: the marginal cost of a step (time difference / count difference) shows a cost
that grows faster than linearly as a marginal that grows from step to step. Line length: every
point holds the same bytes, so the cost per byte (time / bytes) is compared directly.
"""
import corpus

PROGRAMS = (("ktr", "engine"), ("ktr-window", "window"), ("rg", "rg"))
# A step's marginal more than this many times the previous one's is reported, unless the step
# adds less time than the noise of a run (then its marginal is shown as noise).
GROWTH_LIMIT = 2.0
NOISE_SECONDS = 0.02


def _series(bench):
    limit = bench.opts.scaling_points
    return [("files", corpus.SCALING_FILES[:limit], "file"),
            ("hits", corpus.SCALING_HITS[:limit], "hit"),
            ("lines", corpus.SCALING_LINE_BYTES[:limit], "byte")]


def _point_text(kind, n):
    if kind == "lines":
        count = corpus.LINE_TREE_BYTES // n
        return f"lines of {n:,} B ({count:,} {'line and hit' if count == 1 else 'lines and hits'})"
    return f"{n:,} {kind}"


def _measure(bench, kind, n, runs):
    root = corpus.scaling_tree(bench.cache / "scaling", kind, n)
    bench.warm(root)
    return bench.hyperfine(f"scaling-{kind}-{n}", bench.generated_commands(root), runs=runs, warmup=1,
                           ignore_failure=kind == "files")


def _unit_costs(kind, points):
    """Per point and program: the marginal µs per file or hit since the previous point, or for
    line length ns per byte; None where there is none. Each comes with whether its step changed
    the time by less than a run's noise: such a marginal means nothing, and no growth is judged
    from such a step."""
    costs = []
    for i, (n, med) in enumerate(points):
        row = {}
        for label, _ in PROGRAMS:
            if label not in med or (i == 0 and kind != "lines"):
                row[label] = None
                continue
            prev_n, prev = points[i - 1] if i else (n, med)
            added = med[label] - prev[label]
            if kind == "lines":
                row[label] = (med[label] / corpus.LINE_TREE_BYTES * 1e9,
                              i > 0 and abs(added) < NOISE_SECONDS)
            else:
                row[label] = (added / (n - prev_n) * 1e6, abs(added) < NOISE_SECONDS)
        costs.append(row)
    return costs


def _cost_text(kind, cost, per):
    if cost is None:
        return ""
    value, noise = cost
    # Time per byte is meaningful at every point; a marginal of a step within noise is not.
    return f"({value:.2g} {per}, within noise)" if noise and kind != "lines" else f"{value:.3g} {per}"


def _growth(kind, unit, points, costs):
    """Steps whose cost per unit grew by more than GROWTH_LIMIT over the previous step's."""
    found = []
    for i in range(1, len(points)):
        for label, name in PROGRAMS:
            before, now = costs[i - 1].get(label), costs[i].get(label)
            if before is None or now is None or before[0] <= 0 or now[1] or (
                    before[1] and kind != "lines"):
                continue
            if now[0] > GROWTH_LIMIT * before[0]:
                found.append(f"{name}: {_point_text(kind, points[i - 1][0])} → "
                             f"{_point_text(kind, points[i][0])}: {before[0]:.3g} → {now[0]:.3g} "
                             f"{'ns/byte' if kind == 'lines' else 'µs/' + unit}")
    return found


def table(bench):
    """The table's lines, and the steps whose cost per unit grew faster than linearly."""
    runs = min(5, bench.opts.runs)
    lines = [f"How the cost grows (median of {runs} run{'s' if runs > 1 else ''}, warm cache, all cores, `*.c` "
             f"`{corpus.SCALING_KEYWORD}`). Files: small files without the keyword, 100 to a "
             f"folder; marginal = time difference / file difference. Hits: {corpus.HIT_TREE_FILES} "
             f"files of {corpus.HIT_TREE_LINES:,} lines, the same bytes at every point, the hits "
             f"spread evenly; marginal per hit. Line length: one file of "
             f"{corpus.LINE_TREE_BYTES:,} bytes at every point, every line ending in the keyword "
             f"(so the lines and hits fall as the lines grow); the cost is time / bytes.", "",
             "| series | point | KTR engine s | KTR window s | rg s | engine per unit "
             "| window per unit | rg per unit |",
             "|---|---|---:|---:|---:|---:|---:|---:|"]
    grown = []
    for kind, counts, unit in _series(bench):
        points = []
        for n in counts:
            print(f"bench: scaling, {_point_text(kind, n)} ...", flush=True)
            points.append((n, _measure(bench, kind, n, runs)))
        costs = _unit_costs(kind, points)
        per = "ns/byte" if kind == "lines" else f"µs/{unit}"
        for (n, med), cost in zip(points, costs):
            times = " | ".join("-" if label not in med else f"{med[label]:.3f}"
                               for label, _ in PROGRAMS)
            units = " | ".join(_cost_text(kind, cost[label], per) for label, _ in PROGRAMS)
            lines.append(f"| {kind} | {_point_text(kind, n)} | {times} | {units} |")
        grown += _growth(kind, unit, points, costs)
    lines.append("")
    if grown:
        lines.append(f"Cost per unit grew more than {GROWTH_LIMIT:g}× from one step to the next "
                     f"(GROWS FASTER THAN LINEARLY; steps adding less than {NOISE_SECONDS} s "
                     f"not judged):")
        lines += [f"- {g}" for g in grown]
    else:
        lines.append(f"No step's cost per unit is more than {GROWTH_LIMIT:g}× the previous "
                     f"step's (steps adding less than {NOISE_SECONDS} s are noise and not judged).")
    return lines, grown

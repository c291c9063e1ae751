#!/usr/bin/env python3
"""KTR against ripgrep and GNU grep: timings with hyperfine, counts, memory, event-loop gaps,
cold cache, few cores, and how the cost grows.

Normally started by scripts/bench, which installs the tools, extracts the kernel tree and builds
ktr_bench first. Each part is an option; without one, the main table runs; --all runs every part
in one sitting and writes them together to results/ALL.md.
"""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import corpus  # noqa: E402
import hitcheck  # noqa: E402
import machine  # noqa: E402
import scaling  # noqa: E402
from machine import Placement  # noqa: E402
from targets import Targets  # noqa: E402


@dataclass(frozen=True)
class Query:
    key: str
    wildcard: str
    keyword: str
    ignore_case: bool
    mode: str = ""  # "" plain, "w" whole word, "r" regular expression
    # rg's globs for a wildcard that is no single glob: names to take, "!**/NAME/**" folders to
    # leave out (grep: --include and --exclude-dir).
    globs: tuple = ()

    @property
    def name_glob(self):
        """The glob file names are taken by."""
        return next((g for g in self.globs if not g.startswith("!")), self.wildcard)

    @property
    def excluded_folders(self):
        """The folder names left out wherever they are."""
        return {g[len("!**/"):-len("/**")] for g in self.globs if g.startswith("!**/") and g.endswith("/**")}

    @property
    def label(self):
        case = "case ignored" if self.ignore_case else "case counts"
        mode = {"": "", "w": ", whole word", "r": ", regex"}[self.mode]
        return f"{self.wildcard} {self.keyword} ({case}{mode})"

    @property
    def short(self):
        """The keyword, or the query's key where the keyword alone does not tell it apart."""
        return self.keyword if not self.mode and not self.globs else self.key

    @property
    def cell(self):
        """The label in a Markdown table cell, where a '|' would end the cell."""
        return self.label.replace("|", "\\|")

    @property
    def code_cell(self):
        """Wildcard and keyword as code in a table cell, -i when case is ignored, the mode."""
        mode = {"": "", "w": " (whole word)", "r": " (regex)"}[self.mode]
        text = f"`{self.wildcard}` `{self.keyword}`{' -i' if self.ignore_case else ''}{mode}"
        return text.replace("|", "\\|")


MAIN_QUERIES = [
    Query("mutex_lock", "*.c", "mutex_lock", False),
    Query("spin_lock_i", "*.c", "Spin_Lock_Irqsave", True),
    Query("export_gpl", "*.*", "EXPORT_SYMBOL_GPL", False),
    Query("int", "*.c", "int", False),
]
# The keyword modes, and a wildcard that leaves folders out.
MODE_QUERIES = [
    Query("word_mutex", "*.c", "mutex_lock", False, "w"),
    Query("re_mutex", "*.c", r"mutex_(lock|unlock)\(", False, "r"),
    Query("re_alt_i", "*.c", "spin_lock_irqsave|mutex_unlock", True, "r"),
    Query("re_class", "*.*", "[A-Z]{4,}_[0-9]+", False, "r"),
    Query("re_anchor", "*.*", "^static inline", False, "r"),
    Query("no_drivers", "*.c \\an */drivers/*", "mutex_lock", False, globs=("*.c", "!**/drivers/**")),
]
QUERIES = MAIN_QUERIES + MODE_QUERIES
# The query of the generated trees (small tree, scaling).
GENERATED_QUERY = Query("generated", "*.c", corpus.SCALING_KEYWORD, False)


class Bench:
    def __init__(self, opts):
        self.opts = opts
        self.ktr = str(Path(opts.ktr).resolve())
        self.cache = Path(opts.cache).resolve()
        self.linux = self.cache / "linux"
        self.out = Path(opts.results).resolve() if opts.results else self.cache / "results"
        self.out.mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ)
        # Qt warns without a runtime folder; give it a private one.
        runtime = Path(tempfile.gettempdir()) / f"ktr-bench-runtime-{os.getuid()}"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env.setdefault("XDG_RUNTIME_DIR", str(runtime))
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.has_window = opts.window and self._window_available()
        self.report = []
        self.targets = Targets()
        self.part = []

    # ---- commands -------------------------------------------------------------------------

    def ktr_cmd(self, root, wildcard, keyword, ignore_case, window=False, rows=False, mode=""):
        args = [self.ktr]
        if rows:
            args.append("--rows")
        if window:
            args.append("--window")
        args += [str(root), wildcard, keyword, ("t" if ignore_case else "b") + mode]
        return args

    @staticmethod
    def rg_cmd(root, wildcard, keyword, ignore_case, extra=(), mode="", globs=()):
        # A plain keyword is a fixed string for rg (-F), a whole word also -w; an expression
        # goes as it is.
        flags = {"": ["-F"], "w": ["-F", "-w"], "r": []}[mode]
        args = ["rg", "-uuu", "-n", *flags, *extra]
        if ignore_case:
            args.append("-i")
        for glob in globs or ([wildcard] if wildcard != "*.*" else []):
            args += ["-g", glob]
        return args + ["--", keyword, str(root)]

    @staticmethod
    def grep_cmd(root, wildcard, keyword, ignore_case, mode="", globs=()):
        # grep's Perl-compatible expressions (-P) read the benchmark's patterns as KTR does.
        flags = {"": ["-F"], "w": ["-F", "-w"], "r": ["-P"]}[mode]
        args = ["grep", "-rn", *flags]
        if ignore_case:
            args.append("-i")
        for glob in globs or ([wildcard] if wildcard != "*.*" else []):
            if glob.startswith("!**/") and glob.endswith("/**"):
                args.append(f"--exclude-dir={glob[len('!**/'):-len('/**')]}")
            else:
                args.append(f"--include={glob}")
        return args + ["--", keyword, str(root)]

    # A query's command for each program, over the kernel tree unless another root is given.
    def ktr_query(self, q, root=None, **kw):
        return self.ktr_cmd(root or self.linux, q.wildcard, q.keyword, q.ignore_case, mode=q.mode, **kw)

    def rg_query(self, q, extra=(), root=None):
        return self.rg_cmd(root or self.linux, q.wildcard, q.keyword, q.ignore_case, extra, q.mode, q.globs)

    def grep_query(self, q):
        return self.grep_cmd(self.linux, q.wildcard, q.keyword, q.ignore_case, q.mode, q.globs)

    def _window_available(self):
        probe = subprocess.run([self.ktr, "--window", "/", "*.none", "x", "b"], env=self.env,
                               capture_output=True, text=True)
        if "built without the search window" in probe.stderr:
            print("bench: ktr_bench has no search window; window columns are skipped",
                  file=sys.stderr)
            return False
        return True

    def ktr_stats(self, args):
        """Runs ktr_bench once; the key=value pairs of its last stderr line."""
        proc = subprocess.run(args, env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True, errors="replace")
        lines = proc.stderr.strip().splitlines()
        stats = {}
        for item in (lines[-1].split() if lines else []):
            key, _, value = item.partition("=")
            stats[key] = float(value) if "." in value else int(value)
        stats["rc"] = proc.returncode
        return stats

    # ---- hyperfine ------------------------------------------------------------------------

    @staticmethod
    def rounds(runs):
        """How the runs are split into rounds: from 9 runs on, a round per run, so that a change
        of load during a comparison falls on every program alike, not on the one measured then
        (on a shared virtual machine the load changes within seconds)."""
        if runs < 9:
            return [runs]
        return [1] * runs

    def rounds_text(self, runs=None):
        rounds = self.rounds(runs or self.opts.runs)
        if len(rounds) == 1:
            return "one round"
        if all(count == 1 for count in rounds):
            return "the programs run in turn, one run each, their order turned each round"
        return f"rounds of {'+'.join(map(str, rounds))} runs, the programs' order turned each round"

    def hyperfine(self, name, commands, runs=None, warmup=None, ignore_failure=False,
                  placement=Placement()):
        """Medians in seconds of the named commands, measured side by side: in rounds, the
        order of the commands turned by one each round; the medians are over all runs.
        ignore_failure: for searches that find nothing (rg and grep then exit with 1)."""
        runs = runs or self.opts.runs
        warmup = self.opts.warmup if warmup is None else warmup
        if placement.cold:
            warmup = 0  # a warm-up run would only warm what the next run's drop empties
        times = {label: [] for label, _ in commands}
        for turn, count in enumerate(self.rounds(runs)):
            export = self.out / f"hyperfine-{name}.round.json"
            cmd = ["hyperfine", "--style", "basic" if self.opts.verbose else "none",
                   "--output=pipe", "--runs", str(count), "--warmup", str(warmup if turn == 0 else 0),
                   "--export-json", str(export)]
            if ignore_failure:
                cmd.append("--ignore-failure")
            if placement.cold:
                cmd += ["--prepare", machine.DROP_CACHES]
            turned = commands[turn % len(commands):] + commands[:turn % len(commands)]
            for label, args in turned:
                cmd += ["-n", label, shlex.join(placement.wrap(args))]
            subprocess.run(cmd, env=self.env, check=True,
                           stdout=None if self.opts.verbose else subprocess.DEVNULL)
            for r in json.loads(export.read_text())["results"]:
                times[r["command"]] += r["times"]
            export.unlink()
        med = {label: statistics.median(t) for label, t in times.items()}
        (self.out / f"hyperfine-{name}.json").write_text(json.dumps(
            {"placement": placement.text, "rounds": self.rounds(runs), "results": [
                {"command": label, "median": med[label], "times": t} for label, t in times.items()]},
            indent=1))
        return med

    # ---- parts ----------------------------------------------------------------------------

    def warm(self, root):
        """Reads every file once so that all tools find the tree in the page cache."""
        subprocess.run(f"find {shlex.quote(str(root))} -type f -print0 | "
                       f"xargs -0 -P {os.cpu_count()} -n 200 cat >/dev/null",
                       shell=True, check=False)

    def selected_queries(self, default=QUERIES):
        if not self.opts.queries:
            return default
        keys = self.opts.queries.split(",")
        chosen = [q for q in QUERIES if q.key in keys]
        if len(chosen) != len(keys):
            sys.exit(f"bench: queries are {', '.join(q.key for q in QUERIES)}")
        return chosen

    def query_commands(self, q, grep=False, root=None):
        """The query's command for each program compared (grep only on the kernel tree)."""
        commands = [("ktr", self.ktr_query(q, root))]
        if self.has_window:
            commands.append(("ktr-window", self.ktr_query(q, root, window=True)))
        commands.append(("rg", self.rg_query(q, root=root)))
        if grep:
            commands.append(("grep", self.grep_query(q)))
        return commands

    def generated_commands(self, root):
        """The commands compared on a generated tree (small tree, scaling)."""
        return self.query_commands(GENERATED_QUERY, root=root)

    def table(self, queries=MAIN_QUERIES, placement=Placement(), title="Main table"):
        """One row per query: KTR's engine and window, rg, and grep unless the cache is cold or
        the cores are few (grep is single-threaded, and its cold runs would take most of the
        time), with the ratios."""
        if placement.cold:
            problem = machine.drop_caches_problem()
            if problem:
                print(f"bench: cold cache part skipped: {problem}", file=sys.stderr)
                self.emit([f"{title}, {placement.text}: not measured, {problem}."])
                return
        else:
            self.warm(self.linux)
        grep = self.opts.grep and not placement.cold and not placement.cores
        rows = []
        for q in self.selected_queries(queries):
            print(f"bench: {q.label}, {placement.text} ...", file=sys.stderr)
            med = self.hyperfine(f"table{placement.suffix}-{q.key}", self.query_commands(q, grep),
                                 placement=placement)
            stats = self.ktr_stats(self.ktr_query(q))
            stats["rg_matches"] = hitcheck.rg_matches(self, q)
            rows.append((q, med, stats))

        def s(v):
            return "-" if v is None else f"{v:.3f}"

        def r(a, b):
            return "-" if a is None or b is None else f"{a / b:.2f}"

        ratios = [("engine/rg", "ktr", "rg"), ("window/rg", "ktr-window", "rg")]
        columns = [("KTR engine s", "ktr"), ("KTR window s", "ktr-window"), ("rg s", "rg")]
        if grep:
            columns.append(("grep s", "grep"))
            ratios += [("engine/grep", "ktr", "grep"), ("window/grep", "ktr-window", "grep")]
        warmup = "no warm-up runs" if placement.cold else f"{self.opts.warmup} warm-up runs"
        lines = [
            f"{title}: Linux 6.1 tree ({self.tree_size()}), {placement.text}, "
            f"median of {self.opts.runs} runs (hyperfine, {warmup}, {self.rounds_text()})",
            "",
            "| query | KTR hits | rg matches | " + " | ".join(c for c, _ in columns) + " | "
            + " | ".join(c for c, _, _ in ratios) + " |",
            "|---|" + "---:|" * (2 + len(columns) + len(ratios)),
        ]
        for q, med, stats in rows:
            lines.append(f"| {q.code_cell} | {stats.get('hits', '?')} | {stats['rg_matches']} | "
                         + " | ".join(s(med.get(k)) for _, k in columns) + " | "
                         + " | ".join(r(med.get(a), med.get(b)) for _, a, b in ratios) + " |")
        lines += ["", "KTR hits: occurrences reported by the engine; rg matches: rg -a "
                  "--count-matches over the same files (see --check)."]
        # Ahead of ripgrep where a user waits most (warm cache, every core), level with it elsewhere.
        limit = 0.8 if title == "Main table" and not placement.cold and not placement.cores else 1.0
        for name, a, b in ratios[:2]:
            self.targets.ratios(f"{title}, {placement.text}: {name.replace('/', ' / ')}, each query", limit,
                                [(q.short, med[a] / med[b] if a in med and b in med else None)
                                 for q, med, _ in rows])
        if placement.cores:
            lines.append(f"Every program runs under taskset; ktr_bench sizes its look-ahead pool by "
                         f"QThread::idealThreadCount, which counts the cores of the affinity mask "
                         f"({placement.cores} here), and rg its threads the same way.")
        if placement.cold:
            lines.append("The drop empties the kernel's whole page cache, the programs' own files "
                         "included: each run starts as after a reboot, except for what a disk or "
                         "a virtual machine's host keeps below the kernel.")
        self.emit(lines)

    def modes(self):
        self.table(MODE_QUERIES, title="Keyword modes and a folder exclusion")

    def tree_size(self):
        files = subprocess.run(f"find {shlex.quote(str(self.linux))} -type f | wc -l", shell=True,
                               capture_output=True, text=True).stdout.strip()
        size = subprocess.run(["du", "-sh", str(self.linux)], capture_output=True,
                              text=True).stdout.split()[0]
        return f"{files} files, {size}"

    def rss(self):
        q = next(q for q in QUERIES if q.key == "int")
        self.warm(self.linux)
        commands = [("KTR engine", self.ktr_cmd(self.linux, q.wildcard, q.keyword, False))]
        if self.has_window:
            commands.append(("KTR window (all rows held)",
                             self.ktr_cmd(self.linux, q.wildcard, q.keyword, False, window=True)))
        commands.append(("rg", self.rg_cmd(self.linux, q.wildcard, q.keyword, False)))
        lines = [f"Peak memory (RSS, /usr/bin/time -v, median of 3) for {q.label}:", "",
                 "| program | peak RSS MB |", "|---|---:|"]
        for label, args in commands:
            mb = statistics.median(self.peak_rss(args) for _ in range(3))
            lines.append(f"| {label} | {mb:.0f} |")
            if label.startswith("KTR window"):
                self.targets.add("`int` peak RSS of the window, rows held, ≤ 200 MB", f"{mb:.0f} MB",
                                 mb <= 200)
        self.emit(lines)

    def peak_rss(self, args):
        proc = subprocess.run(["/usr/bin/time", "-v", *args], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                              errors="replace")
        for line in proc.stderr.splitlines():
            if "Maximum resident set size" in line:
                return int(line.split(":")[1]) / 1024
        raise RuntimeError(f"no RSS from /usr/bin/time: {proc.stderr[-500:]}")

    def maxgap(self):
        if not self.has_window:
            return
        self.warm(self.linux)
        lines = ["Longest event-loop wait during a window search (maxgap_ms, 5 runs, warm cache, "
                 "all cores):", "",
                 "| query | hits | median ms | max ms |", "|---|---:|---:|---:|"]
        medians, worst = [], []
        for q in self.selected_queries():
            gaps, hits = [], None
            for _ in range(5):
                st = self.ktr_stats(self.ktr_query(q, window=True))
                gaps.append(st.get("maxgap_ms", float("nan")))
                hits = st.get("hits")
            lines.append(f"| {q.cell} | {hits} | {statistics.median(gaps):.1f} | {max(gaps):.1f} |")
            medians.append(statistics.median(gaps))
            worst.append(max(gaps))
        self.targets.add("`maxgap_ms` ≤ 30, each query (5 runs)",
                         f"{min(medians):.1f} to {max(medians):.1f} median, {max(worst):.1f} at most",
                         max(worst) <= 30)
        self.emit(lines)

    def bigfile(self):
        """The 1 GiB file on one core: KTR, rg -j1 and cat, all pinned to the same core."""
        big = corpus.big_file(self.cache / "bigfile", self.linux)
        folder = big.parent
        keyword = corpus.BIG_KEYWORD
        subprocess.run(["cat", str(big)], stdout=subprocess.DEVNULL, check=True)
        commands = [("ktr", self.ktr_cmd(folder, "*.txt", keyword, False))]
        if self.has_window:
            commands.append(("ktr-window", self.ktr_cmd(folder, "*.txt", keyword, False,
                                                        window=True)))
        commands += [("rg-j1", ["rg", "-j1", "-n", "-F", "--", keyword, str(big)]),
                     ("cat", ["sh", "-c", f"cat {shlex.quote(str(big))} >/dev/null"])]
        one_core = Placement(cores=1)
        med = self.hyperfine("bigfile", commands, placement=one_core)
        stats = self.ktr_stats(self.ktr_cmd(folder, "*.txt", keyword, False))
        rss = self.peak_rss(one_core.wrap(self.ktr_cmd(folder, "*.txt", keyword, False)))
        lines = [f"One generated {big.stat().st_size / 2**30:.2f} GiB text file, rare keyword "
                 f"({stats.get('hits')} hits), warm cache, every program pinned to one core "
                 f"(`{' '.join(one_core.wrap([]))}`), median of {self.opts.runs} runs; "
                 f"KTR engine peak RSS {rss:.0f} MB:", "",
                 "| program | median s | KTR engine / it | KTR window / it |", "|---|---:|---:|---:|"]
        names = {"ktr": "KTR engine", "ktr-window": "KTR window", "rg-j1": "`rg -j1 -n -F`",
                 "cat": "`cat FILE >/dev/null`"}
        for label, _ in commands:
            if label.startswith("ktr"):
                lines.append(f"| {names[label]} | {med[label]:.3f} | | |")
                continue
            w = med.get("ktr-window")
            lines.append(f"| {names[label]} | {med[label]:.3f} | {med['ktr'] / med[label]:.2f} | "
                         f"{'-' if w is None else f'{w / med[label]:.2f}'} |")
        for label in ("ktr", "ktr-window"):
            if label in med:
                rg, cat = med[label] / med["rg-j1"], med[label] / med["cat"]
                self.targets.add(f"1 GiB file, one core, {names[label]}: ≤ 0.9× `rg -j1`, ≤ 1.5× `cat`",
                                 f"{rg:.2f}× and {cat:.2f}×", rg <= 0.9 and cat <= 1.5)
        self.emit(lines)

    def smalltree(self):
        """Ten small files: what is left is each program's fixed cost, the window's start-up
        against the engine's above all."""
        root = corpus.small_tree(self.cache / "smalltree")
        self.warm(root)
        keyword = corpus.SCALING_KEYWORD
        med = self.hyperfine("smalltree", self.generated_commands(root))
        stats = self.ktr_stats(self.ktr_query(GENERATED_QUERY, root))
        e, w, rg = med["ktr"], med.get("ktr-window"), med["rg"]

        def opt(v):
            return "-" if v is None else v

        lines = [f"A tree of {corpus.SMALL_TREE_FILES} small C files, `*.c` `{keyword}` "
                 f"({stats.get('hits')} hits in {stats.get('files')} files), warm cache, "
                 f"median of {self.opts.runs} runs:", "",
                 "| KTR engine s | KTR window s | rg s | window/engine | window - engine ms "
                 "| engine/rg | window/rg |", "|---:|---:|---:|---:|---:|---:|---:|",
                 f"| {e:.4f} | {opt(w and f'{w:.4f}')} | {rg:.4f} | {opt(w and f'{w / e:.2f}')} "
                 f"| {opt(w and f'{(w - e) * 1000:.1f}')} | {e / rg:.2f} | {opt(w and f'{w / rg:.2f}')} |"]
        if w is not None:
            self.targets.add(f"{corpus.SMALL_TREE_FILES}-file tree: window / engine ≤ 1.3",
                             f"{w / e:.2f} ({(w - e) * 1000:.1f} ms more)", w / e <= 1.3)
        self.emit(lines)

    def scaling(self):
        lines, grown = scaling.table(self)
        self.targets.add("cost per file, per hit and per byte of line flat (no step's more than "
                         f"{scaling.GROWTH_LIMIT:g}× the previous one's)",
                         "; ".join(grown) if grown else "flat", not grown)
        self.emit(lines)

    def check(self):
        lines = ["Hit counts: KTR occurrences against ripgrep matches (rg --count-matches, with "
                 "links to files added), and rows against rg -o --column:", ""]
        lines += hitcheck.run(self, self.selected_queries())
        self.emit(lines)

    # ---- output ---------------------------------------------------------------------------

    def emit(self, lines):
        text = "\n".join(lines) + "\n"
        print(text, flush=True)
        self.report.append(text)
        self.part.append(text)

    def save(self, name, load_before):
        """Writes results/NAME.md: one part's figures, with the machine and the load."""
        text = "\n".join(machine.header(load_before, machine.load_average()) + ["", *self.part])
        (self.out / f"{name}.md").write_text(text)
        self.part = []

    def save_run(self, names, load_before, started):
        """Writes the whole run, in the order it ran, to latest.md and, for --all, ALL.md."""
        minutes = (time.monotonic() - started) / 60
        head = machine.header(load_before, machine.load_average())
        head += [f"parts: {', '.join(names)}; run time {minutes:.1f} min", ""]
        targets = "\n".join(self.targets.lines())
        if targets:
            print(targets + "\n", flush=True)
        text = "\n".join(head + self.report + [targets])
        for name in (["ALL", "latest"] if self.opts.all else ["latest"]):
            (self.out / f"{name}.md").write_text(text)
        print(f"bench: {minutes:.1f} min; report saved in {self.out / 'latest.md'}", file=sys.stderr)


# Rough minutes of a part on 15 idle cores at 15 runs a command, its inputs already generated,
# and of generating them the first time; a table's are per query, by its conditions. For the
# estimate printed at the start only.
QUERY_MINUTES = {"warm": 0.6, "warm-modes": 0.8, "cold": 1.4, "cores": 1.0}
PART_MINUTES = {"bigfile": (0.5, 0.3), "smalltree": (0.1, 0), "rss": (0.3, 0), "maxgap": (0.6, 0),
                "scaling": (4.0, 1.5), "check": (1.5, 0)}


def estimate_minutes(bench, steps):
    total = 0.0
    inputs = {"bigfile": bench.cache / "bigfile.complete",
              "scaling": bench.cache / "scaling" / f"files-{corpus.SCALING_FILES[-1]}.complete"}
    for _, method, kwargs in steps:
        scale = bench.opts.runs / 15
        if method in ("table", "modes"):
            placement = kwargs.get("placement", Placement())
            queries = bench.selected_queries(
                MODE_QUERIES if method == "modes" else kwargs.get("queries", MAIN_QUERIES))
            kind = "cold" if placement.cold else "cores" if placement.cores else (
                "warm-modes" if queries is MODE_QUERIES else "warm")
            total += QUERY_MINUTES[kind] * len(queries) * scale
            continue
        measure, generate = PART_MINUTES[method]
        if method in ("rss", "maxgap", "check"):
            scale = 1.0
        if method == "scaling":
            scale = min(5, bench.opts.runs) / 5
        total += measure * scale + (generate if method in inputs and not inputs[method].exists() else 0)
    return total


def plan(opts):
    """The parts to run, in order: (saved name, method, arguments)."""
    placement = Placement(cores=opts.cores, cold=opts.cold)
    if opts.all:
        few = Placement(cores=opts.cores or 2)
        return [("table", "table", {}),
                ("table-cold", "table", {"placement": Placement(cold=True),
                                         "title": "Main table, cold cache"}),
                (f"table{few.suffix}", "table", {"placement": few,
                                                 "title": f"Main table, {few.cores} cores"}),
                ("modes", "modes", {}), ("bigfile", "bigfile", {}), ("smalltree", "smalltree", {}),
                ("rss", "rss", {}), ("maxgap", "maxgap", {}), ("scaling", "scaling", {}),
                ("check", "check", {})]
    chosen = []
    for name in ("table", "modes", "bigfile", "smalltree", "rss", "maxgap", "scaling", "check"):
        if getattr(opts, name):
            chosen.append(name)
    if not chosen:
        chosen = ["table"]
    steps = []
    for name in chosen:
        if name in ("table", "modes") and placement != Placement():
            title = {"table": "Main table", "modes": "Keyword modes and a folder exclusion"}[name]
            steps.append((name + placement.suffix, "table",
                          {"placement": placement, "title": title,
                           **({"queries": MODE_QUERIES} if name == "modes" else {})}))
        else:
            steps.append((name, name, {}))
    return steps


def main():
    p = argparse.ArgumentParser(
        prog="scripts/bench",
        description="Benchmarks KTR (ktr_bench) against ripgrep and GNU grep on the Linux kernel "
                    "tree. Without a part option, runs the main table. Each part's table is saved "
                    "as bench/cache/results/PART.md, the whole run as latest.md (and ALL.md for "
                    "--all).")
    p.add_argument("--ktr", default="build/bin/ktr_bench", help="the ktr_bench to measure")
    p.add_argument("--cache", default="bench/cache", help="folder of the trees and results")
    p.add_argument("--build-dir", help="build folder (scripts/bench only; default build/)")
    p.add_argument("--results", help="folder of the saved tables (default CACHE/results)")
    parts = p.add_argument_group("parts (any combination)")
    parts.add_argument("--table", action="store_true",
                       help="the main table: four queries, KTR engine and window, rg, grep (default)")
    parts.add_argument("--modes", action="store_true",
                       help="the whole-word and regular-expression queries and a folder exclusion")
    parts.add_argument("--check", action="store_true", help="hit counts and rows against rg")
    parts.add_argument("--rss", action="store_true", help="peak memory of the int query")
    parts.add_argument("--maxgap", action="store_true", help="maxgap_ms of each query")
    parts.add_argument("--bigfile", action="store_true",
                       help="a 1 GiB file on one core against rg -j1 and cat")
    parts.add_argument("--smalltree", action="store_true",
                       help="ten small files: the window's fixed cost against the engine's")
    parts.add_argument("--scaling", action="store_true",
                       help="time against files, hits and line length")
    parts.add_argument("--all", action="store_true",
                       help="every part in one run, the main table also cold and on 2 cores "
                            "(or --cores N); 15 runs a command unless --runs")
    cond = p.add_argument_group("conditions of --table and --modes")
    cond.add_argument("--cold", action="store_true",
                      help="drop the page cache before every run (root only; said so when not "
                           "possible)")
    cond.add_argument("--cores", type=int, metavar="N",
                      help="run every program on the first N cores (taskset)")
    p.add_argument("--runs", type=int, help="hyperfine runs per command (10; --all: 15)")
    p.add_argument("--warmup", type=int, default=2, help="hyperfine warm-up runs of a warm part (2)")
    p.add_argument("--queries", help="comma-separated subset: " + ",".join(q.key for q in QUERIES))
    p.add_argument("--scaling-points", type=int, metavar="N",
                   help="only the first N points of each scaling series (quick trials)")
    p.add_argument("--no-grep", dest="grep", action="store_false", help="leave GNU grep out")
    p.add_argument("--no-window", dest="window", action="store_false",
                   help="leave ktr_bench --window out")
    p.add_argument("--plan", action="store_true",
                   help="print the parts and the estimated time, run nothing")
    p.add_argument("-v", "--verbose", action="store_true", help="show hyperfine's progress")
    opts = p.parse_args()
    if opts.runs is None:
        opts.runs = 15 if opts.all else 10
    if opts.cores is not None and opts.cores < 1:
        p.error("--cores needs at least 1")

    started = time.monotonic()
    load_before = machine.load_average()
    bench = Bench(opts)
    steps = plan(opts)
    names = [name for name, _, _ in steps]
    print("\n".join(machine.header(load_before)))
    print(f"parts: {', '.join(names)}; estimated {estimate_minutes(bench, steps):.0f} min "
          f"(rough, on an idle machine)\n", flush=True)
    if opts.plan:
        return
    for name, method, kwargs in steps:
        part_load = machine.load_average()
        part_start = time.monotonic()
        getattr(bench, method)(**kwargs)
        bench.save(name, part_load)
        print(f"bench: {name} took {(time.monotonic() - part_start) / 60:.1f} min", file=sys.stderr)
    bench.save_run(names, load_before, started)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""KTR against ripgrep and GNU grep: timings with hyperfine, counts, memory, event-loop gaps.

Normally started by scripts/bench, which installs the tools, extracts the kernel tree and builds
ktr_bench first. Each part is an option; without one, the main table runs.
"""
import argparse
import json
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import corpus  # noqa: E402
import hitcheck  # noqa: E402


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


QUERIES = [
    Query("mutex_lock", "*.c", "mutex_lock", False),
    Query("spin_lock_i", "*.c", "Spin_Lock_Irqsave", True),
    Query("export_gpl", "*.*", "EXPORT_SYMBOL_GPL", False),
    Query("int", "*.c", "int", False),
    Query("word_mutex", "*.c", "mutex_lock", False, "w"),
    Query("re_mutex", "*.c", r"mutex_(lock|unlock)\(", False, "r"),
    Query("re_alt_i", "*.c", "spin_lock_irqsave|mutex_unlock", True, "r"),
    Query("re_class", "*.*", "[A-Z]{4,}_[0-9]+", False, "r"),
    Query("re_anchor", "*.*", "^static inline", False, "r"),
    Query("no_drivers", "*.c \\an */drivers/*", "mutex_lock", False, globs=("*.c", "!**/drivers/**")),
]


class Bench:
    def __init__(self, opts):
        self.opts = opts
        self.ktr = str(Path(opts.ktr).resolve())
        self.cache = Path(opts.cache).resolve()
        self.linux = self.cache / "linux"
        self.out = self.cache / "results"
        self.out.mkdir(parents=True, exist_ok=True)
        self.env = dict(os.environ)
        # Qt warns without a runtime folder; give it a private one.
        runtime = Path(tempfile.gettempdir()) / f"ktr-bench-runtime-{os.getuid()}"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env.setdefault("XDG_RUNTIME_DIR", str(runtime))
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.has_window = opts.window and self._window_available()
        self.report = []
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

    def rg_query(self, q, extra=()):
        return self.rg_cmd(self.linux, q.wildcard, q.keyword, q.ignore_case, extra, q.mode, q.globs)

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

    def hyperfine(self, name, commands, runs=None, warmup=None, ignore_failure=False):
        """Medians in seconds of the named commands, measured side by side in one run.
        ignore_failure: for searches that find nothing (rg and grep then exit with 1)."""
        runs = runs or self.opts.runs
        warmup = self.opts.warmup if warmup is None else warmup
        export = self.out / f"hyperfine-{name}.json"
        cmd = ["hyperfine", "--style", "basic" if self.opts.verbose else "none",
               "--output=pipe", "--runs", str(runs), "--warmup", str(warmup),
               "--export-json", str(export)]
        if ignore_failure:
            cmd.append("--ignore-failure")
        for label, args in commands:
            cmd += ["-n", label, shlex.join(args)]
        subprocess.run(cmd, env=self.env, check=True,
                       stdout=None if self.opts.verbose else subprocess.DEVNULL)
        results = json.loads(export.read_text())["results"]
        return {r["command"]: r["median"] for r in results}

    # ---- parts ----------------------------------------------------------------------------

    def warm(self, root):
        """Reads every file once so that all tools find the tree in the page cache."""
        subprocess.run(f"find {shlex.quote(str(root))} -type f -print0 | "
                       f"xargs -0 -P {os.cpu_count()} -n 200 cat >/dev/null",
                       shell=True, check=False)

    def selected_queries(self):
        if not self.opts.queries:
            return QUERIES
        keys = self.opts.queries.split(",")
        chosen = [q for q in QUERIES if q.key in keys]
        if len(chosen) != len(keys):
            sys.exit(f"bench: queries are {', '.join(q.key for q in QUERIES)}")
        return chosen

    def table(self):
        self.warm(self.linux)
        rows = []
        for q in self.selected_queries():
            commands = [("ktr", self.ktr_query(q))]
            if self.has_window:
                commands.append(("ktr-window", self.ktr_query(q, window=True)))
            commands.append(("rg", self.rg_query(q)))
            if self.opts.grep:
                commands.append(("grep", self.grep_query(q)))
            print(f"bench: {q.label} ...", file=sys.stderr)
            med = self.hyperfine(f"table-{q.key}", commands)
            stats = self.ktr_stats(self.ktr_query(q))
            stats["rg_matches"] = hitcheck.rg_matches(self, q)
            rows.append((q, med, stats))

        def s(v):
            return "-" if v is None else f"{v:.3f}"

        def r(a, b):
            return "-" if a is None or b is None else f"{a / b:.2f}"

        lines = [
            f"Main table: Linux 6.1 tree ({self.tree_size()}), warm cache, nproc={os.cpu_count()}, "
            f"median of {self.opts.runs} runs (hyperfine, {self.opts.warmup} warm-up runs)",
            "",
            "| query | KTR hits | rg matches | KTR engine s | KTR window s | rg s | grep s "
            "| engine/rg | window/rg | engine/grep | window/grep |",
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
        ]
        for q, med, stats in rows:
            e, w, g, rgm = med.get("ktr"), med.get("ktr-window"), med.get("grep"), med.get("rg")
            lines.append(f"| `{q.wildcard}` `{q.keyword}` {'-i' if q.ignore_case else ''} "
                         f"| {stats.get('hits', '?')} | {stats['rg_matches']} | {s(e)} | {s(w)} | {s(rgm)} | {s(g)} "
                         f"| {r(e, rgm)} | {r(w, rgm)} | {r(e, g)} | {r(w, g)} |")
        lines += ["", "KTR hits: occurrences reported by the engine; rg matches: rg -a "
                  "--count-matches over the same files (see --check)."]
        self.emit(lines)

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
            lines.append(f"| {label} | {statistics.median(self.peak_rss(args) for _ in range(3)):.0f} |")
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
        lines = ["Longest event-loop wait during a window search (maxgap_ms, 5 runs):", "",
                 "| query | hits | median ms | max ms |", "|---|---:|---:|---:|"]
        for q in self.selected_queries():
            gaps, hits = [], None
            for _ in range(5):
                st = self.ktr_stats(self.ktr_query(q, window=True))
                gaps.append(st.get("maxgap_ms", float("nan")))
                hits = st.get("hits")
            lines.append(f"| {q.label} | {hits} | {statistics.median(gaps):.1f} | {max(gaps):.1f} |")
        self.emit(lines)

    def bigfile(self):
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
        med = self.hyperfine("bigfile", commands, runs=max(5, self.opts.runs // 2))
        stats = self.ktr_stats(self.ktr_cmd(folder, "*.txt", keyword, False))
        rss = self.peak_rss(self.ktr_cmd(folder, "*.txt", keyword, False))
        lines = [f"One generated {big.stat().st_size / 2**30:.2f} GiB text file, rare keyword "
                 f"({stats.get('hits')} hits), warm cache; KTR engine peak RSS {rss:.0f} MB:", "",
                 "| program | median s | KTR engine / it | KTR window / it |", "|---|---:|---:|---:|"]
        for label, _ in commands:
            if label.startswith("ktr"):
                lines.append(f"| {label} | {med[label]:.3f} | | |")
                continue
            w = med.get("ktr-window")
            lines.append(f"| {label} | {med[label]:.3f} | {med['ktr'] / med[label]:.2f} | "
                         f"{'-' if w is None else f'{w / med[label]:.2f}'} |")
        self.emit(lines)

    def scaling(self):
        runs = max(5, self.opts.runs)
        lines = [f"Scaling (median of {runs} runs; marginal cost = time difference / count "
                 "difference):", ""]
        for kind, counts, unit in (("files", corpus.SCALING_FILES, "file"),
                                   ("hits", corpus.SCALING_HITS, "hit")):
            head = "| tree | KTR engine s | KTR window s | rg s | engine µs/" + unit + \
                   " marginal | window µs/" + unit + " marginal | rg µs/" + unit + " marginal |"
            lines += [head, "|---|---:|---:|---:|---:|---:|---:|"]
            prev = None
            for n in counts:
                root = corpus.scaling_tree(self.cache / "scaling", kind, n)
                self.warm(root)
                commands = [("ktr", self.ktr_cmd(root, "*.c", corpus.SCALING_KEYWORD, False))]
                if self.has_window:
                    commands.append(("ktr-window", self.ktr_cmd(root, "*.c", corpus.SCALING_KEYWORD,
                                                                False, window=True)))
                commands.append(("rg", self.rg_cmd(root, "*.c", corpus.SCALING_KEYWORD, False)))
                med = self.hyperfine(f"scaling-{kind}-{n}", commands, runs=runs, warmup=1,
                                     ignore_failure=kind == "files")

                def marginal(label):
                    if prev is None or label not in med:
                        return "-"
                    return f"{(med[label] - prev[1][label]) / (n - prev[0]) * 1e6:.2f}"

                w = med.get("ktr-window")
                lines.append(f"| {n} {kind} | {med['ktr']:.3f} | "
                             f"{'-' if w is None else f'{w:.3f}'} | {med['rg']:.3f} | "
                             f"{marginal('ktr')} | {marginal('ktr-window')} | {marginal('rg')} |")
                prev = (n, med)
            lines.append("")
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

    def save(self, name):
        """Writes results/NAME.md: one part's figures, or with "latest" all of this run."""
        header = f"nproc={os.cpu_count()}  " + "  ".join(tool_versions()) + "\n\n"
        texts = self.report if name == "latest" else self.part
        (self.out / f"{name}.md").write_text(header + "\n".join(texts))
        self.part = []
        if name == "latest":
            print(f"bench: report saved in {self.out / 'latest.md'}", file=sys.stderr)


def tool_versions():
    out = []
    for tool in (["rg", "--version"], ["grep", "--version"], ["hyperfine", "--version"]):
        try:
            out.append(subprocess.run(tool, capture_output=True, text=True).stdout.splitlines()[0])
        except (OSError, IndexError):
            out.append(f"{tool[0]}: missing")
    return out


def main():
    p = argparse.ArgumentParser(
        prog="scripts/bench",
        description="Benchmarks KTR (ktr_bench) against ripgrep and GNU grep on the Linux kernel "
                    "tree. Without a part option, runs the main table.")
    p.add_argument("--ktr", default="build/bin/ktr_bench", help="the ktr_bench to measure")
    p.add_argument("--cache", default="bench/cache", help="folder of the trees and results")
    p.add_argument("--build-dir", help="build folder (scripts/bench only; default build/)")
    parts = p.add_argument_group("parts (any combination)")
    parts.add_argument("--table", action="store_true", help="the main table (default)")
    parts.add_argument("--check", action="store_true", help="hit counts and rows against rg")
    parts.add_argument("--rss", action="store_true", help="peak memory of the int query")
    parts.add_argument("--maxgap", action="store_true", help="maxgap_ms of each query")
    parts.add_argument("--bigfile", action="store_true", help="a 1 GiB file against rg -j1 and cat")
    parts.add_argument("--scaling", action="store_true", help="time against files and hits")
    parts.add_argument("--all", action="store_true", help="every part")
    p.add_argument("--runs", type=int, default=10, help="hyperfine runs per command (10)")
    p.add_argument("--warmup", type=int, default=2, help="hyperfine warm-up runs (2)")
    p.add_argument("--queries", help="comma-separated subset: " + ",".join(q.key for q in QUERIES))
    p.add_argument("--no-grep", dest="grep", action="store_false", help="leave GNU grep out")
    p.add_argument("--no-window", dest="window", action="store_false",
                   help="leave ktr_bench --window out")
    p.add_argument("-v", "--verbose", action="store_true", help="show hyperfine's progress")
    opts = p.parse_args()

    chosen = [name for name in ("table", "check", "rss", "maxgap", "bigfile", "scaling")
              if opts.all or getattr(opts, name)]
    bench = Bench(opts)
    print(f"nproc={os.cpu_count()}  " + "  ".join(tool_versions()) + "\n")
    for name in chosen or ["table"]:
        getattr(bench, name)()
        bench.save(name)
    bench.save("latest")


if __name__ == "__main__":
    main()

"""The machine a run measures on, and the conditions a part runs under (cold cache, few cores).

A part's conditions are one Placement: the cores its programs may use (taskset) and whether the
page cache is dropped before each run (hyperfine --prepare).
"""
import os
import platform
import subprocess
from dataclasses import dataclass

DROP_CACHES = "sync; echo 3 > /proc/sys/vm/drop_caches"


def tool_versions():
    out = []
    for tool in (["rg", "--version"], ["grep", "--version"], ["hyperfine", "--version"]):
        try:
            out.append(subprocess.run(tool, capture_output=True, text=True).stdout.splitlines()[0])
        except (OSError, IndexError):
            out.append(f"{tool[0]}: missing")
    return out


def allowed_cpus():
    return sorted(os.sched_getaffinity(0))


def load_average():
    return "{:.2f} {:.2f} {:.2f}".format(*os.getloadavg())


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def header(load_before, load_after=None):
    """The lines that open a saved table: machine, tools, and the load around the measuring."""
    load = f"load average before {load_before}"
    if load_after is not None:
        load += f", after {load_after}"
    return [f"nproc={os.cpu_count()} (this process may use {len(allowed_cpus())}), {cpu_model()}, "
            f"kernel {platform.release()}",
            "  ".join(tool_versions()),
            load]


def drop_caches_problem():
    """Why the page cache cannot be dropped here, or None when it can (it is dropped once to
    find out)."""
    if os.geteuid() != 0:
        return f"not root (uid {os.geteuid()}), so the page cache cannot be dropped"
    proc = subprocess.run(["sh", "-c", DROP_CACHES], capture_output=True, text=True)
    if proc.returncode != 0:
        return f"writing /proc/sys/vm/drop_caches failed: {proc.stderr.strip() or proc.returncode}"
    return None


@dataclass(frozen=True)
class Placement:
    """Where and how a part's programs run: on the first `cores` cores this process may use
    (None: all of them), with the page cache dropped before every run when `cold`."""
    cores: int = None
    cold: bool = False

    def wrap(self, args):
        if self.cores is None:
            return list(args)
        cpus = allowed_cpus()
        if self.cores > len(cpus):
            raise SystemExit(f"bench: --cores {self.cores}, but only {len(cpus)} cores are allowed")
        return ["taskset", "-c", ",".join(map(str, cpus[: self.cores])), *args]

    @property
    def suffix(self):
        """The part's file name suffix: table-cold, table-cores2, table-cold-cores2."""
        return ("-cold" if self.cold else "") + (f"-cores{self.cores}" if self.cores else "")

    @property
    def text(self):
        cache = "cold cache (page cache dropped before every run)" if self.cold else "warm cache"
        cores = f"{self.cores} cores (taskset)" if self.cores else f"all {len(allowed_cpus())} cores"
        return f"{cache}, {cores}"

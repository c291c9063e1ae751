"""The figures a run is judged by, gathered from its parts into one table at its end."""


class Targets:
    def __init__(self):
        self.rows = []  # (target, figure, met)

    def add(self, target, figure, met):
        """met: True, False, or None where the figure has no limit to meet."""
        self.rows.append((target, figure, met))

    def ratios(self, target, limit, named):
        """A ratio for each of several queries, each to be at most limit; named: (name, ratio)."""
        named = [(n, r) for n, r in named if r is not None]
        if not named:
            return
        low, high = min(named, key=lambda p: p[1]), max(named, key=lambda p: p[1])
        figure = f"{high[1]:.2f} (`{high[0]}`)" if low is high else \
            f"{low[1]:.2f} (`{low[0]}`) to {high[1]:.2f} (`{high[0]}`)"
        over = [n for n, r in named if r > limit]
        if over and len(named) > 1:
            met = f"no ({len(over)} of {len(named)}: {', '.join(f'`{n}`' for n in over)})"
        else:
            met = not over
        self.add(f"{target} ≤ {limit:.1f}", figure, met)

    def lines(self):
        if not self.rows:
            return []
        out = ["Targets, from the figures above:", "", "| target | this run | met |",
               "|---|---|---|"]
        for target, figure, met in self.rows:
            verdict = {True: "yes", False: "no", None: "-"}.get(met, met)
            out.append(f"| {target} | {figure} | {verdict} |")
        return out

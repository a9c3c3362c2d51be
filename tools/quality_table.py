"""Two sets of runs of one optimiser side by side, as a Markdown table: per
objective and dimension, ERT and successes to 1e-1 and to 1e-8 (with the
report's 95% bootstrap interval of the latter), and the median final error. The table of docs/optimisers.md compares the archive's
runs before and after a change of an optimiser this way:

    python3 tools/quality_table.py --objectives F1,F2,F5,F6,F9 \\
        "before=old/cmaes.n10.jsonl,old/cmaes.n30.jsonl" "after=python/tolvex/archive/cmaes.n10.jsonl,..."
"""
import argparse
import statistics
import sys

import numpy as np

from tolvex import campaign, measures


def runs_of(paths):
    runs = []
    for path in paths:
        for line, record in enumerate(campaign.read_records(path), start=1):
            runs.append(measures.Run(record, "", path, line))
    return runs


def cell_text(runs, target, interval=False):
    value, successes = measures.ert(runs, target)
    if not successes:
        return f"- (0/{len(runs)})"
    text = f"{value:.3g} ({successes}/{len(runs)})"
    if interval:
        low, high = measures.ert_interval(runs, target, np.random.default_rng(measures.BOOTSTRAP_SEED))
        text += f" [{low:.3g}, {high:.3g}]"
    return text


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--objectives", default="F1,F2,F5,F6,F9")
    parser.add_argument("sets", nargs="+", help="NAME=FILE[,FILE...]: one set of records")
    args = parser.parse_args()
    sets = []
    for given in args.sets:
        name, _, files = given.partition("=")
        if not files:
            sys.exit(f"quality_table: {given!r} is not NAME=FILE[,FILE...]")
        sets.append((name, runs_of(files.split(","))))
    wanted = args.objectives.split(",")
    header = ["objective", "n"]
    for name, _ in sets:
        header += [f"{name}: ERT to 1e-1", f"{name}: ERT to 1e-8", f"{name}: median error"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    cells = sorted({(r.objective, r.label, r.dimension) for _, runs in sets for r in runs if r.label in wanted})
    for _, label, n in cells:
        row = [label, str(n)]
        for _, runs in sets:
            here = [r for r in runs if r.label == label and r.dimension == n]
            if not here:
                row += ["", "", ""]
                continue
            row += [cell_text(here, 1e-1), cell_text(here, 1e-8, interval=True),
                    f"{statistics.median(r.final for r in here):.3g}"]
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()

"""python -m tolvex run [--objectives F1,F4|all] [--dims 10,30] [--reps 5] ... [--dask local|ADDRESS]
                      [--ioh DIR] [--log FILE] [--records FILE]
python -m tolvex plot landscape OBJ --out FILE.png [...]
python -m tolvex plot convergence LOG.csv --out FILE.png

`run` writes the same bytes as `tolvex run` with the same options."""
import argparse
import sys


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m tolvex", description="tolvex from Python")
    commands = parser.add_subparsers(dest="command", required=True)
    plot = commands.add_parser("plot", help="draw a picture").add_subparsers(dest="kind", required=True)
    land = plot.add_parser("landscape", help="a 2-D slice through an objective's optimum")
    land.add_argument("objective", help="F1..F19 or an exported name")
    land.add_argument("--out", required=True, help="PNG file to write")
    land.add_argument("--dim", type=int, default=None, help="dimension of the point (default: smallest >= 2)")
    land.add_argument("--axes", type=int, nargs=2, default=(0, 1), help="the two coordinates that vary")
    land.add_argument("--extent", type=float, nargs=2, default=None, help="range of both axes (default: search domain)")
    land.add_argument("--style", choices=("contour", "surface"), default="contour")
    conv = plot.add_parser("convergence", help="best error against evaluations from a tolvex run log")
    conv.add_argument("log", help="the CSV log of tolvex run")
    conv.add_argument("--out", required=True, help="PNG file to write")
    run = commands.add_parser("run", help="a campaign, serially or on Dask; the outputs of tolvex run")
    run.add_argument("--objectives", default="all", help="comma-separated labels or names, or all")
    run.add_argument("--dims", default="10", help="comma-separated dimensions")
    run.add_argument("--reps", type=int, default=5, help="repetitions per objective and dimension")
    run.add_argument("--budget", type=int, default=0, help="evaluations per run (default 10000 x n)")
    run.add_argument("--optimiser", choices=("de", "random"), default="de")
    run.add_argument("--seed", type=int, default=1, help="master seed")
    run.add_argument("--population", type=int, default=0)
    run.add_argument("--F", type=float, default=0.0, dest="f")
    run.add_argument("--CR", type=float, default=0.0, dest="cr")
    run.add_argument("--dask", metavar="local|ADDRESS", default=None,
                     help="run on Dask: a LocalCluster (local) or a running scheduler (tcp://host:8786)")
    run.add_argument("--workers", type=int, default=None, help="LocalCluster workers (default: all cores)")
    run.add_argument("--ioh", help="write IOHprofiler data into this new folder")
    run.add_argument("--log", help="write the CSV log here")
    run.add_argument("--records", help="write the run records (JSON lines) here")
    args = parser.parse_args(argv)

    if args.command == "run":
        return _run(args)

    from . import plot as pictures

    try:
        if args.kind == "landscape":
            pictures.landscape(args.objective, args.out, n=args.dim, axes=tuple(args.axes),
                               extent=args.extent, style=args.style)
        else:
            pictures.convergence(args.log, args.out)
    except (ValueError, OSError) as error:
        print(f"python -m tolvex: {error}", file=sys.stderr)
        return 2
    return 0


def _run(args):
    from . import campaign

    try:
        objectives = "all" if args.objectives == "all" else args.objectives.split(",")
        dims = [int(d) for d in args.dims.split(",")]
        runs = campaign.run_specs(objectives, dims, args.reps, optimiser=args.optimiser, budget=args.budget,
                                  master_seed=args.seed, population=args.population, f=args.f, cr=args.cr)
        if args.dask is None:
            records = campaign.run_campaign(runs)
        else:
            address = None if args.dask == "local" else args.dask
            with campaign.dask_executor(address, args.workers) as executor:
                records = campaign.run_campaign(runs, executor)
        campaign.write(records, log=args.log, ioh=args.ioh, records_file=args.records)
    except (ValueError, OSError, ImportError, RuntimeError) as error:
        print(f"python -m tolvex run: {error}", file=sys.stderr)
        return 2
    groups = {}
    for r in records:
        groups.setdefault((r.key()[0], r.settings.objective, r.settings.dimension), []).append(r)
    print(f"{'':5s} {'n':>5s} {'runs':>5s} {'best error':>14s} {'median error':>14s} {'evaluations':>12s}")
    for (_, label, n), runs in sorted(groups.items()):
        errors = sorted(r.best_error for r in runs)
        half = len(errors) // 2
        median = errors[half] if len(errors) % 2 else (errors[half - 1] + errors[half]) / 2
        print(f"{label:5s} {n:5d} {len(runs):5d} {errors[0]:14.6g} {median:14.6g} {runs[0].evaluations:12d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

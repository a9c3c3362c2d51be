"""python -m tolvex run [--objectives F1,F4|all] [--dims 10,30] [--reps 5] ... [--dask local|ADDRESS]
                      [--ioh DIR] [--log FILE] [--records FILE [--resume]]
python -m tolvex report RECORDS... --out DIR [--reference de,cmaes] [...]
python -m tolvex reference list|verify [--sample K] [--seed S]|build [--dims ...] [--optimisers ...] [--dask ADDRESS]
python -m tolvex plot landscape OBJ --out FILE.png [...]
python -m tolvex plot convergence LOG.csv --out FILE.png

`run` writes the same bytes as `tolvex run` with the same options, checks
its settings with the same C functions, and exits like it: 0 success, 1 a
file could not be read or written, 2 invalid arguments or input, 130
interrupted (Ctrl-C), 143 terminated (SIGTERM)."""
import argparse
import importlib.util
import os
import shlex
import signal
import sys
import warnings

EXIT_IO, EXIT_INPUT, EXIT_INTERRUPTED, EXIT_TERMINATED = 1, 2, 130, 143


class _StopSignals:
    """SIGINT (Ctrl-C) and SIGTERM (what a batch scheduler sends at its time
    limit) for the length of a command, the same way for every command: the
    first calls `on_stop` (campaign.stop for a campaign, which ends the
    running C call at once; an exception that unwinds a report), and the
    exit code then says which came."""

    def __init__(self, on_stop):
        self.on_stop = on_stop
        self.received = None

    def __enter__(self):
        def handler(number, frame):
            if self.received is None:
                self.received = number
                self.on_stop()

        self.previous = {s: signal.signal(s, handler) for s in (signal.SIGINT, signal.SIGTERM)}
        return self

    def __exit__(self, *exception):
        for s, handler in self.previous.items():
            signal.signal(s, handler)
        return False

    @property
    def word(self):
        return "terminated" if self.received == signal.SIGTERM else "interrupted"

    @property
    def exit_code(self):
        return EXIT_TERMINATED if self.received == signal.SIGTERM else EXIT_INTERRUPTED


def _within(lo, hi, kind=float):
    """An argparse type (for the options of the commands themselves, not a
    campaign's settings, which the library reads): a number from lo to hi,
    the message in plain numbers."""
    def plain(v):
        return str(int(v)) if float(v).is_integer() else repr(v)

    def convert(text):
        try:
            value = kind(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"'{text}' is not a number") from None
        if not lo <= value <= hi:
            raise argparse.ArgumentTypeError(f"must be from {plain(lo)} to {plain(hi)}, not {text}")
        return value

    return convert


def _list(text, option):
    """A comma-separated list; spaces after the commas are allowed, empty
    items are not."""
    from .campaign import list_items

    return list_items(text, option)


# What only the tolvex command does (its own C++ front end): handed to it.
COMMAND_ONLY = ("eval", "list", "optimum", "merge")


def _bundled_command():
    """The tolvex command carried beside the package (the wheel's, with the
    libraries), or None."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tolvex")
    return path if os.path.isfile(path) and os.access(path, os.X_OK) else None


def _exec_command(path, arguments):
    """Becomes the tolvex command. Its report and reference go back to this
    Python, whose packages (numpy, matplotlib, SciPy) are the ones installed
    with this package."""
    os.environ["TOLVEX_PYTHON"] = sys.executable
    os.environ.setdefault("TOLVEX_LIBRARY_DIR", os.path.dirname(path))
    os.execv(path, ["tolvex"] + list(arguments))


def command():
    """The `tolvex` console script a wheel installs: every subcommand of the
    tolvex command, whose copy the wheel carries; without one (a package of
    Python alone), Python's own commands."""
    path = _bundled_command()
    if path is not None:
        _exec_command(path, sys.argv[1:])
    os.environ.setdefault("TOLVEX_COMMAND", "tolvex")
    sys.exit(main())


def main(argv=None):
    arguments = sys.argv[1:] if argv is None else argv
    if arguments and arguments[0] in COMMAND_ONLY:
        path = _bundled_command()
        if path is None:
            print(f"python -m tolvex {arguments[0]}: this is a command of the tolvex tool, which this installation "
                  "lacks: install the wheel built with the libraries, or the Debian package", file=sys.stderr)
            return EXIT_INPUT
        _exec_command(path, arguments)
    from . import reference
    from ._native import native  # the optimiser table names the choices

    # (The tolvex tool, which hands report and reference over, says how it was typed.)
    parser = argparse.ArgumentParser(prog=os.environ.get("TOLVEX_COMMAND") or "python -m tolvex",
                                     description="tolvex from Python")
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
    run.add_argument("--reps", default="5", help="repetitions per objective and dimension")
    run.add_argument("--budget", default=None,
                     help="evaluations per run, 1 to 10^15, or a multiple of the dimension, e.g. 5000xn "
                          "(default 10000xn)")
    table = native().optimisers()
    runnable = {name: entry for name, entry in table.items() if entry.runnable}  # not the user's own
    run.add_argument("--optimiser", choices=tuple(runnable), default="de",
                     help=", ".join(f"{name}: {entry.description}" for name, entry in runnable.items()))
    run.add_argument("--seed", default="1", help="master seed, 0 to 2^64 - 1")
    # One option per parameter name of the optimiser table; checked against
    # the chosen optimiser (and its range) by the library.
    helps = {}
    for name, entry in table.items():
        for p in entry.parameters:
            kind = "a whole number " if p.integer else ""
            bounds = (int(p.lowest), int(p.highest)) if p.integer else (p.lowest, p.highest)
            helps.setdefault(p.name, []).append(f"{name}: {p.help}, {kind}from {bounds[0]:g} to {bounds[1]:g} "
                                                f"(default {p.default_text})")
    for name, lines in helps.items():
        run.add_argument(f"--{name}", dest=f"parameter {name}", default=None, help="; ".join(lines))
    run.add_argument("--target", default="0",
                     help="end each run once its best error is at or below this error (default 0: no target)")
    run.add_argument("--dask", metavar="local|ADDRESS", default=None,
                     help="run on Dask: a LocalCluster (local) or a running scheduler (tcp://host:8786)")
    run.add_argument("--workers", type=_within(1, 4096, int), default=None,
                     help="LocalCluster workers (default: all cores)")
    # One option per output format of the library's table.
    for f in native().output_formats():
        run.add_argument(f"--{f.name}", dest=f"output {f.name}",
                         help=f"write {f.description} here" + (" (- for standard output)" if f.to_stdout else ""))
    run.add_argument("--name", help="the algorithm's name in the records, log and IOH files (default: the "
                                    "optimiser and every parameter that differs from its default, e.g. DE(F=0.8))")
    run.add_argument("--resume", action="store_true",
                     help="keep the runs already in the --records file (of the same campaign) and run only the rest")
    report = commands.add_parser("report", help="an HTML report comparing the runs of record files")
    report.add_argument("records", nargs="+", help="record files (tolvex run --records, merge --records)")
    report.add_argument("--out", required=True, help="the report's folder, new or empty: index.html, figures, tables")
    report.add_argument("--baseline", default=None,
                        help="the algorithm the results table marks the others against (+ better, = no difference, "
                             "- worse), and the control of the post-hoc tests (default: the best-ranked)")
    report.add_argument("--equal-below", default="1e-8", metavar="E",
                        help="errors at or below E count as E, one tie class, in every test, rank and table "
                             "(default 1e-8, the field's 'solved'; 0 turns it off)")
    report.add_argument("--checkpoints", default="0.012,0.12,0.6,1",
                        help="fractions of the budget for the table of errors at checkpoints (default "
                             "0.012,0.12,0.6,1)")
    report.add_argument("--reference", default=None, metavar="OPTIMISERS",
                        help="add these optimisers of the reference archive (e.g. de,cmaes) to every section")
    report.add_argument("--archive", default=None, help="the reference archive's folder (default: the package's)")
    ranking = report.add_mutually_exclusive_group()
    ranking.add_argument("--rank-reference", action="store_true", default=None,
                         help="rank the reference algorithms with the others in the suite-level comparison (the "
                              "default when the records hold one algorithm)")
    ranking.add_argument("--no-rank-reference", action="store_false", dest="rank_reference",
                         help="leave the reference algorithms out of the ranks")
    report.add_argument("--per-dimension", action="store_true",
                        help="draw evaluations / n on the x axes (budgets in proportion to n line up)")
    archive = commands.add_parser("reference", help="the reference archive: list, verify, build")
    archive_commands = archive.add_subparsers(dest="action", required=True)
    archive_commands.add_parser("list", help="what the archive holds")
    verify = archive_commands.add_parser("verify", help="make sampled runs again and compare them byte for byte")
    verify.add_argument("--sample", type=_within(1, 1000000, int), default=20,
                        help="runs to make again (default 20; at least one of every part)")
    verify.add_argument("--seed", type=_within(0, 2**32 - 1, int), default=None,
                        help="the seed that draws the runs (default: a new one, printed)")
    verify.add_argument("--workers", type=_within(1, 4096, int), default=None,
                        help="processes on this machine (default: all cores)")
    build = archive_commands.add_parser("build", help="make (or complete) the archive; resumable")
    build.add_argument("--dims", default="10,30,50,100", help="dimensions (default 10,30,50,100)")
    build.add_argument("--optimisers", default=",".join(reference.OPTIMISERS),
                       help=f"optimisers (default {','.join(reference.OPTIMISERS)})")
    build.add_argument("--dask", metavar="local|ADDRESS", default=None, help="run on Dask")
    build.add_argument("--workers", type=_within(1, 4096, int), default=None,
                       help="processes on this machine (default: all cores), or LocalCluster workers")
    build.add_argument("--work", default=None, help="the folder of the full records (default: the archive's .work)")
    for sub in (verify, archive_commands.choices["list"]):
        sub.add_argument("--archive", default=None, help="the archive's folder (default: the package's)")
    build.add_argument("--archive", default=None,
                       help=f"the folder to build the archive in (default: {reference.user_folder()}; never an "
                            "installed package's)")
    args = parser.parse_args(argv)
    args.words = list(sys.argv[1:] if argv is None else argv)  # as typed, for the report's page

    if args.command == "run":
        code = _run(args)
    elif args.command == "report":
        code = _report(args)
    elif args.command == "reference":
        code = _reference(args)
    else:
        code = _plot(args)
    return _finish_output(code)


def _report(args):
    who = "tolvex report"
    # What the report draws and tests with: named in one line, with the
    # extra that installs them, rather than a traceback.
    missing = [name for name in ("matplotlib", "scipy") if importlib.util.find_spec(name) is None]
    if missing:
        print(f"{who}: the report needs {' and '.join(missing)}: pip install 'tolvex[report]' (on Debian: apt install "
              f"{' '.join('python3-' + name for name in missing)})", file=sys.stderr)
        return EXIT_INPUT
    from . import reporting

    class Stopped(Exception):
        pass

    def stop():
        raise Stopped()

    # A stop signal unwinds the report like an error, so the half-made folder
    # beside the output is removed and nothing is left behind.
    with _StopSignals(stop) as signals:
        try:
            try:
                checkpoints = [float(f) for f in _list(args.checkpoints, "--checkpoints")]
            except ValueError as error:
                raise reporting.ReportError(f"--checkpoints: {error}") from None
            reference = _list(args.reference, "--reference") if args.reference else ()
            try:
                equal_below = float(args.equal_below)
            except ValueError:
                raise reporting.ReportError(f"--equal-below {args.equal_below}: not a number") from None
            # The page says how it was made: the command as typed.
            typed = os.environ.get("TOLVEX_COMMAND") or "python -m tolvex"
            command = " ".join(shlex.quote(word) for word in [*typed.split(), *args.words])
            index = reporting.report(args.records, args.out, progress=reporting.progress_bar, baseline=args.baseline,
                                     checkpoints=checkpoints, per_dimension=args.per_dimension, reference=reference,
                                     rank_reference=args.rank_reference, archive=args.archive,
                                     equal_below=equal_below, command=command)
        except BaseException as error:
            # Once a stop signal came, whatever unwinds the report is that stop
            # (a library's own clean-up may raise in its turn).
            if signals.received is not None:
                print(f"{who}: {signals.word}; no report written", file=sys.stderr)
                return signals.exit_code
            if isinstance(error, reporting.ReportError):
                print(f"{who}: {error}", file=sys.stderr)
                return EXIT_INPUT
            if isinstance(error, OSError):
                print(f"{who}: {error}", file=sys.stderr)
                return EXIT_IO
            raise
    print(index)
    return 0


def _reference(args):
    import concurrent.futures

    from . import campaign, reference

    who = f"tolvex reference {args.action}"
    # A build writes into the user's own folder unless told where; the
    # others read the package's archive unless told which.
    folder = args.archive or (reference.user_folder() if args.action == "build" else reference.FOLDER)
    try:
        if args.action == "list":
            for line in reference.listing(folder):
                print(line)
        elif args.action == "verify":
            with concurrent.futures.ProcessPoolExecutor(args.workers) as pool:
                reference.verify(args.sample, folder, say=print, seed=args.seed, executor=pool)
        else:
            dims = [int(d) for d in _list(args.dims, "--dims")]
            optimisers = _list(args.optimisers, "--optimisers")
            with _StopSignals(campaign.stop) as signals:
                try:
                    if args.dask is not None:
                        address = None if args.dask == "local" else args.dask
                        with campaign.dask_executor(address, args.workers) as executor:
                            reference.build(dims, optimisers, executor, args.work, folder)
                    else:
                        with concurrent.futures.ProcessPoolExecutor(args.workers) as executor:
                            reference.build(dims, optimisers, executor, args.work, folder)
                except campaign.Interrupted as stopped:
                    print(f"{who}: {signals.word}; {len(stopped.records)} runs of the part kept: run it again to "
                          "resume", file=sys.stderr)
                    return signals.exit_code
    except reference.ArchiveError as error:
        print(f"{who}: {error}", file=sys.stderr)
        return EXIT_INPUT
    except ValueError as error:
        print(f"{who}: {error}", file=sys.stderr)
        return EXIT_INPUT
    except OSError as error:
        print(f"{who}: {error}", file=sys.stderr)
        return EXIT_IO
    return 0


def _plot(args):
    from . import plot as pictures

    try:
        if args.kind == "landscape":
            pictures.landscape(args.objective, args.out, n=args.dim, axes=tuple(args.axes),
                               extent=args.extent, style=args.style)
        else:
            pictures.convergence(args.log, args.out)
    except OSError as error:
        print(f"python -m tolvex plot: {error}", file=sys.stderr)
        return EXIT_IO
    except ValueError as error:
        print(f"python -m tolvex plot: {error}", file=sys.stderr)
        return EXIT_INPUT
    return 0


def _run(args):
    from . import _library, _native, campaign
    from ._native import native
    from .objectives import suite

    tolvex_objectives = suite()

    who = "python -m tolvex run"
    given = vars(args)
    parameters = {k.split(" ", 1)[1]: v for k, v in given.items() if k.startswith("parameter ") and v is not None}
    outputs = {k.split(" ", 1)[1]: v for k, v in given.items() if k.startswith("output ") and v is not None}
    def read(option, parse, text):
        """Every rule is the library's; the command names the option it broke."""
        try:
            return parse(text)
        except ValueError as error:
            raise ValueError(f"{option}: {error}") from None

    try:
        seed = read("--seed", campaign.parse_seed, args.seed)
        budget = None if args.budget is None else read("--budget", campaign.parse_budget, args.budget)
        objectives = [tolvex_objectives[n - 1].label
                      for n in read("--objectives", campaign.parse_objectives, args.objectives)]
        dims = read("--dims", campaign.parse_dimensions, args.dims)
        repetitions = read("--reps", campaign.parse_repetitions, args.reps)
        target = read("--target", campaign.parse_target, args.target)
        values = {}  # each parameter read once, by the name of its row
        table = native().optimisers()[args.optimiser].parameters
        for name, text in parameters.items():
            index, value = read(f"--{name}", lambda t: campaign.parse_parameter(args.optimiser, name, t), text)
            values[table[index].name] = value
        if args.name is not None:
            read("--name", campaign.check_name, args.name)
        fixed, per_dimension = (0, 0) if budget is None else _library.budget_parts(budget)
        plan = campaign.Plan(tuple(objectives), dims, repetitions, fixed, per_dimension)
        runs = campaign.runs_of(plan, args.optimiser, tuple((p.name, values[p.name]) for p in table if p.name in values),
                                seed, args.name, target)
    except ValueError as error:
        print(f"{who}: {error}", file=sys.stderr)
        return EXIT_INPUT

    def on_resume(kept, total):
        print(f"{who}: --resume: kept {kept} of {total} runs; running the other {total - kept}", file=sys.stderr)

    # A resumed file's note (a torn last line dropped) is printed as it comes.
    previous_show = warnings.showwarning
    warnings.showwarning = lambda message, *rest, **named: print(f"{who}: --resume: {message}", file=sys.stderr)
    code = 0
    try:
        # Ctrl-C and SIGTERM stop the runs; the completed runs are written
        # and the exit status says which signal.
        with _StopSignals(campaign.stop) as signals:
            if args.dask is None:
                records = campaign.run_campaign(runs, resume=args.resume, outputs=outputs, on_resume=on_resume)
            else:
                address = None if args.dask == "local" else args.dask
                with campaign.dask_executor(address, args.workers) as executor:
                    records = campaign.run_campaign(runs, executor, resume=args.resume, outputs=outputs,
                                                    on_resume=on_resume)
    except campaign.Interrupted as stopped:
        records = stopped.records
        print(f"{who}: {signals.word}; {len(records)} of {len(runs)} runs completed and kept", file=sys.stderr)
        code = signals.exit_code
    except (ValueError, FileExistsError) as error:  # settings, or a --resume file of another campaign
        # What resuming found in the files is said to be of --resume.
        of_resume = getattr(error, "rule", 0) in (_native.RULE_RESUMED_RECORDS, _native.RULE_RESUMED_FOLDER)
        prefix = "--resume: " if of_resume else ""
        print(f"{who}: {prefix}{error}", file=sys.stderr)
        return EXIT_INPUT
    except (ImportError, RuntimeError, OSError) as error:
        print(f"{who}: {error}", file=sys.stderr)
        return EXIT_IO
    finally:
        warnings.showwarning = previous_show

    # The summary goes to stderr when an output takes standard output,
    # under any of its names.
    out = sys.stderr if any(native().writes_to_standard_output(p) for p in outputs.values()) else sys.stdout
    for line in campaign.summary(records):
        print(line, file=out)
    return code


def _finish_output(code):
    """Standard output is flushed here; a failure to write it is an error."""
    try:
        sys.stdout.flush()
    except OSError as error:
        print(f"python -m tolvex: cannot write standard output: {error.strerror or error}", file=sys.stderr)
        try:  # the interpreter would try again at exit and complain
            sys.stdout = open("/dev/null", "w")
        except OSError:
            pass
        return EXIT_IO if code == 0 else code
    return code


if __name__ == "__main__":
    sys.exit(main())

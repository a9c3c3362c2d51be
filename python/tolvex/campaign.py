"""Campaigns: many optimiser runs, on any concurrent.futures executor
(a process pool, or Dask workers through dask_executor), with outputs that
are byte-identical to `tolvex run` for the same seed.

    from tolvex import campaign
    runs = campaign.run_specs(objectives="all", dimensions=[10, 30], repetitions=25)
    with campaign.dask_executor() as pool:            # a LocalCluster on this machine
        records = campaign.run_campaign(runs, pool)
    campaign.write(records, ioh="ioh-data", log="run.csv")

Each run is one C call (tolvex_run), during which ctypes holds no lock; its
random stream depends on (master seed, objective, dimension, repetition)
only, so it gives the same record wherever and however often it runs. The
client de-duplicates, sorts and writes; workers write nothing. Only
dask_executor imports Dask.
"""
import concurrent.futures
import contextlib
import ctypes
import os
import warnings

from . import _library
# The campaign's values and the library's calls, reachable from here as
# they always were.
from ._library import (Plan, Record, RunSpec, Runs, algorithm_name, check, check_name, parse_budget,  # noqa: F401
                       parse_dimensions, parse_objectives, parse_parameter, parse_repetitions, parse_seed, parse_target,
                       prepare_outputs, python_names, read_records, run_one, stop, summary, user_parameters, write)
from ._library import Campaign, Stopped, budget_of, parameters_to_c, plan_to_c, parameters_of, plan_runs
from ._native import native
from .objectives import get, suite
from .progress import Progress


class Interrupted(Exception):
    """run_campaign was stopped; .records holds the runs completed, sorted."""

    def __init__(self, records):
        super().__init__(f"stopped; {len(records)} run(s) completed")
        self.records = records


def list_items(text, what):
    """The items of a comma-separated list, spaces around each dropped;
    ValueError for an empty item ("10,,30")."""
    items = [item.strip() for item in text.split(",")]
    if not all(items):
        raise ValueError(f"{what} '{text}' has an empty item")
    return items


_SETTINGS = ("optimiser", "budget", "master_seed", "name", "target", "user_parameters")


def run_specs(objectives="all", dimensions=(10,), repetitions=5, **settings):
    """The runs of a campaign in the driver's order: objectives F1..F19,
    dimensions ascending, repetitions 0..repetitions-1. `objectives` is "all",
    one label or name, or a list of them. The keywords are a run's settings
    (optimiser, budget, master_seed, name, target) and the optimiser's
    parameters by name (population=30, F=0.8; the case of a name does not
    matter). `budget` is a number of evaluations or a multiple of the
    dimension ("5000xn"). Every run's settings are checked."""
    # The library's rules, for values given as numbers as for their text.
    repetitions = parse_repetitions(repetitions)
    if not isinstance(objectives, str):
        objectives = ",".join(o if isinstance(o, str) else get(o).label for o in objectives)
    chosen = [suite()[number - 1] for number in parse_objectives(objectives)]
    if not isinstance(dimensions, str):  # "10,30" is the command line's list as it stands
        dimensions = ",".join(map(str, [dimensions] if isinstance(dimensions, int) else dimensions))
    dimensions = parse_dimensions(dimensions)
    given = {k: v for k, v in settings.items() if k in _SETTINGS}
    parameters = parameters_of(given.get("optimiser", "de"),
                                {k: v for k, v in settings.items() if k not in _SETTINGS})
    budget = given.pop("budget", None)
    fixed, per_dimension = (0, 0) if budget is None else budget_of(budget)
    plan = Plan(tuple(o.label for o in chosen), dimensions, repetitions, fixed, per_dimension)
    return runs_of(plan, parameters=parameters, **given)


def runs_of(plan, optimiser="de", parameters=(), master_seed=1, name=None, target=0.0, user_parameters=None):
    """The runs of a plan whose settings are read already (as run_specs
    reads them, or a command line through the library's parsers): the
    optimiser's name, its parameters as (name, value) pairs in its table's
    order, the seed, the name in the data, the target and your own
    optimiser's parameters' text. Each objective and dimension's settings
    are held to the library's rules once."""
    c_plan, keep = plan_to_c(plan)
    budgets = {n: native().suite.tolvex_plan_budget(ctypes.byref(c_plan), n) for n in plan.dimensions}
    del keep
    out = [RunSpec(suite()[k.objective - 1].label, k.dimension, k.repetition, optimiser, budgets[k.dimension],
                   master_seed, parameters, name, target, user_parameters) for k in plan_runs(plan)]
    for s in out[::plan.repetitions]:  # each objective and dimension once
        check(s)
    return Runs(out, plan)


def _one_campaign(runs, plan):
    """The settings every run of `runs` shares, as one RunSpec: a campaign is
    one optimiser with one setting, one seed, one name and one target."""
    runs = list(runs)
    if not runs:
        raise ValueError("a campaign has at least one run")
    first = runs[0]
    for s in runs:
        if (s.optimiser, s.master_seed, s.name, s.target, parameters_to_c(s), s.user_parameters) != \
                (first.optimiser, first.master_seed, first.name, first.target, parameters_to_c(first),
                 first.user_parameters):
            raise ValueError(f"the runs of one campaign share their optimiser, parameters, seed, name and target: "
                             f"{s} differs from {first}")
    return first


def drive(engine, total, executor, run, progress):
    """Runs the campaign's runs on `executor` (None: here, one after another)
    and gives its records, sorted; Interrupted when stopped."""
    _library._stop_flag.value = 0
    bar = Progress(total - engine.progress()[1], enabled=progress)

    def completed(record):
        engine.complete(record)
        bar.update()

    try:
        try:
            if executor is None:
                for s in engine.pending():
                    if _library._stop_flag.value:
                        raise Stopped()
                    completed(run(s))
            else:
                pending = {executor.submit(run, s) for s in engine.pending()}
                while pending:
                    if _library._stop_flag.value:
                        for f in pending:
                            f.cancel()
                        raise Stopped()
                    done, pending = concurrent.futures.wait(pending, timeout=0.1,
                                                            return_when=concurrent.futures.FIRST_COMPLETED)
                    for f in done:
                        completed(f.result())
        finally:
            bar.close()
    except Stopped:
        raise Interrupted(engine.finish()) from None
    except BaseException:
        engine.finish()  # what completed is kept
        raise
    return engine.finish()


def run_campaign(runs, executor=None, run=run_one, plan=None, records_file=None, resume=False, progress=True,
                 outputs=None, on_resume=None):
    """Runs the campaign of `runs` (RunSpecs of one campaign, as run_specs
    gives them: each run once) on `executor` (any
    concurrent.futures.Executor; None runs them here, one after another) and
    returns the records sorted by (objective, dimension, repetition). A run
    whose record arrives twice is kept once when the copies are identical;
    different copies are an error (RuntimeError).

    With `records_file`, each record is appended to that file as soon as its
    run completes (one whole line, synced at most a second apart), so a
    campaign whose process dies keeps its completed runs; at the end (or when
    stopped) the file is rewritten sorted, the bytes `write` gives. With
    `resume`, the runs the file already holds are kept (checked to be of this
    campaign: ValueError naming what differs), its failed runs are made
    again, and only the others run; a last line cut off by a crash is
    dropped, with a warning; on_resume(kept, runs) is called before the
    first run. `outputs` ({"log": path, "ioh": folder, ...}) are written at
    the end, from the records. A progress bar with the time left shows on
    standard error when it is a terminal, unless `progress` is false."""
    plan = plan or getattr(runs, "plan", None) or Plan.of(runs)
    template = _one_campaign(runs, plan)
    outputs = dict(outputs or {})
    if records_file is not None:
        outputs["records"] = records_file
    engine = Campaign(plan, template, outputs, resume)
    if engine.note:
        warnings.warn(engine.note, stacklevel=2)
    total, kept, _ = engine.progress()
    if resume and on_resume is not None:
        on_resume(kept, total)
    return drive(engine, total, executor, run, progress)


@contextlib.contextmanager
def dask_executor(address=None, n_workers=None):
    """A concurrent.futures.Executor on Dask: by default a LocalCluster of
    n_workers single-threaded worker processes on loopback, or the running
    scheduler at `address` ("tcp://host:8786"). Closed on exit."""
    try:
        from distributed import Client, LocalCluster
    except ImportError:
        raise ImportError("dask_executor needs Dask distributed (Debian: python3-distributed)") from None
    cluster = None
    if address is None:
        cluster = LocalCluster(n_workers=n_workers or os.cpu_count() or 1, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    else:
        client = Client(address)
    try:
        yield client.get_executor()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

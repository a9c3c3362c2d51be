"""Benchmark your own optimiser: logged problems, and experiments over
objectives x dimensions x repetitions whose files are those of `tolvex run`.

    import tolvex
    exp = tolvex.Experiment("my-es", objectives="all", dimensions=[10, 30], repetitions=25, seed=7)
    for problem in exp:
        my_es(problem)            # calls problem(x) or problem(X) until problem.done
    exp.write(ioh="ioh-data", log="run.csv", records="records.jsonl")

A Problem counts every evaluation against its budget, forms each error
f(x) - f(x*) in extended precision exactly as the reference optimisers do,
and traces every improvement: the record it gives is a record like theirs,
which every writer and `tolvex merge` take unchanged. Points evaluated once
the run is done (budget used, or target reached) are answered but not
recorded.
"""
import ctypes
import dataclasses
import os
import warnings

import numpy as np

from . import _library, campaign
from .progress import Progress
from ._native import ProblemInfo, Record as CRecord, native
from .objectives import _points, _threads, get

_CLOSED = -9  # TOLVEX_ERROR_CLOSED

__all__ = ["Problem", "ScipyFunction", "Experiment"]


def _holds(records, output, path):
    """Whether `path` already holds what writing `records` as `output` (log,
    records or ioh) would write, byte for byte: the library's rule, which a
    resumed campaign applies to the folder it takes over."""
    lib = native()
    index = [f.name for f in lib.output_formats()].index(output)
    array, keep = _library.records_to_c(list(records))
    holds = lib.suite.tolvex_output_holds(index, array, len(records), os.fsencode(path)) == 1
    del keep
    return holds


class Problem:
    """One run of your optimiser on one objective and dimension.

    problem(x) evaluates one point (a vector of n numbers) and gives its
    error; problem(X) evaluates the rows of an (m, n) array, in row order, on
    `threads` threads of the library's pool (1 by default, as experiments run
    their problems side by side; 0: every hardware thread), and gives m
    errors. The run's own seed (`.seed`) is
    derived from (seed, objective, dimension, repetition) as the reference
    optimisers' seeds are, so an optimiser seeded from it is reproducible
    wherever the run is made."""

    def __init__(self, objective, dimension, repetition=0, name="user", master_seed=1, budget=None, target=0.0,
                 plan=None, threads=1, parameters=None):
        # As on the command line: None is the default (10000 x n); 0 is refused.
        fixed, per_dimension = (0, 0) if budget is None else _library.budget_of(budget)
        run = campaign.RunSpec(get(objective).label, dimension, repetition, "user", fixed or per_dimension * dimension,
                               master_seed, name=name, target=target,
                               user_parameters=campaign.user_parameters(parameters))
        self._open(run, plan or campaign.Plan((run.objective,), (dimension,), repetition + 1, fixed, per_dimension),
                   threads)

    @classmethod
    def _of(cls, run, plan, threads=1):
        problem = cls.__new__(cls)
        problem._open(run, plan, threads)
        return problem

    def _open(self, run, plan, threads):
        self._handle = None
        if run.name is None:
            raise ValueError("a problem needs the algorithm's name (name=...)")
        self._lib = native()
        self._plan = plan
        self._threads = _threads(threads)
        self._record = None
        c_settings = _library.settings_to_c(run)
        c_plan, self._keep = _library.plan_to_c(plan)
        self._name = _library.text_to_c(run.name)
        self._keep += [c_plan, self._name]
        handle, error = ctypes.c_void_p(), ctypes.create_string_buffer(512)
        status = self._lib.suite.tolvex_problem_open(ctypes.byref(c_settings), self._name, ctypes.byref(c_plan),
                                                     ctypes.byref(handle), error, len(error))
        if status != 0:
            raise ValueError(error.value.decode() or self._lib.status_message(status))
        self._handle = handle
        info = ProblemInfo()
        self._lib.suite.tolvex_problem_describe(handle, ctypes.byref(info))
        self._info = info
        self.settings = _library.run_from_c(info.settings)
        self.settings = dataclasses.replace(self.settings, name=run.name)

    def __del__(self):
        if getattr(self, "_handle", None):
            self._lib.suite.tolvex_problem_free(self._handle)
            self._handle = None

    def __repr__(self):
        return (f"Problem({self.objective}, n={self.dimension}, repetition {self.repetition}, "
                f"{self.evaluations}/{self.budget} evaluations)")

    # What the optimiser is given.
    objective = property(lambda self: self.settings.objective, doc="the objective's label, F1..F19")
    dimension = property(lambda self: self.settings.dimension)
    repetition = property(lambda self: self.settings.repetition)
    name = property(lambda self: self.settings.name, doc="the algorithm's name in the data")
    budget = property(lambda self: self.settings.budget, doc="evaluations the run may record")
    target = property(lambda self: self.settings.target, doc="the error at which the run ends; 0: none")
    seed = property(lambda self: self._info.seed, doc="the run's own seed, 0 to 2^64 - 1")

    @property
    def parameters(self):
        """Your optimiser's parameters as recorded, {name: text}; {} when none."""
        text = self.settings.user_parameters
        return dict(item.split("=", 1) for item in text.split(",")) if text else {}

    @property
    def search_domain(self):
        """(lower, upper): the box, the same bounds for every coordinate."""
        return self._info.lower, self._info.upper

    @property
    def bounds(self):
        """The search domain as n (lower, upper) pairs, as SciPy takes it."""
        return [self.search_domain] * self.dimension

    def _progress(self):
        evaluations, best, done = ctypes.c_int64(), ctypes.c_double(), ctypes.c_int()
        self._lib.suite.tolvex_problem_progress(self._handle, ctypes.byref(evaluations), ctypes.byref(best),
                                                ctypes.byref(done))
        return evaluations.value, best.value, bool(done.value)

    @property
    def evaluations(self):
        """Evaluations recorded so far."""
        return self._progress()[0]

    @property
    def done(self):
        """True once the budget is used or the target reached."""
        return self._progress()[2]

    @property
    def best(self):
        """The best error recorded so far; None before the first evaluation."""
        evaluations, best, _ = self._progress()
        return best if evaluations else None

    def __call__(self, x):
        points = _points(x, repr(self))  # complex numbers and text refused, never converted
        if points.shape[-1] != self.dimension:
            raise ValueError(f"{self.objective} has dimension {self.dimension}: give a vector of {self.dimension} "
                             f"numbers or an (m, {self.dimension}) array, not an array of shape {points.shape}")
        rows = points.reshape(-1, self.dimension)
        errors = np.empty(rows.shape[0])
        status = self._lib.suite.tolvex_problem_evaluate(self._handle, self.dimension, rows.shape[0],
                                                         rows.ctypes.data, errors.ctypes.data, None, self._threads)
        if status == _CLOSED:
            raise RuntimeError(f"{self!r}: the run is closed (record() was called)")
        if status != 0:
            raise ValueError(f"{self!r}: {self._lib.status_message(status)}")
        return float(errors[0]) if points.ndim == 1 else errors

    def scipy(self, vectorized=False):
        """This problem as SciPy's objective function (see ScipyFunction)."""
        return ScipyFunction(self, vectorized)

    def record(self):
        """Ends the run (later evaluations raise) and gives its record, a
        tolvex.campaign.Record; the same record on every later call."""
        if self._record is None:
            c = CRecord()
            status = self._lib.suite.tolvex_problem_close(self._handle, ctypes.byref(c))
            if status != 0:
                raise RuntimeError(f"{self!r}: {self._lib.status_message(status)}")
            try:
                record = _library.record_from_c(c)
            finally:
                self._lib.suite.tolvex_run_free(ctypes.byref(c.result))
            if not record.trace:
                raise RuntimeError(f"{self!r}: the run made no evaluation, so it has no result to record")
            self._record = record
        return self._record


class ScipyFunction:
    """A Problem as the objective function of scipy.optimize:

        f = problem.scipy()
        scipy.optimize.minimize(f, x0, method="Nelder-Mead")
        f = problem.scipy(vectorized=True)
        scipy.optimize.differential_evolution(f, problem.bounds, vectorized=True, updating="deferred")

    Called with a vector of n numbers it gives a float. With vectorized=True
    it also takes SciPy's vectorised convention, an (n, S) array holding one
    point per column, and gives S values (evaluated as one batch). SciPy does
    not know the budget: once the problem is done its answers are no longer
    recorded, so bound SciPy's own iterations (maxiter, maxfev) or stop it
    from a callback on problem.done."""

    def __init__(self, problem, vectorized=False):
        self.problem = problem
        self.vectorized = vectorized

    def __call__(self, x):
        x = np.asarray(x, dtype=np.float64)
        if self.vectorized and x.ndim == 2:
            return self.problem(x.T)
        return self.problem(x)


class _UserRun:
    """One run of the user's function on a worker: a picklable callable for
    campaign.run_campaign (the function travels by pickle)."""

    def __init__(self, function, plan, threads):
        self.function = function
        self.plan = plan
        self.threads = threads

    def __call__(self, run):
        problem = Problem._of(run, self.plan, self.threads)
        self.function(problem)
        return problem.record()


class Experiment:
    """Your optimiser on objectives x dimensions x repetitions.

    Iterate over it and optimise each problem, or hand it your function with
    run(); then write() the files `tolvex run` writes, with the same bytes
    however the runs were split, ordered or resumed (for a deterministic
    optimiser seeded from problem.seed).

    With records_file, each run's record is appended to that file as soon as
    it is finished (as tolvex run --records does), and with resume=True the
    runs the file already holds are kept and not made again. A progress bar
    with the time left shows on standard error when it is a terminal, unless
    progress=False.

    `parameters` ({"swarm": 30, "w": 0.7}) are your optimiser's settings:
    kept in every record, the log and the IOH index, and part of the
    campaign's identity, so that resuming a records file made with other
    values is refused. They are recorded, not passed on: read them from
    problem.parameters."""

    def __init__(self, name, objectives="all", dimensions=(10,), repetitions=5, seed=1, budget=None, target=0.0,
                 records_file=None, resume=False, threads=1, progress=True, parameters=None):
        self.name = name
        self.runs = campaign.run_specs(objectives, dimensions, repetitions, optimiser="user", master_seed=seed,
                                       budget=budget, name=name, target=target,
                                       user_parameters=campaign.user_parameters(parameters))
        self.plan = self.runs.plan
        self.records_file = None if records_file is None else str(records_file)
        self.resume = resume
        self.threads = threads
        self.progress = progress
        # Opened now, so that a records file of another campaign (or one that
        # holds runs, without resume) is refused before any work.
        self._campaign = _library.Campaign(self.plan, self.runs[0], {"records": self.records_file}, resume,
                                            campaign.python_names("records_file"))
        if self._campaign.note:
            warnings.warn(self._campaign.note, stacklevel=2)
        self._records = []

    def __len__(self):
        return len(self.runs)

    def _engine(self):
        if self._campaign is None:
            raise RuntimeError("an Experiment runs once: make a new one (with resume=True to continue its file)")
        engine, self._campaign = self._campaign, None
        return engine

    def __iter__(self):
        """The problems, in the campaign's order (objectives, dimensions,
        repetitions); each is recorded when the next is asked for, or when
        the loop ends. A loop left early (break, an exception) keeps the last
        problem only if it is done."""
        engine = self._engine()
        runs, kept, _ = engine.progress()
        bar = Progress(runs - kept, enabled=self.progress)
        problem = None
        try:
            for run in engine.pending():
                problem = Problem._of(run, self.plan, self.threads)
                yield problem
                engine.complete(problem.record())
                bar.update()
                problem = None
        finally:
            if problem is not None and problem.done:
                engine.complete(problem.record())
            bar.close()
            self._records = engine.finish()

    def run(self, function, executor=None):
        """Calls function(problem) for every run, each run one task on
        `executor` (any concurrent.futures.Executor, or
        tolvex.dask_executor(); None: here, one after another), and gives the
        records, sorted. The function is sent to the workers by pickling:
        with a process pool it must be importable by name (defined at the top
        level of a module, not a lambda or a local function); Dask pickles
        with cloudpickle and also takes lambdas and closures. It must take its
        randomness from problem.seed alone for the files to be reproducible."""
        engine = self._engine()
        self._records = campaign.drive(engine, len(self.runs), executor, _UserRun(function, self.plan, self.threads),
                                        self.progress)
        return self._records

    @property
    def records(self):
        """The records of the runs made so far, sorted."""
        return list(self._records)

    def write(self, ioh=None, log=None, records=None):
        """Writes the IOH folder, the CSV log and the records file of the
        runs made, as tolvex run writes them."""
        missing = len(self.runs) - len(self._records)
        if missing:
            raise RuntimeError(f"{missing} of the experiment's {len(self.runs)} runs have no record yet")
        if records is not None and self.records_file is not None and \
                os.path.realpath(records) == os.path.realpath(self.records_file):
            raise ValueError(f"records and records_file name the same file, {records}: it is already written")
        # Written again after a resumed experiment that was already
        # complete: an output that holds exactly these records' bytes is
        # left as it is, since writing it would change nothing.
        wanted = {k: v for k, v in (("log", log), ("ioh", ioh), ("records", records)) if v is not None}
        wanted = {k: v for k, v in wanted.items() if not _holds(self._records, k, v)}
        campaign.prepare_outputs(campaign.python_names("records"), **wanted)
        campaign.write(self._records, log=wanted.get("log"), ioh=wanted.get("ioh"), records_file=wanted.get("records"))

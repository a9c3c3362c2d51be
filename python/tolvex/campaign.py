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
import dataclasses
import os
import shutil
import tempfile
import warnings
from dataclasses import dataclass


from ._native import Plan as CPlan
from ._native import Record as CRecord
from ._native import RunKey, RunResult, RunSettings as CRunSettings, TracePoint, native
from .objectives import get, suite
from .progress import Progress

_INTERRUPTED = -7  # TOLVEX_ERROR_INTERRUPTED
_ERROR_IO = -8  # TOLVEX_ERROR_IO

# Polled by every run of this process (an atomic load in C); set by stop().
_stop_flag = ctypes.c_int(0)


def stop():
    """Asks the runs of this process to stop: the running C call returns at
    once, and run_campaign raises Interrupted with the runs completed. Safe in
    a signal handler."""
    _stop_flag.value = 1


class Interrupted(Exception):
    """run_campaign was stopped; .records holds the runs completed, sorted."""

    def __init__(self, records):
        super().__init__(f"stopped; {len(records)} run(s) completed")
        self.records = records


class _Stopped(Exception):
    pass


@dataclass(frozen=True)
class RunSpec:
    """Everything that determines one run. 0 means the library's default
    (budget 10000 x dimension; DE population 50, F 0.5, CR 0.9). `name` is
    the algorithm's name in the data; None gives the library's default, the
    optimiser and every parameter that differs from its default
    ("DE(F=0.8)")."""

    objective: str
    dimension: int
    repetition: int
    optimiser: str = "de"
    budget: int = 0
    master_seed: int = 1
    population: int = 0
    f: float = 0.0
    cr: float = 0.0
    name: str = None
    target: float = 0.0  # the run ends once its best error is at or below it; 0: no target

    def key(self):
        return (get(self.objective).number, self.dimension, self.repetition)


@dataclass(frozen=True)
class Plan:
    """The runs a campaign is made of: objectives x dimensions x repetitions,
    with the budget as given (0: 10000 x n). Every record carries it, so that
    `tolvex merge` knows which runs must be present."""

    objectives: tuple
    dimensions: tuple
    repetitions: int
    budget: int = 0

    @staticmethod
    def of(runs):
        """The smallest plan holding every run of `runs`."""
        runs = list(runs)
        if not runs:
            raise ValueError("a campaign has at least one run")
        objectives = sorted({get(s.objective).number for s in runs})
        return Plan(tuple(suite()[o - 1].label for o in objectives), tuple(sorted({s.dimension for s in runs})),
                    max(s.repetition for s in runs) + 1, runs[0].budget)


class Runs(list):
    """The runs of a campaign (a list of RunSpec) with the campaign's plan."""

    def __init__(self, runs, plan):
        super().__init__(runs)
        self.plan = plan


@dataclass(frozen=True)
class Record:
    """One finished run: its resolved settings, the library version and math
    mode that ran it, the evaluations used, the final best error and the trace
    of (evaluation, best error) at every strict improvement and at the end."""

    settings: RunSpec
    version: str
    math: str
    evaluations: int
    best_error: float
    trace: tuple
    plan: Plan = None  # set by run_campaign
    failure: str = None  # why the run failed; None for a run that completed

    def key(self):
        return self.settings.key()


def _parse(function, kind, text):
    value, error = kind(), ctypes.create_string_buffer(256)
    if function(str(text).strip().encode(), ctypes.byref(value), error, len(error)) != 0:
        raise ValueError(error.value.decode())
    return value.value


def parse_seed(text):
    """A master seed from text, as `tolvex run --seed` parses it (the same C
    function): decimal digits, 0 to 2^64 - 1; ValueError otherwise."""
    return _parse(native().suite.tolvex_parse_seed, ctypes.c_uint64, text)


def parse_budget(text):
    """A budget from text, as `tolvex run --budget` parses it: 1 to 10^15."""
    return _parse(native().suite.tolvex_parse_budget, ctypes.c_int64, text)


def check(run_spec):
    """ValueError, with the field and its range, unless the settings are valid
    (the C library's own check, as tolvex run applies it)."""
    given = _c_settings(run_spec)
    error = ctypes.create_string_buffer(256)
    if native().suite.tolvex_run_settings_check(ctypes.byref(given), error, len(error)) != 0:
        raise ValueError(error.value.decode())


def list_items(text, what):
    """The items of a comma-separated list, spaces around each dropped;
    ValueError for an empty item ("10,,30")."""
    items = [item.strip() for item in text.split(",")]
    if not all(items):
        raise ValueError(f"{what} '{text}' has an empty item")
    return items


def refuse_records_in_use(records_file, resume):
    """A records file that holds runs is a campaign's: it is continued
    (resume=True) or left alone, never overwritten. FileExistsError."""
    if records_file is None or resume or records_file == "-":
        return
    if os.path.isfile(records_file) and os.path.getsize(records_file) > 0:
        raise FileExistsError(f"{records_file} already holds records: resume to continue that campaign, "
                              "or name a new file")


def refuse_shared_outputs(**outputs):
    """ValueError when two outputs (keyword: path) name the same file, after
    resolving the paths; None and "-" are skipped."""
    seen = {}
    for option, path in outputs.items():
        if path is None or path == "-":
            continue
        resolved = os.path.realpath(os.path.abspath(os.fspath(path)))
        if resolved in seen:
            raise ValueError(f"{seen[resolved]} and {option} name the same file, {path}: one would overwrite the other")
        seen[resolved] = option


def _folder_contents(root):
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def take_own_ioh_folder(ioh, held):
    """On a resume, the IOH folder that a graceful stop of this campaign wrote
    (exactly what `held`, the runs its records file holds, give) is emptied,
    to be written again at the end; any other non-empty folder raises
    OSError."""
    if not (os.path.isdir(ioh) and os.listdir(ioh)):
        return
    kept = {}  # (the resumed records are completed ones; an identical copy counts once)
    for record in held:
        kept.setdefault(record.key(), record)
    with tempfile.TemporaryDirectory(dir=os.path.dirname(os.path.abspath(ioh))) as scratch:
        expected = os.path.join(scratch, "ioh")
        write([kept[k] for k in sorted(kept)], ioh=expected)
        if _folder_contents(expected) != _folder_contents(ioh):
            raise OSError(f"--ioh {ioh} holds files that this campaign's completed runs did not write: "
                          "give a new or empty folder")
    shutil.rmtree(ioh)


def run_specs(objectives="all", dimensions=(10,), repetitions=5, **parameters):
    """The runs of a campaign in the driver's order: objectives F1..F19,
    dimensions ascending, repetitions 0..repetitions-1. `objectives` is "all",
    one label or name, or a list of them. Every run's settings are checked."""
    if isinstance(repetitions, bool) or not isinstance(repetitions, int) or not 1 <= repetitions <= 1000000:
        raise ValueError(f"repetitions must be from 1 to 1000000, not {repetitions!r}")
    if isinstance(objectives, str) and objectives.strip() != "all":
        # One label or name, or several separated by commas ("F1,F4" or
        # "F1, F4"), as the command line takes them.
        objectives = list_items(objectives, "objectives")
    if isinstance(dimensions, int):
        dimensions = [dimensions]
    chosen = suite() if objectives == "all" else [get(o) for o in objectives]
    chosen = sorted({o.number: o for o in chosen}.values(), key=lambda o: o.number)
    for o in chosen:
        for n in sorted(set(dimensions)):
            if n not in o.dimensions:
                raise ValueError(f"{o.label} takes dimensions {o.dimensions.start} to {o.dimensions.stop - 1}, not {n}")
    plan = Plan(tuple(o.label for o in chosen), tuple(sorted(set(dimensions))), repetitions,
                parameters.get("budget", 0))
    out = [RunSpec(suite()[k.objective - 1].label, k.dimension, k.repetition, **parameters) for k in _plan_runs(plan)]
    for s in out[:1]:  # every run shares these settings
        check(s)
    return Runs(out, plan)


def _c_plan(plan):
    """The plan as the C library's tolvex_plan, and the arrays it points into."""
    objectives = (ctypes.c_int * len(plan.objectives))(*[get(o).number for o in plan.objectives])
    dimensions = (ctypes.c_int * len(plan.dimensions))(*plan.dimensions)
    return CPlan(len(plan.objectives), ctypes.cast(objectives, ctypes.POINTER(ctypes.c_int)), len(plan.dimensions),
                 ctypes.cast(dimensions, ctypes.POINTER(ctypes.c_int)), plan.repetitions, plan.budget), \
        [objectives, dimensions]


def _plan_runs(plan, shard=0, shards=1):
    """The runs of a plan in the campaign's order (the library's), as keys."""
    c_plan, keep = _c_plan(plan)
    lib = native().suite
    count = lib.tolvex_plan_runs(ctypes.byref(c_plan), shard, shards, None, 0)
    if count < 0:
        raise ValueError(f"not a campaign plan: {plan}")
    keys = (RunKey * max(1, count))()
    lib.tolvex_plan_runs(ctypes.byref(c_plan), shard, shards, keys, count)
    del keep
    return list(keys[:count])


def _c_settings(s):
    optimisers = native().optimisers()
    if s.optimiser not in optimisers:
        raise ValueError(f"optimiser is one of {', '.join(map(repr, optimisers))}, not {s.optimiser!r}")
    if not isinstance(s.master_seed, int) or not 0 <= s.master_seed < 2**64:
        raise ValueError(f"the seed is a whole number from 0 to 18446744073709551615, not {s.master_seed!r}")
    if s.name is not None and (not isinstance(s.name, str) or not 1 <= len(s.name.encode()) <= 200 or "\0" in s.name):
        raise ValueError(f"the algorithm's name is 1 to 200 bytes of text, not {s.name!r}")
    if not isinstance(s.budget, int) or not 0 <= s.budget <= 10**15:
        raise ValueError(f"the budget is 1 to 1000000000000000 evaluations (0 for 10000 x n), not {s.budget!r}")
    return CRunSettings(get(s.objective).number, s.dimension, s.repetition, optimisers[s.optimiser][0], s.budget,
                        s.master_seed, s.population, s.f, s.cr, s.target)


def run_one(run_spec):
    """Runs one optimiser run; a pure function of run_spec (and the library)."""
    lib = native()
    given = _c_settings(run_spec)
    resolved = CRunSettings()
    status = lib.suite.tolvex_run_settings_resolve(ctypes.byref(given), ctypes.byref(resolved))
    if status != 0:
        raise ValueError(f"{run_spec}: {lib.status_message(status)}")
    result = RunResult()
    status = lib.suite.tolvex_run(ctypes.byref(resolved), ctypes.byref(result), ctypes.byref(_stop_flag))
    if status == _INTERRUPTED:
        raise _Stopped()
    if status != 0:
        raise RuntimeError(f"{run_spec}: {lib.status_message(status)}")
    try:
        trace = tuple((result.trace[k].evaluation, result.trace[k].best_error) for k in range(result.trace_length))
        evaluations, best = result.evaluations, result.best_error
    finally:
        lib.suite.tolvex_run_free(ctypes.byref(result))
    as_run = dataclasses.replace(_spec_from_c(resolved), name=run_spec.name)
    return Record(as_run, lib.suite.tolvex_version().decode(), lib.suite.tolvex_math().decode(), evaluations, best,
                  trace)


def run_campaign(runs, executor=None, run=run_one, plan=None, records_file=None, resume=False, progress=True):
    """Runs every RunSpec of `runs` (duplicates once) on `executor` (any
    concurrent.futures.Executor; None runs them here, one after another) and
    returns the records sorted by (objective, dimension, repetition). A run
    that arrives twice with the same record is kept once; with different
    records it is an error.

    With `records_file`, each record is appended to that file as soon as its
    run completes (one whole line, synced at most a second apart), so a
    campaign whose process dies keeps its completed runs; at the end (or when
    stopped) the file is rewritten sorted, the bytes `write` gives. With
    `resume`, the runs the file already holds are kept (checked to be of this
    campaign: ValueError naming what differs) and only the others run; a last
    line cut off by a crash is dropped, with a warning. A progress bar with
    the time left shows on standard error when it is a terminal, unless
    `progress` is false."""
    plan = plan or getattr(runs, "plan", None) or Plan.of(runs)
    unique = sorted(set(runs), key=RunSpec.key)
    if resume and records_file is None:
        raise ValueError("resume needs records_file, the file the interrupted campaign wrote")
    refuse_records_in_use(records_file, resume)
    held, keep_bytes = _resumed(records_file, unique, plan) if resume else ([], 0)
    done_keys = {r.key() for r in held}
    todo = [s for s in unique if s.key() not in done_keys]
    sink = _Sink(records_file, keep_bytes, plan) if records_file is not None else None
    _stop_flag.value = 0
    results = list(held)
    bar = Progress(len(todo), enabled=progress)

    def completed(record):
        results.append(record)
        if sink is not None:
            sink.append(record)
        bar.update()

    try:
        try:
            if executor is None:
                for s in todo:
                    if _stop_flag.value:
                        raise _Stopped()
                    completed(run(s))
            else:
                pending = {executor.submit(run, s) for s in todo}
                while pending:
                    if _stop_flag.value:
                        for f in pending:
                            f.cancel()
                        raise _Stopped()
                    done, pending = concurrent.futures.wait(pending, timeout=0.1,
                                                            return_when=concurrent.futures.FIRST_COMPLETED)
                    for f in done:
                        completed(f.result())
        finally:
            bar.close()
            if sink is not None:
                sink.close()
    except _Stopped:
        records = _deduplicated(results, plan)
        if records_file is not None:
            _rewrite_sorted(records, records_file)
        raise Interrupted(records) from None
    records = _deduplicated(results, plan)
    if records_file is not None:
        _rewrite_sorted(records, records_file)
    return records


def _rewrite_sorted(records, path):
    """The run-by-run file becomes the sorted records: written beside it and
    renamed over it, so that a crash now leaves one file or the other whole."""
    beside = path + ".partial"
    write(records, records_file=beside)
    os.replace(beside, path)


class _Sink:
    """tolvex_record_sink: records appended as their runs complete."""

    def __init__(self, path, keep_bytes, plan):
        self.lib = native()
        self.plan = plan
        self.handle = ctypes.c_void_p()
        error = ctypes.create_string_buffer(1024)
        if self.lib.suite.tolvex_record_sink_open(os.fsencode(path), keep_bytes, ctypes.byref(self.handle), error,
                                                  len(error)) != 0:
            raise OSError(error.value.decode())

    def append(self, record):
        array, keep = _c_records([dataclasses.replace(record, plan=self.plan)])
        error = ctypes.create_string_buffer(1024)
        if self.lib.suite.tolvex_record_sink_append(self.handle, array, error, len(error)) != 0:
            raise OSError(error.value.decode())
        del keep

    def close(self):
        if self.handle:
            error = ctypes.create_string_buffer(1024)
            status = self.lib.suite.tolvex_record_sink_close(self.handle, error, len(error))
            self.handle = ctypes.c_void_p()
            if status != 0:
                raise OSError(error.value.decode())


def _resumed(path, runs, plan):
    """The completed records a run-by-run file holds, checked against the
    campaign (failed runs are left out, to be made again), and the length of
    its whole lines."""
    lib = native()
    array = ctypes.POINTER(CRecord)()
    count, keep_bytes = ctypes.c_int64(), ctypes.c_int64()
    note, error = ctypes.create_string_buffer(1024), ctypes.create_string_buffer(1024)
    status = lib.suite.tolvex_read_records_to_resume(os.fsencode(path), ctypes.byref(array), ctypes.byref(count),
                                                     ctypes.byref(keep_bytes), note, len(note), error, len(error))
    if status != 0:
        raise (OSError if status == _ERROR_IO else ValueError)(error.value.decode())
    try:
        if note.value:
            warnings.warn(note.value.decode(), stacklevel=3)
        by_key = {s.key(): s for s in runs}
        held = []
        for k in range(count.value):
            record = _from_c(array[k])
            if record.key() not in by_key:
                raise ValueError(f"{path} holds {record.settings.objective} n={record.settings.dimension} repetition "
                                 f"{record.settings.repetition}, which this campaign does not run")
            mine, keep = _c_records([_expected(by_key[record.key()], plan)])
            message = ctypes.create_string_buffer(512)
            if lib.suite.tolvex_campaign_difference(ctypes.pointer(array[k]), mine, message, len(message)) != 0:
                raise ValueError(f"{path} holds runs of a different campaign: {message.value.decode()}")
            if record.failure is None:  # a failed run is made again, as tolvex run --resume does
                held.append(record)
    finally:
        lib.suite.tolvex_free_records(array, count)
    return held, keep_bytes.value


def read_records(path):
    """The records of a file tolvex run --records (or merge, or write)
    wrote, in file order, by the library's own reader: OSError when it
    cannot be read, ValueError naming the file and line of a line that is
    not a record."""
    lib = native()
    array = ctypes.POINTER(CRecord)()
    count, error = ctypes.c_int64(), ctypes.create_string_buffer(1024)
    status = lib.suite.tolvex_read_records(os.fsencode(path), ctypes.byref(array), ctypes.byref(count), error,
                                           len(error))
    if status != 0:
        raise (OSError if status == _ERROR_IO else ValueError)(error.value.decode())
    try:
        return [_from_c(array[k]) for k in range(count.value)]
    finally:
        lib.suite.tolvex_free_records(array, count)


def algorithm_name(record):
    """The algorithm's name in the data: the record's own, or the default
    the library gives its settings ("DE", "DE(F=0.8)")."""
    if record.settings.name is not None:
        return record.settings.name
    lib = native()
    resolved = CRunSettings()
    lib.suite.tolvex_run_settings_resolve(ctypes.byref(_c_settings(record.settings)), ctypes.byref(resolved))
    name = ctypes.create_string_buffer(256)
    lib.suite.tolvex_algorithm_name(ctypes.byref(resolved), name, len(name))
    return name.value.decode()


def _expected(run_spec, plan):
    """The campaign identity of a run not yet made: its resolved settings,
    this library's version and math mode, the plan (the result is empty)."""
    lib = native()
    resolved = CRunSettings()
    lib.suite.tolvex_run_settings_resolve(ctypes.byref(_c_settings(run_spec)), ctypes.byref(resolved))
    return Record(dataclasses.replace(_spec_from_c(resolved), name=run_spec.name), lib.suite.tolvex_version().decode(),
                  lib.suite.tolvex_math().decode(), 1, 0.0, ((1, 0.0),), plan)


def _spec_from_c(c):
    optimiser = next(name for name, (number, _, _, _) in native().optimisers().items() if number == c.optimiser)
    return RunSpec(suite()[c.objective - 1].label, c.dimension, c.repetition, optimiser, c.budget, c.master_seed,
                   c.population, c.f, c.cr, target=c.target)


def _from_c(c):
    """A Record from the C library's tolvex_record."""
    p = c.plan
    plan = Plan(tuple(suite()[p.objectives[i] - 1].label for i in range(p.objective_count)),
                tuple(p.dimensions[i] for i in range(p.dimension_count)), p.repetitions, p.budget)
    result = c.result
    trace = tuple((result.trace[k].evaluation, result.trace[k].best_error) for k in range(result.trace_length))
    settings = _spec_from_c(c.settings)
    if c.algorithm is not None:
        settings = dataclasses.replace(settings, name=c.algorithm.decode())
    failure = None if c.failure is None else c.failure.decode()
    return Record(settings, c.version.decode(), c.math.decode(), result.evaluations, result.best_error, trace, plan,
                  failure)


def _deduplicated(results, plan):
    by_key = {}
    for record in results:
        record = dataclasses.replace(record, plan=plan)
        known = by_key.setdefault(record.key(), record)
        if known != record:
            raise RuntimeError(f"run {record.settings} gave two different records")
    return [by_key[k] for k in sorted(by_key)]


def prepare_outputs(log=None, ioh=None, records_file=None):
    """Checks, before any run, that every output can be written: files are
    created (emptied), an IOH folder must be new or empty and is created.
    OSError otherwise. "-" is standard output."""
    for path in (log, records_file):
        if path is not None and path != "-":
            with open(path, "wb"):
                pass
    if ioh is not None:
        if os.path.exists(ioh) and (not os.path.isdir(ioh) or os.listdir(ioh)):
            raise OSError(f"--ioh {ioh}: the folder must be new or empty (IOHanalyzer reads every file in it)")
        os.makedirs(ioh, exist_ok=True)


def summary(records):
    """The lines of `tolvex run`'s summary table for sorted records of one
    campaign: the library's own table (tolvex_summary), so both front ends
    print the same text."""
    records = list(records)
    if not records:
        return []
    lib = native()
    array, keep = _c_records(records)
    length = ctypes.c_size_t()
    status = lib.suite.tolvex_summary(array, len(records), None, 0, ctypes.byref(length))
    if status != 0:
        raise ValueError(f"no summary of these records: {lib.status_message(status)}")
    text = ctypes.create_string_buffer(length.value + 1)
    lib.suite.tolvex_summary(array, len(records), text, len(text), ctypes.byref(length))
    del keep
    return text.value.decode().splitlines()


def _c_records(records):
    """The records as an array of the C library's tolvex_record, and the
    buffers it points into (keep them alive while it is used)."""
    array = (CRecord * max(1, len(records)))()
    keep = [array]
    for i, r in enumerate(records):
        trace = (TracePoint * len(r.trace))(*[TracePoint(e, b) for e, b in r.trace])
        version = r.version.encode()
        math = r.math.encode()
        c_plan, plan_arrays = _c_plan(r.plan or Plan.of([x.settings for x in records]))
        keep += [trace, version, math, *plan_arrays]
        algorithm = None if r.settings.name is None else r.settings.name.encode()
        failure = None if r.failure is None else r.failure.encode()
        keep += [algorithm, failure]
        array[i] = CRecord(_c_settings(r.settings), version, math, algorithm, c_plan,
                           RunResult(r.evaluations, r.best_error, len(r.trace),
                                     ctypes.cast(trace, ctypes.POINTER(TracePoint))), failure)
    return array, keep


def write(records, log=None, ioh=None, records_file=None):
    """Writes the outputs of `tolvex run` from sorted records, with the same
    C writers, so the bytes are the same."""
    records = list(records)
    keys = [r.key() for r in records]
    if keys != sorted(set(keys)):
        raise ValueError("records must be sorted by (objective, dimension, repetition), without duplicates")
    lib = native()
    array, keep = _c_records(records)
    paths = {"log": log, "records": records_file, "ioh": ioh}
    for name, writer, hint in lib.output_formats():  # the library's table, in its order
        path = paths.get(name)
        if path is None:
            continue
        status = writer(ctypes.cast(array, ctypes.c_void_p), len(records), os.fsencode(path))
        if status != 0:
            raise OSError(f"cannot write {path}: {lib.status_message(status)}{hint}")
    del keep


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

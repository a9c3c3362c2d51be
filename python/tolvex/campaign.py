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
from dataclasses import dataclass

from ._native import Record as CRecord
from ._native import RunRecord, RunSpec as CRunSpec, TracePoint, native
from .objectives import get, suite

_OPTIMISERS = {"de": 1, "random": 2}


@dataclass(frozen=True)
class RunSpec:
    """Everything that determines one run. 0 means the library's default
    (budget 10000 x dimension; DE population 50, F 0.5, CR 0.9)."""

    objective: str
    dimension: int
    repetition: int
    optimiser: str = "de"
    budget: int = 0
    master_seed: int = 1
    population: int = 0
    f: float = 0.0
    cr: float = 0.0

    def key(self):
        return (get(self.objective).number, self.dimension, self.repetition)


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

    def key(self):
        return self.settings.key()


def run_specs(objectives="all", dimensions=(10,), repetitions=5, **parameters):
    """The runs of a campaign in the driver's order: objectives F1..F19,
    dimensions ascending, repetitions 0..repetitions-1."""
    chosen = suite() if objectives == "all" else [get(o) for o in objectives]
    chosen = sorted({o.number: o for o in chosen}.values(), key=lambda o: o.number)
    out = []
    for o in chosen:
        for n in sorted(set(dimensions)):
            if n not in o.dimensions:
                raise ValueError(f"{o.label} takes dimensions {o.dimensions.start} to {o.dimensions.stop - 1}, not {n}")
            out.extend(RunSpec(o.label, n, r, **parameters) for r in range(repetitions))
    return out


def _c_settings(s):
    if s.optimiser not in _OPTIMISERS:
        raise ValueError(f"optimiser is 'de' or 'random', not {s.optimiser!r}")
    return CRunSpec(get(s.objective).number, s.dimension, s.repetition, _OPTIMISERS[s.optimiser], s.budget,
                    s.master_seed, s.population, s.f, s.cr)


def run_one(run_spec):
    """Runs one optimiser run; a pure function of run_spec (and the library)."""
    lib = native()
    given = _c_settings(run_spec)
    resolved = CRunSpec()
    status = lib.suite.tolvex_run_spec_resolve(ctypes.byref(given), ctypes.byref(resolved))
    if status != 0:
        raise ValueError(f"{run_spec}: {lib.status_message(status)}")
    result = RunRecord()
    status = lib.suite.tolvex_run(ctypes.byref(resolved), ctypes.byref(result), None)
    if status != 0:
        raise RuntimeError(f"{run_spec}: {lib.status_message(status)}")
    try:
        trace = tuple((result.trace[k].evaluation, result.trace[k].best_error) for k in range(result.trace_length))
        evaluations, best = result.evaluations, result.best_error
    finally:
        lib.suite.tolvex_run_free(ctypes.byref(result))
    as_run = RunSpec(get(run_spec.objective).label, resolved.dimension, resolved.repetition,
                     "de" if resolved.optimiser == 1 else "random", resolved.budget, resolved.master_seed,
                     resolved.population, resolved.f, resolved.cr)
    return Record(as_run, lib.suite.tolvex_version().decode(), lib.suite.tolvex_math().decode(), evaluations, best,
                  trace)


def run_campaign(runs, executor=None, run=run_one):
    """Runs every RunSpec of `runs` (duplicates once) on `executor` (any
    concurrent.futures.Executor; None runs them here, one after another) and
    returns the records sorted by (objective, dimension, repetition). A run
    that arrives twice with the same record is kept once; with different
    records it is an error."""
    unique = sorted(set(runs), key=RunSpec.key)
    if executor is None:
        results = [run(s) for s in unique]
    else:
        futures = [executor.submit(run, s) for s in unique]
        results = [f.result() for f in concurrent.futures.as_completed(futures)]
    by_key = {}
    for record in results:
        known = by_key.setdefault(record.key(), record)
        if known != record:
            raise RuntimeError(f"run {record.settings} gave two different records")
    return [by_key[k] for k in sorted(by_key)]


def write(records, log=None, ioh=None, records_file=None):
    """Writes the outputs of `tolvex run` from sorted records, with the same
    C writers, so the bytes are the same."""
    records = list(records)
    keys = [r.key() for r in records]
    if keys != sorted(set(keys)):
        raise ValueError("records must be sorted by (objective, dimension, repetition), without duplicates")
    lib = native()
    array = (CRecord * max(1, len(records)))()
    keep = []  # the buffers the C structures point into
    for i, r in enumerate(records):
        trace = (TracePoint * len(r.trace))(*[TracePoint(e, b) for e, b in r.trace])
        version = r.version.encode()
        math = r.math.encode()
        keep += [trace, version, math]
        array[i] = CRecord(_c_settings(r.settings), version, math,
                           RunRecord(r.evaluations, r.best_error, len(r.trace),
                                     ctypes.cast(trace, ctypes.POINTER(TracePoint))))
    for path, writer in ((log, lib.suite.tolvex_write_log), (records_file, lib.suite.tolvex_write_records),
                         (ioh, lib.suite.tolvex_write_ioh)):
        if path is None:
            continue
        status = writer(array, len(records), os.fsencode(path))
        if status != 0:
            hint = " (the IOH folder must be new or empty)" if writer is lib.suite.tolvex_write_ioh else ""
            raise OSError(f"cannot write {path}: {lib.status_message(status)}{hint}")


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

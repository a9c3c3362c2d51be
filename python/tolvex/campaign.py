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
import warnings
from dataclasses import dataclass


from ._native import Plan as CPlan
from ._native import Record as CRecord
from ._native import (DEFAULT_BUDGET_PER_DIMENSION, MAX_DIMENSION, MAX_PARAMETERS, OBJECTIVE_COUNT,
                      RULE_RECORDS_EXIST, USER_PARAMETERS_SIZE, CampaignSettings, RunKey, RunResult,
                      RunSettings as CRunSettings, SettingNames, TracePoint, native)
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
    (budget 10000 x dimension; each parameter's default). `parameters` holds
    (name, value) pairs of the optimiser's parameters, by the names of its
    table entry (DE: population, F, CR; `tolvex.optimisers()` lists them);
    one left out takes its default. `name` is the algorithm's name in the
    data; None gives the library's default, the optimiser and every
    parameter that differs from its default ("DE(F=0.8)"). `user_parameters`
    is your own optimiser's parameters as the library keeps them
    ("swarm=30,w=0.7", from user_parameters()); None: none."""

    objective: str
    dimension: int
    repetition: int
    optimiser: str = "de"
    budget: int = 0
    master_seed: int = 1
    parameters: tuple = ()
    name: str = None
    target: float = 0.0  # the run ends once its best error is at or below it; 0: no target
    user_parameters: str = None

    def key(self):
        return (get(self.objective).number, self.dimension, self.repetition)

    def parameter(self, name):
        """A parameter's value as given (case-insensitive name); 0 when not given."""
        return next((v for k, v in self.parameters if k.lower() == name.lower()), 0)


@dataclass(frozen=True)
class Plan:
    """The runs a campaign is made of: objectives x dimensions x repetitions,
    with the budget as given: `budget` evaluations per run, or
    `budget_per_dimension` x n, or neither (10000 x n). Every record carries
    it, so that `tolvex merge` knows which runs must be present."""

    objectives: tuple
    dimensions: tuple
    repetitions: int
    budget: int = 0
    budget_per_dimension: int = 0

    def budget_text(self):
        """The budget as the log shows it: "3000", "5000xn", "10000xn"."""
        return str(self.budget) if self.budget else f"{self.budget_per_dimension or DEFAULT_BUDGET_PER_DIMENSION}xn"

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


def _c_text(text):
    """Text as the C library reads it: UTF-8, and the bytes a command line
    passed that are not text (which Python holds as lone surrogates) as they
    came, so that the library's message quotes them."""
    text = str(text)
    if "\0" in text:  # the library would read only what comes before it
        raise ValueError(f"{text!r} holds a NUL character, which no setting holds")
    try:
        return text.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError:
        return text.encode("utf-8", "surrogatepass")


def _parse(function, kind, text):
    value, error = kind(), ctypes.create_string_buffer(1024)
    if function(_c_text(text), ctypes.byref(value), error, len(error)) != 0:
        raise ValueError(error.value.decode())
    return value.value


def _parse_list(function, capacity, text):
    values, count, error = (ctypes.c_int * capacity)(), ctypes.c_int(), ctypes.create_string_buffer(1024)
    if function(_c_text(text), values, ctypes.byref(count), error, len(error)) != 0:
        raise ValueError(error.value.decode())
    return tuple(values[:count.value])


def parse_seed(text):
    """A master seed from text, as `tolvex run --seed` parses it (the same C
    function): decimal digits, 0 to 2^64 - 1; ValueError otherwise."""
    return _parse(native().suite.tolvex_parse_seed, ctypes.c_uint64, text)


def parse_budget(text):
    """A budget from text, as `tolvex run --budget` parses it: a number of
    evaluations (1 to 10^15) as an int, or a multiple of the dimension
    ("5000xn") as that text; ValueError otherwise."""
    fixed, per_dimension, error = ctypes.c_int64(), ctypes.c_int64(), ctypes.create_string_buffer(1024)
    if native().suite.tolvex_parse_budget(_c_text(text), ctypes.byref(fixed), ctypes.byref(per_dimension), error,
                                          len(error)) != 0:
        raise ValueError(error.value.decode())
    return fixed.value if fixed.value else f"{per_dimension.value}xn"


def parse_objectives(text):
    """Objective numbers from text, as `tolvex run --objectives` reads it
    ("all", or labels and names separated by commas): ascending, each once."""
    return _parse_list(native().suite.tolvex_parse_objectives, OBJECTIVE_COUNT, text)


def parse_dimensions(text):
    """Dimensions from text ("10,30"), as `tolvex run --dims` reads them."""
    return _parse_list(native().suite.tolvex_parse_dimensions, MAX_DIMENSION, text)


def parse_repetitions(text):
    """Repetitions from text, as `tolvex run --reps` reads them."""
    return _parse(native().suite.tolvex_parse_repetitions, ctypes.c_int, text)


def parse_target(text):
    """A target error from text, as `tolvex run --target` reads it."""
    return _parse(native().suite.tolvex_parse_target, ctypes.c_double, text)


def parse_parameter(optimiser, name, value):
    """(its index in the optimiser's entry, the number) of a parameter value,
    text or a number, by the rules of `tolvex run --NAME` (an explicit 0 is
    refused: 0 stands for the default)."""
    lib = native()
    entry = lib.optimisers().get(optimiser)
    if entry is None:
        raise ValueError(f"optimiser is one of {', '.join(map(repr, lib.optimisers()))}, not {optimiser!r}")
    if isinstance(value, bool) or not isinstance(value, (str, int, float)):
        raise ValueError(f"{optimiser}'s {name} is a number, not {value!r}")
    # repr of a float reads back as the same double.
    text = value if isinstance(value, str) else repr(float(value))
    index, number, error = ctypes.c_int(), ctypes.c_double(), ctypes.create_string_buffer(1024)
    entry_pointer = lib.suite.tolvex_find_optimiser(optimiser.encode())
    if lib.suite.tolvex_parse_parameter(entry_pointer, _c_text(name), _c_text(text), ctypes.byref(index),
                                        ctypes.byref(number), error, len(error)) != 0:
        raise ValueError(error.value.decode())
    return index.value, number.value


def check_name(name):
    """ValueError unless the algorithm's name is 1 to 200 bytes of UTF-8."""
    if not isinstance(name, str):
        raise ValueError(f"the algorithm's name is text, not {name!r}")
    if "\0" in name:  # a C string ends there
        raise ValueError(f"the algorithm's name holds a NUL character: {name!r}")
    error = ctypes.create_string_buffer(1024)
    if native().suite.tolvex_check_algorithm_name(_c_text(name), error, len(error)) != 0:
        raise ValueError(error.value.decode())


def check(run_spec):
    """ValueError, with the field and its range, unless the settings are valid
    (the C library's own check, as tolvex run applies it)."""
    if run_spec.name is not None:
        check_name(run_spec.name)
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
    parameters = _parameters_of(given.get("optimiser", "de"),
                                {k: v for k, v in settings.items() if k not in _SETTINGS})
    budget = given.pop("budget", None)
    fixed, per_dimension = (0, 0) if budget is None else _budget_of(budget)
    plan = Plan(tuple(o.label for o in chosen), dimensions, repetitions, fixed, per_dimension)
    c_plan, keep = _c_plan(plan)
    budgets = {n: native().suite.tolvex_plan_budget(ctypes.byref(c_plan), n) for n in dimensions}
    del keep
    out = [RunSpec(suite()[k.objective - 1].label, k.dimension, k.repetition, budget=budgets[k.dimension],
                   parameters=parameters, **given) for k in _plan_runs(plan)]
    for s in out[::repetitions]:  # each objective and dimension once
        check(s)
    return Runs(out, plan)


def user_parameters(parameters):
    """Your own optimiser's parameters ({"swarm": 30, "w": 0.7}) as the text
    the library keeps in every record ("swarm=30,w=0.7"), or None for none.
    Values are text, whole numbers or floats (written as Python prints
    them); the library checks the names and values (ValueError)."""
    if parameters is None or len(parameters) == 0:
        return None
    if not isinstance(parameters, dict):
        raise ValueError(f"parameters is a dict of name: value, not {parameters!r}")
    items = []
    for name, value in parameters.items():
        if isinstance(value, bool) or not isinstance(value, (str, int, float)) or not isinstance(name, str):
            raise ValueError(f"a parameter is a name and a text or number, not {name!r}: {value!r}")
        if "=" in name:  # "a=b": 1 would be recorded as a parameter a of value "b=1"
            raise ValueError(f"the parameter name {name!r} has a \"=\"")
        try:
            items.append(f"{name}={value}".encode())
        except UnicodeEncodeError:
            raise ValueError(f"the parameter {name!r} is not UTF-8 text") from None
    array = (ctypes.c_char_p * len(items))(*items)
    text, error = ctypes.create_string_buffer(USER_PARAMETERS_SIZE), ctypes.create_string_buffer(512)
    if native().suite.tolvex_user_parameters(array, len(items), text, len(text), error, len(error)) != 0:
        raise ValueError(error.value.decode())
    return text.value.decode()


def _budget_of(budget):
    """(evaluations, multiple of n) of a budget given as a number or text."""
    if isinstance(budget, bool) or not isinstance(budget, (int, str)):
        raise ValueError(f"the budget is a number of evaluations or a multiple of n (\"5000xn\"), not {budget!r}")
    parsed = parse_budget(budget)
    return (parsed, 0) if isinstance(parsed, int) else (0, int(parsed[:-2]))


def _parameters_of(optimiser, given):
    """The (name, value) pairs of the given parameters, by the names and in
    the order of the optimiser's table entry, each read by the library's
    rules (ValueError for a name it does not have, or a value out of range)."""
    table = native().optimisers()[optimiser].parameters if optimiser in native().optimisers() else ()
    values = {}
    for name, value in given.items():
        index, number = parse_parameter(optimiser, name, value)
        values[table[index].name] = number
    return tuple((p.name, values[p.name]) for p in table if p.name in values)


def _c_plan(plan):
    """The plan as the C library's tolvex_plan, and the arrays it points into."""
    objectives = (ctypes.c_int * len(plan.objectives))(*[get(o).number for o in plan.objectives])
    dimensions = (ctypes.c_int * len(plan.dimensions))(*plan.dimensions)
    return CPlan(len(plan.objectives), ctypes.cast(objectives, ctypes.POINTER(ctypes.c_int)), len(plan.dimensions),
                 ctypes.cast(dimensions, ctypes.POINTER(ctypes.c_int)), plan.repetitions, plan.budget,
                 plan.budget_per_dimension), [objectives, dimensions]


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
    table = optimisers[s.optimiser].parameters
    values = [0.0] * MAX_PARAMETERS
    for name, value in s.parameters:
        k = next((i for i, p in enumerate(table) if p.name.lower() == name.lower()), None)
        if k is None:
            raise ValueError(f"{s.optimiser} has no parameter {name!r}")
        if isinstance(value, bool) or not isinstance(value, (int, float)):
            raise ValueError(f"{s.optimiser}'s {table[k].name} is a number, not {value!r}")
        values[k] = float(value)
    # A value ctypes cannot hold (it would wrap silently) is refused with
    # the library's statement of the rule; every other value is the
    # library's to check (check(), and the C call itself).
    seed = s.master_seed
    if isinstance(seed, bool) or not isinstance(seed, int) or not 0 <= seed < 2**64:
        seed = parse_seed(seed)
    if isinstance(s.budget, bool) or not isinstance(s.budget, int) or not 0 <= s.budget < 2**63:
        parse_budget(s.budget)  # refused
        raise ValueError(f"the budget is a whole number of evaluations, not {s.budget!r}")
    own = None if s.user_parameters is None else s.user_parameters.encode()
    return CRunSettings(get(s.objective).number, s.dimension, s.repetition, optimisers[s.optimiser].id, s.budget,
                        seed, s.target, (ctypes.c_double * MAX_PARAMETERS)(*values), own)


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
    as_run = dataclasses.replace(_run_from_c(resolved), name=run_spec.name)
    return Record(as_run, lib.version, lib.math, evaluations, best, trace)


_ERROR_TYPES = {_ERROR_IO: OSError}


# How Python's messages name the settings: as the arguments of the call.
PYTHON_NAMES = {"records": "records_file", "log": "log", "ioh": "ioh", "resume": "resume=True"}


def python_names(records="records_file"):
    """The library's SettingNames for a Python call whose records file is
    the argument `records` (None: the command line's names)."""
    return SettingNames.of(dict(PYTHON_NAMES, records=records), "=")


def _error(status, message, rule=0):
    """The exception of a failed campaign call: a records file that holds
    runs is FileExistsError, other file errors OSError, the rest ValueError;
    `rule` (the library's TOLVEX_RULE_*) is kept on it."""
    error = (FileExistsError if rule == RULE_RECORDS_EXIST else _ERROR_TYPES.get(status, ValueError))(message)
    error.rule = rule
    return error


class _Campaign:
    """The library's campaign (tolvex_campaign_*): it hands out the runs not
    yet made, takes their records back (appended to the records file as they
    come), and at the end writes the outputs. Every front end is a loop over
    it, so the rules of resuming are written once."""

    def __init__(self, plan, template, outputs=None, resume=False, names=None):
        self.lib = native()
        self.plan = plan
        formats = [f.name for f in self.lib.output_formats()]
        outputs = {k: v for k, v in (outputs or {}).items() if v is not None}
        for name in outputs:
            if name not in formats:
                raise ValueError(f"no output format {name!r} (the formats: {', '.join(formats)})")
        self._paths = (ctypes.c_char_p * len(formats))(
            *[None if outputs.get(f) is None else os.fsencode(outputs[f]) for f in formats])
        c_plan, self._keep = _c_plan(plan)
        self._name = None if template.name is None else _c_text(template.name)
        settings = CampaignSettings(c_plan, _c_settings(template), self._name,
                                    ctypes.cast(self._paths, ctypes.POINTER(ctypes.c_char_p)), int(bool(resume)), 0, 1)
        self.handle = ctypes.c_void_p()
        note, error = ctypes.create_string_buffer(1024), ctypes.create_string_buffer(1024)
        rule = ctypes.c_int()
        status = self.lib.suite.tolvex_campaign_begin(ctypes.byref(settings), None if names is None else ctypes.byref(names),
                                                      ctypes.byref(self.handle), ctypes.byref(rule), note, len(note),
                                                      error, len(error))
        self.note = note.value.decode()
        if status != 0:
            self.handle = None
            raise _error(status, error.value.decode(), rule.value)

    def __del__(self):
        if getattr(self, "handle", None):
            self.lib.suite.tolvex_campaign_free(self.handle)
            self.handle = None

    def progress(self):
        """(runs of the campaign, runs kept from the records file, runs completed since)."""
        values = [ctypes.c_int64() for _ in range(3)]
        self.lib.suite.tolvex_campaign_progress(self.handle, *[ctypes.byref(v) for v in values])
        return tuple(v.value for v in values)

    def pending(self):
        """The runs to make, in campaign order, as RunSpecs (each once)."""
        record = CRecord()
        while self.lib.suite.tolvex_campaign_next(self.handle, ctypes.byref(record)) == 1:
            run = _run_from_c(record.settings)
            yield dataclasses.replace(run, name=None if record.algorithm is None else record.algorithm.decode())

    def complete(self, record):
        """Takes a run's record: an identical copy of one held is dropped, a
        different one is an error (RuntimeError), as is a failure to append
        it to the records file (OSError)."""
        array, keep = _c_records([dataclasses.replace(record, plan=self.plan)])
        error = ctypes.create_string_buffer(1024)
        status = self.lib.suite.tolvex_campaign_complete(self.handle, array, error, len(error))
        del keep
        if status == _ERROR_IO:
            raise OSError(error.value.decode())
        if status != 0:
            raise RuntimeError(error.value.decode())

    def finish(self):
        """Writes the outputs from the records held, and gives those records."""
        error = ctypes.create_string_buffer(1024)
        status = self.lib.suite.tolvex_campaign_finish(self.handle, error, len(error))
        array, count = ctypes.POINTER(CRecord)(), ctypes.c_int64()
        self.lib.suite.tolvex_campaign_records(self.handle, ctypes.byref(array), ctypes.byref(count))
        records = [dataclasses.replace(_from_c(array[k]), plan=self.plan) for k in range(count.value)]
        if status != 0:
            raise _error(status, error.value.decode())
        return records


def _one_campaign(runs, plan):
    """The settings every run of `runs` shares, as one RunSpec: a campaign is
    one optimiser with one setting, one seed, one name and one target."""
    runs = list(runs)
    if not runs:
        raise ValueError("a campaign has at least one run")
    first = runs[0]
    for s in runs:
        if (s.optimiser, s.master_seed, s.name, s.target, _c_parameters(s), s.user_parameters) != \
                (first.optimiser, first.master_seed, first.name, first.target, _c_parameters(first),
                 first.user_parameters):
            raise ValueError(f"the runs of one campaign share their optimiser, parameters, seed, name and target: "
                             f"{s} differs from {first}")
    return first


def _c_parameters(s):
    return tuple(_c_settings(s).parameters)


def _drive(engine, total, executor, run, progress):
    """Runs the campaign's runs on `executor` (None: here, one after another)
    and gives its records, sorted; Interrupted when stopped."""
    _stop_flag.value = 0
    bar = Progress(total - engine.progress()[1], enabled=progress)

    def completed(record):
        engine.complete(record)
        bar.update()

    try:
        try:
            if executor is None:
                for s in engine.pending():
                    if _stop_flag.value:
                        raise _Stopped()
                    completed(run(s))
            else:
                pending = {executor.submit(run, s) for s in engine.pending()}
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
    except _Stopped:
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
    engine = _Campaign(plan, template, outputs, resume)
    if engine.note:
        warnings.warn(engine.note, stacklevel=2)
    total, kept, _ = engine.progress()
    if resume and on_resume is not None:
        on_resume(kept, total)
    return _drive(engine, total, executor, run, progress)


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


def _run_from_c(c):
    optimiser, entry = next((name, o) for name, o in native().optimisers().items() if o.id == c.optimiser)
    parameters = tuple((p.name, int(c.parameters[k]) if p.integer else c.parameters[k])
                       for k, p in enumerate(entry.parameters) if c.parameters[k] != 0)
    own = None if c.user_parameters is None else c.user_parameters.decode()
    return RunSpec(suite()[c.objective - 1].label, c.dimension, c.repetition, optimiser, c.budget, c.master_seed,
                   parameters, target=c.target, user_parameters=own)


def _from_c(c):
    """A Record from the C library's tolvex_record."""
    p = c.plan
    plan = Plan(tuple(suite()[p.objectives[i] - 1].label for i in range(p.objective_count)),
                tuple(p.dimensions[i] for i in range(p.dimension_count)), p.repetitions, p.budget,
                p.budget_per_dimension)
    result = c.result
    trace = tuple((result.trace[k].evaluation, result.trace[k].best_error) for k in range(result.trace_length))
    settings = _run_from_c(c.settings)
    if c.algorithm is not None:
        settings = dataclasses.replace(settings, name=c.algorithm.decode())
    failure = None if c.failure is None else c.failure.decode()
    return Record(settings, c.version.decode(), c.math.decode(), result.evaluations, result.best_error, trace, plan,
                  failure)


def _output_paths(outputs):
    """The outputs ({format name: path}) as the library's array, one per format."""
    formats = [f.name for f in native().output_formats()]
    for name in outputs:
        if name not in formats:
            raise ValueError(f"no output format {name!r} (the formats: {', '.join(formats)})")
    return (ctypes.c_char_p * len(formats))(
        *[None if outputs.get(f) is None else os.fsencode(outputs[f]) for f in formats])


def prepare_outputs(names=None, **outputs):
    """Checks, before any run, that every output can be written (the
    library's tolvex_prepare_outputs): two outputs naming one file are
    refused (ValueError), files are created (emptied), a folder must be new
    or empty and is created (OSError otherwise). Keywords are the output
    formats' names (log, records, ioh); "-" is standard output. `names`:
    how the messages name the outputs (python_names(); None: the command
    line's options)."""
    paths = _output_paths(outputs)
    error = ctypes.create_string_buffer(1024)
    status = native().suite.tolvex_prepare_named_outputs(paths, None if names is None else ctypes.byref(names), error,
                                                         len(error))
    if status != 0:
        raise _error(status, error.value.decode())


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


def write(records, log=None, ioh=None, records_file=None, **outputs):
    """Writes the outputs of `tolvex run` from sorted records, with the same
    C writers, so the bytes are the same. Keywords are the output formats'
    names (log, records, ioh; records_file for records)."""
    records = list(records)
    keys = [r.key() for r in records]
    if keys != sorted(set(keys)):
        raise ValueError("records must be sorted by (objective, dimension, repetition), without duplicates")
    outputs.update({k: v for k, v in (("log", log), ("ioh", ioh), ("records", records_file)) if v is not None})
    paths = _output_paths(outputs)
    array, keep = _c_records(records)
    error = ctypes.create_string_buffer(1024)
    status = native().suite.tolvex_write_outputs(array, len(records), paths, error, len(error))
    del keep
    if status != 0:
        raise OSError(error.value.decode())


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

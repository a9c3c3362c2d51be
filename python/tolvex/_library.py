"""The C boundary of the Python package: a campaign's values as Python
holds them (RunSpec, Plan, Record) and as the library takes them
(tolvex_run_settings, tolvex_plan, tolvex_record), and the library's calls
that read, check, run and write them. Every rule is the library's; this
module only converts, and turns a refused call into a Python exception
with the library's message. tolvex.campaign drives campaigns over it.
"""
import ctypes
import dataclasses
import os
from dataclasses import dataclass

from ._native import Plan as CPlan
from ._native import Record as CRecord
from ._native import (DEFAULT_BUDGET_PER_DIMENSION, MAX_DIMENSION, MAX_PARAMETERS, OBJECTIVE_COUNT,
                      RULE_RECORDS_EXIST, USER_PARAMETERS_SIZE, CampaignSettings, RunKey, RunResult,
                      RunSettings as CRunSettings, SettingNames, TracePoint, native)
from .objectives import get, suite

_INTERRUPTED = -7  # TOLVEX_ERROR_INTERRUPTED
_ERROR_IO = -8  # TOLVEX_ERROR_IO

# Polled by every run of this process (an atomic load in C); set by stop().
_stop_flag = ctypes.c_int(0)


def stop():
    """Asks the runs of this process to stop: the running C call returns at
    once, and run_campaign raises Interrupted with the runs completed. Safe in
    a signal handler."""
    _stop_flag.value = 1


class Stopped(Exception):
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


def text_to_c(text):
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
    if function(text_to_c(text), ctypes.byref(value), error, len(error)) != 0:
        raise ValueError(error.value.decode())
    return value.value


def _parse_list(function, capacity, text):
    values, count, error = (ctypes.c_int * capacity)(), ctypes.c_int(), ctypes.create_string_buffer(1024)
    if function(text_to_c(text), values, ctypes.byref(count), error, len(error)) != 0:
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
    if native().suite.tolvex_parse_budget(text_to_c(text), ctypes.byref(fixed), ctypes.byref(per_dimension), error,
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
    if lib.suite.tolvex_parse_parameter(entry_pointer, text_to_c(name), text_to_c(text), ctypes.byref(index),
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
    if native().suite.tolvex_check_algorithm_name(text_to_c(name), error, len(error)) != 0:
        raise ValueError(error.value.decode())


def check(run_spec):
    """ValueError, with the field and its range, unless the settings are valid
    (the C library's own check, as tolvex run applies it)."""
    if run_spec.name is not None:
        check_name(run_spec.name)
    given = settings_to_c(run_spec)
    error = ctypes.create_string_buffer(256)
    if native().suite.tolvex_run_settings_check(ctypes.byref(given), error, len(error)) != 0:
        raise ValueError(error.value.decode())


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


def budget_of(budget):
    """(evaluations, multiple of n) of a budget given as a number or text."""
    if isinstance(budget, bool) or not isinstance(budget, (int, str)):
        raise ValueError(f"the budget is a number of evaluations or a multiple of n (\"5000xn\"), not {budget!r}")
    return budget_parts(parse_budget(budget))


def budget_parts(parsed):
    """(evaluations, multiple of n) of a budget parse_budget read."""
    return (parsed, 0) if isinstance(parsed, int) else (0, int(parsed[:-2]))


def parameters_of(optimiser, given):
    """The (name, value) pairs of the given parameters, by the names and in
    the order of the optimiser's table entry, each read by the library's
    rules (ValueError for a name it does not have, or a value out of range)."""
    table = native().optimisers()[optimiser].parameters if optimiser in native().optimisers() else ()
    values = {}
    for name, value in given.items():
        index, number = parse_parameter(optimiser, name, value)
        values[table[index].name] = number
    return tuple((p.name, values[p.name]) for p in table if p.name in values)


def plan_to_c(plan):
    """The plan as the C library's tolvex_plan, and the arrays it points into."""
    objectives = (ctypes.c_int * len(plan.objectives))(*[get(o).number for o in plan.objectives])
    dimensions = (ctypes.c_int * len(plan.dimensions))(*plan.dimensions)
    return CPlan(len(plan.objectives), ctypes.cast(objectives, ctypes.POINTER(ctypes.c_int)), len(plan.dimensions),
                 ctypes.cast(dimensions, ctypes.POINTER(ctypes.c_int)), plan.repetitions, plan.budget,
                 plan.budget_per_dimension), [objectives, dimensions]


def plan_runs(plan, shard=0, shards=1):
    """The runs of a plan in the campaign's order (the library's), as keys."""
    c_plan, keep = plan_to_c(plan)
    lib = native().suite
    count = lib.tolvex_plan_runs(ctypes.byref(c_plan), shard, shards, None, 0)
    if count < 0:
        raise ValueError(f"not a campaign plan: {plan}")
    keys = (RunKey * max(1, count))()
    lib.tolvex_plan_runs(ctypes.byref(c_plan), shard, shards, keys, count)
    del keep
    return list(keys[:count])


def settings_to_c(s):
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
    given = settings_to_c(run_spec)
    resolved = CRunSettings()
    status = lib.suite.tolvex_run_settings_resolve(ctypes.byref(given), ctypes.byref(resolved))
    if status != 0:
        raise ValueError(f"{run_spec}: {lib.status_message(status)}")
    result = RunResult()
    status = lib.suite.tolvex_run(ctypes.byref(resolved), ctypes.byref(result), ctypes.byref(_stop_flag))
    if status == _INTERRUPTED:
        raise Stopped()
    if status != 0:
        raise RuntimeError(f"{run_spec}: {lib.status_message(status)}")
    try:
        trace = tuple((result.trace[k].evaluation, result.trace[k].best_error) for k in range(result.trace_length))
        evaluations, best = result.evaluations, result.best_error
    finally:
        lib.suite.tolvex_run_free(ctypes.byref(result))
    as_run = dataclasses.replace(run_from_c(resolved), name=run_spec.name)
    return Record(as_run, lib.version, lib.math, evaluations, best, trace)


_ERROR_TYPES = {_ERROR_IO: OSError}


# How Python's messages name the settings: as the arguments of the call.
PYTHON_NAMES = {"records": "records_file", "log": "log", "ioh": "ioh", "resume": "resume=True"}


def python_names(records="records_file"):
    """The library's SettingNames for a Python call whose records file is
    the argument `records` (None: the command line's names)."""
    return SettingNames.of(dict(PYTHON_NAMES, records=records), "=")


def error_of(status, message, rule=0):
    """The exception of a failed campaign call: a records file that holds
    runs is FileExistsError, other file errors OSError, the rest ValueError;
    `rule` (the library's TOLVEX_RULE_*) is kept on it."""
    error = (FileExistsError if rule == RULE_RECORDS_EXIST else _ERROR_TYPES.get(status, ValueError))(message)
    error.rule = rule
    return error


class Campaign:
    """The library's campaign (tolvex_campaign_*): it hands out the runs not
    yet made, takes their records back (appended to the records file as they
    come), and at the end writes the outputs. Every front end is a loop over
    it, so the rules of resuming are written once."""

    def __init__(self, plan, template, outputs=None, resume=False, names=None):
        self.lib = native()
        self.plan = plan
        self._paths = output_paths({k: v for k, v in (outputs or {}).items() if v is not None})
        c_plan, self._keep = plan_to_c(plan)
        self._name = None if template.name is None else text_to_c(template.name)
        settings = CampaignSettings(c_plan, settings_to_c(template), self._name,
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
            raise error_of(status, error.value.decode(), rule.value)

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
            run = run_from_c(record.settings)
            yield dataclasses.replace(run, name=None if record.algorithm is None else record.algorithm.decode())

    def complete(self, record):
        """Takes a run's record: an identical copy of one held is dropped, a
        different one is an error (RuntimeError), as is a failure to append
        it to the records file (OSError)."""
        array, keep = records_to_c([dataclasses.replace(record, plan=self.plan)])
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
        records = [dataclasses.replace(record_from_c(array[k]), plan=self.plan) for k in range(count.value)]
        if status != 0:
            raise error_of(status, error.value.decode())
        return records


def parameters_to_c(s):
    return tuple(settings_to_c(s).parameters)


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
        return [record_from_c(array[k]) for k in range(count.value)]
    finally:
        lib.suite.tolvex_free_records(array, count)


def algorithm_name(record):
    """The algorithm's name in the data: the record's own, or the default
    the library gives its settings ("DE", "DE(F=0.8)")."""
    if record.settings.name is not None:
        return record.settings.name
    lib = native()
    resolved = CRunSettings()
    lib.suite.tolvex_run_settings_resolve(ctypes.byref(settings_to_c(record.settings)), ctypes.byref(resolved))
    name = ctypes.create_string_buffer(256)
    lib.suite.tolvex_algorithm_name(ctypes.byref(resolved), name, len(name))
    return name.value.decode()


def run_from_c(c):
    optimiser, entry = next((name, o) for name, o in native().optimisers().items() if o.id == c.optimiser)
    parameters = tuple((p.name, int(c.parameters[k]) if p.integer else c.parameters[k])
                       for k, p in enumerate(entry.parameters) if c.parameters[k] != 0)
    own = None if c.user_parameters is None else c.user_parameters.decode()
    return RunSpec(suite()[c.objective - 1].label, c.dimension, c.repetition, optimiser, c.budget, c.master_seed,
                   parameters, target=c.target, user_parameters=own)


def record_from_c(c):
    """A Record from the C library's tolvex_record."""
    p = c.plan
    plan = Plan(tuple(suite()[p.objectives[i] - 1].label for i in range(p.objective_count)),
                tuple(p.dimensions[i] for i in range(p.dimension_count)), p.repetitions, p.budget,
                p.budget_per_dimension)
    result = c.result
    trace = tuple((result.trace[k].evaluation, result.trace[k].best_error) for k in range(result.trace_length))
    settings = run_from_c(c.settings)
    if c.algorithm is not None:
        settings = dataclasses.replace(settings, name=c.algorithm.decode())
    failure = None if c.failure is None else c.failure.decode()
    return Record(settings, c.version.decode(), c.math.decode(), result.evaluations, result.best_error, trace, plan,
                  failure)


def output_paths(outputs):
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
    paths = output_paths(outputs)
    error = ctypes.create_string_buffer(1024)
    status = native().suite.tolvex_prepare_named_outputs(paths, None if names is None else ctypes.byref(names), error,
                                                         len(error))
    if status != 0:
        raise error_of(status, error.value.decode())


def summary(records):
    """The lines of `tolvex run`'s summary table for sorted records of one
    campaign: the library's own table (tolvex_summary), so both front ends
    print the same text."""
    records = list(records)
    if not records:
        return []
    lib = native()
    array, keep = records_to_c(records)
    length = ctypes.c_size_t()
    status = lib.suite.tolvex_summary(array, len(records), None, 0, ctypes.byref(length))
    if status != 0:
        raise ValueError(f"no summary of these records: {lib.status_message(status)}")
    text = ctypes.create_string_buffer(length.value + 1)
    lib.suite.tolvex_summary(array, len(records), text, len(text), ctypes.byref(length))
    del keep
    return text.value.decode().splitlines()


def records_to_c(records):
    """The records as an array of the C library's tolvex_record, and the
    buffers it points into (keep them alive while it is used)."""
    array = (CRecord * max(1, len(records)))()
    keep = [array]
    for i, r in enumerate(records):
        trace = (TracePoint * len(r.trace))(*[TracePoint(e, b) for e, b in r.trace])
        version = r.version.encode()
        math = r.math.encode()
        c_plan, plan_arrays = plan_to_c(r.plan or Plan.of([x.settings for x in records]))
        keep += [trace, version, math, *plan_arrays]
        algorithm = None if r.settings.name is None else r.settings.name.encode()
        failure = None if r.failure is None else r.failure.encode()
        keep += [algorithm, failure]
        array[i] = CRecord(settings_to_c(r.settings), version, math, algorithm, c_plan,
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
    paths = output_paths(outputs)
    array, keep = records_to_c(records)
    error = ctypes.create_string_buffer(1024)
    status = native().suite.tolvex_write_outputs(array, len(records), paths, error, len(error))
    del keep
    if status != 0:
        raise OSError(error.value.decode())

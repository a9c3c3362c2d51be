"""Loading the tolvex shared libraries and declaring their C interface.

The libraries are looked for, in order: in the directory named by the
TOLVEX_LIBRARY_DIR setting (environment variable), next to this package
(where `cmake --install` with TOLVEX_INSTALL_PYTHON puts them), and through
the system loader. They are loaded lazily, once per process, so nothing here
is pickled or shared between processes.
"""
import collections
import ctypes
import functools
import os
import threading

CORE = "libtolvex.so.0"
SUITE = "libtolvex_suite.so.0"

# The twin takes the point as a plain void pointer (a byref of a ctypes view,
# or an address): cheaper per call than building a typed pointer object.
TWIN_FN = ctypes.CFUNCTYPE(ctypes.c_double, ctypes.c_int, ctypes.c_void_p)


class ObjectiveInfo(ctypes.Structure):
    """Mirror of struct tolvex_objective in tolvex/suite.h."""

    _fields_ = [
        ("number", ctypes.c_int),
        ("label", ctypes.c_char_p),
        ("name", ctypes.c_char_p),
        ("description", ctypes.c_char_p),
        ("extended", ctypes.c_void_p),
        ("twin", ctypes.c_void_p),
        ("min_dimension", ctypes.c_int),
        ("max_dimension", ctypes.c_int),
        ("shift_name", ctypes.c_char_p),
        ("shift", ctypes.POINTER(ctypes.c_double)),
        ("component_shift_name", ctypes.c_char_p),
        ("bias", ctypes.c_double),
        ("optimum_lower", ctypes.c_double),
        ("optimum_upper", ctypes.c_double),
        ("domain_lower", ctypes.c_double),
        ("domain_upper", ctypes.c_double),
    ]


MAX_PARAMETERS = 8  # TOLVEX_MAX_PARAMETERS
MAX_DIMENSION = 1000  # TOLVEX_MAX_DIMENSION
OBJECTIVE_COUNT = 19  # TOLVEX_OBJECTIVE_COUNT
USER_PARAMETERS_SIZE = 8513  # TOLVEX_USER_PARAMETERS_SIZE
DEFAULT_BUDGET_PER_DIMENSION = 10000  # TOLVEX_DEFAULT_BUDGET_PER_DIMENSION


class Parameter(ctypes.Structure):
    """Mirror of struct tolvex_parameter: one parameter of an optimiser."""

    _fields_ = [("name", ctypes.c_char_p), ("integer", ctypes.c_int), ("lowest", ctypes.c_double),
                ("highest", ctypes.c_double), ("fallback", ctypes.c_double), ("default_text", ctypes.c_char_p),
                ("help", ctypes.c_char_p), ("name_key", ctypes.c_char_p)]


class RunSettings(ctypes.Structure):
    """Mirror of struct tolvex_run_settings."""

    _fields_ = [
        ("objective", ctypes.c_int),
        ("dimension", ctypes.c_int),
        ("repetition", ctypes.c_int),
        ("optimiser", ctypes.c_int),
        ("budget", ctypes.c_int64),
        ("master_seed", ctypes.c_uint64),
        ("target", ctypes.c_double),
        ("parameters", ctypes.c_double * MAX_PARAMETERS),
        ("user_parameters", ctypes.c_char_p),
    ]


class Optimiser(ctypes.Structure):
    """Mirror of struct tolvex_optimiser: one entry of the optimiser table."""

    _fields_ = [("id", ctypes.c_int), ("record_name", ctypes.c_char_p), ("cli_name", ctypes.c_char_p),
                ("description", ctypes.c_char_p), ("runnable", ctypes.c_int), ("parameter_count", ctypes.c_int),
                ("parameters", ctypes.POINTER(Parameter))]


WRITER_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int64, ctypes.c_char_p)


class OutputFormat(ctypes.Structure):
    """Mirror of struct tolvex_output_format: one entry of the output table."""

    _fields_ = [("name", ctypes.c_char_p), ("description", ctypes.c_char_p), ("kind", ctypes.c_int),
                ("to_stdout", ctypes.c_int), ("failure_hint", ctypes.c_char_p), ("write", WRITER_FN)]


OUTPUT_FOLDER = 1  # TOLVEX_OUTPUT_FOLDER


class TracePoint(ctypes.Structure):
    _fields_ = [("evaluation", ctypes.c_int64), ("best_error", ctypes.c_double)]


class RunResult(ctypes.Structure):
    _fields_ = [
        ("evaluations", ctypes.c_int64),
        ("best_error", ctypes.c_double),
        ("trace_length", ctypes.c_int64),
        ("trace", ctypes.POINTER(TracePoint)),
    ]


class Plan(ctypes.Structure):
    """Mirror of struct tolvex_plan."""

    _fields_ = [
        ("objective_count", ctypes.c_int),
        ("objectives", ctypes.POINTER(ctypes.c_int)),
        ("dimension_count", ctypes.c_int),
        ("dimensions", ctypes.POINTER(ctypes.c_int)),
        ("repetitions", ctypes.c_int),
        ("budget", ctypes.c_int64),
        ("budget_per_dimension", ctypes.c_int64),
    ]


class RunKey(ctypes.Structure):
    """Mirror of struct tolvex_run_key."""

    _fields_ = [("objective", ctypes.c_int), ("dimension", ctypes.c_int), ("repetition", ctypes.c_int)]


class Record(ctypes.Structure):
    """Mirror of struct tolvex_record."""

    _fields_ = [("settings", RunSettings), ("version", ctypes.c_char_p), ("math", ctypes.c_char_p),
                ("algorithm", ctypes.c_char_p), ("plan", Plan), ("result", RunResult), ("failure", ctypes.c_char_p)]


RULE_RECORDS_EXIST = 1  # TOLVEX_RULE_RECORDS_EXIST
RULE_RESUMED_RECORDS = 2  # TOLVEX_RULE_RESUMED_RECORDS
RULE_RESUMED_FOLDER = 3  # TOLVEX_RULE_RESUMED_FOLDER


class SettingNames(ctypes.Structure):
    """Mirror of struct tolvex_setting_names: how the library's messages name
    the settings. SettingNames.of({"records": "records_file", ...}, "=")."""

    _fields_ = [("fields", ctypes.POINTER(ctypes.c_char_p)), ("names", ctypes.POINTER(ctypes.c_char_p)),
                ("count", ctypes.c_int), ("joiner", ctypes.c_char_p)]

    @classmethod
    def of(cls, names, joiner):
        fields = (ctypes.c_char_p * len(names))(*[k.encode() for k in names])
        spelled = (ctypes.c_char_p * len(names))(*[v.encode() for v in names.values()])
        out = cls(fields, spelled, len(names), joiner.encode())
        out._keep = (fields, spelled)
        return out


class CampaignSettings(ctypes.Structure):
    """Mirror of struct tolvex_campaign_settings."""

    _fields_ = [("plan", Plan), ("run", RunSettings), ("algorithm", ctypes.c_char_p),
                ("outputs", ctypes.POINTER(ctypes.c_char_p)), ("resume", ctypes.c_int), ("shard", ctypes.c_int),
                ("shards", ctypes.c_int)]


class ProblemInfo(ctypes.Structure):
    """Mirror of struct tolvex_problem_info."""

    _fields_ = [("settings", RunSettings), ("seed", ctypes.c_uint64), ("lower", ctypes.c_double),
                ("upper", ctypes.c_double)]


OptimiserInfo = collections.namedtuple("OptimiserInfo", "id record_name description runnable parameters")
ParameterInfo = collections.namedtuple("ParameterInfo", "name integer lowest highest fallback default_text help name_key")
OutputFormatInfo = collections.namedtuple("OutputFormatInfo", "name description folder to_stdout")


class Native:
    """The two loaded libraries with their prototypes."""

    def __init__(self, core, suite, fastcall=None):
        self.core = core
        self.suite = suite
        # The compiled single-call helper built beside the libraries
        # (python/native/fastcall.c), or None: calls then go through ctypes.
        self.fastcall = fastcall
        self._optimisers = None
        s = suite
        s.tolvex_version.restype = ctypes.c_char_p
        s.tolvex_math.restype = ctypes.c_char_p
        s.tolvex_platform.restype = ctypes.c_char_p
        s.tolvex_status_message.restype = ctypes.c_char_p
        s.tolvex_status_message.argtypes = [ctypes.c_int]
        s.tolvex_objective_at.restype = ctypes.POINTER(ObjectiveInfo)
        s.tolvex_objective_at.argtypes = [ctypes.c_int]
        s.tolvex_hardware_threads.restype = ctypes.c_int
        s.tolvex_optimum.restype = ctypes.c_int
        s.tolvex_optimum.argtypes = [ctypes.POINTER(ObjectiveInfo), ctypes.c_int, ctypes.c_void_p]
        s.tolvex_optimum_value.restype = ctypes.c_int
        s.tolvex_optimum_value.argtypes = [ctypes.POINTER(ObjectiveInfo), ctypes.c_int, ctypes.c_void_p]
        for name in ("tolvex_batch_double", "tolvex_batch_extended"):
            f = getattr(s, name)
            f.restype = ctypes.c_int
            f.argtypes = [ctypes.POINTER(ObjectiveInfo), ctypes.c_int, ctypes.c_int64, ctypes.c_void_p, ctypes.c_void_p,
                          ctypes.c_int]
        s.tolvex_run.restype = ctypes.c_int
        s.tolvex_run.argtypes = [ctypes.POINTER(RunSettings), ctypes.POINTER(RunResult), ctypes.c_void_p]
        s.tolvex_run_free.restype = None
        s.tolvex_run_free.argtypes = [ctypes.POINTER(RunResult)]
        s.tolvex_run_settings_resolve.restype = ctypes.c_int
        s.tolvex_run_settings_resolve.argtypes = [ctypes.POINTER(RunSettings), ctypes.POINTER(RunSettings)]
        s.tolvex_run_settings_check.restype = ctypes.c_int
        s.tolvex_run_settings_check.argtypes = [ctypes.POINTER(RunSettings), ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_parse_objective.restype = ctypes.c_int
        s.tolvex_parse_objective.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(ObjectiveInfo)),
                                             ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_parse_seed.restype = ctypes.c_int
        s.tolvex_parse_seed.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64), ctypes.c_char_p,
                                        ctypes.c_size_t]
        s.tolvex_user_parameters.restype = ctypes.c_int
        s.tolvex_user_parameters.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.c_int, ctypes.c_char_p,
                                             ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
        for name, value in (("tolvex_parse_objectives", ctypes.c_int), ("tolvex_parse_dimensions", ctypes.c_int)):
            getattr(s, name).restype = ctypes.c_int
            getattr(s, name).argtypes = [ctypes.c_char_p, ctypes.POINTER(value), ctypes.POINTER(ctypes.c_int),
                                         ctypes.c_char_p, ctypes.c_size_t]
        for name, value in (("tolvex_parse_repetitions", ctypes.c_int), ("tolvex_parse_target", ctypes.c_double)):
            getattr(s, name).restype = ctypes.c_int
            getattr(s, name).argtypes = [ctypes.c_char_p, ctypes.POINTER(value), ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_parse_parameter.restype = ctypes.c_int
        s.tolvex_parse_parameter.argtypes = [ctypes.POINTER(Optimiser), ctypes.c_char_p, ctypes.c_char_p,
                                             ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_double),
                                             ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_check_algorithm_name.restype = ctypes.c_int
        s.tolvex_check_algorithm_name.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_plan_check.restype = ctypes.c_int
        s.tolvex_plan_check.argtypes = [ctypes.POINTER(Plan), ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_parse_budget.restype = ctypes.c_int
        s.tolvex_parse_budget.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int64),
                                          ctypes.POINTER(ctypes.c_int64), ctypes.c_char_p, ctypes.c_size_t]
        for name in ("tolvex_write_log", "tolvex_write_records", "tolvex_write_ioh"):
            f = getattr(s, name)
            f.restype = ctypes.c_int
            f.argtypes = [ctypes.POINTER(Record), ctypes.c_int64, ctypes.c_char_p]
        s.tolvex_read_records.restype = ctypes.c_int
        s.tolvex_read_records.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.POINTER(Record)),
                                          ctypes.POINTER(ctypes.c_int64), ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_free_records.restype = None
        s.tolvex_free_records.argtypes = [ctypes.POINTER(Record), ctypes.c_int64]
        s.tolvex_optimiser_at.restype = ctypes.POINTER(Optimiser)
        s.tolvex_optimiser_at.argtypes = [ctypes.c_int]
        s.tolvex_find_optimiser.restype = ctypes.POINTER(Optimiser)
        s.tolvex_find_optimiser.argtypes = [ctypes.c_char_p]
        s.tolvex_output_format_at.restype = ctypes.POINTER(OutputFormat)
        s.tolvex_output_format_at.argtypes = [ctypes.c_int]
        s.tolvex_plan_runs.restype = ctypes.c_int64
        s.tolvex_plan_runs.argtypes = [ctypes.POINTER(Plan), ctypes.c_int, ctypes.c_int, ctypes.POINTER(RunKey),
                                       ctypes.c_int64]
        s.tolvex_summary.restype = ctypes.c_int
        s.tolvex_summary.argtypes = [ctypes.POINTER(Record), ctypes.c_int64, ctypes.c_char_p, ctypes.c_size_t,
                                     ctypes.POINTER(ctypes.c_size_t)]
        s.tolvex_algorithm_name.restype = ctypes.c_int
        s.tolvex_algorithm_name.argtypes = [ctypes.POINTER(RunSettings), ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_campaign_difference.restype = ctypes.c_int
        s.tolvex_campaign_difference.argtypes = [ctypes.POINTER(Record), ctypes.POINTER(Record), ctypes.c_char_p,
                                                 ctypes.c_size_t]
        s.tolvex_find_parameter.restype = ctypes.c_int
        s.tolvex_find_parameter.argtypes = [ctypes.POINTER(Optimiser), ctypes.c_char_p]
        s.tolvex_output_format_count.restype = ctypes.c_int
        s.tolvex_plan_budget.restype = ctypes.c_int64
        s.tolvex_plan_budget.argtypes = [ctypes.POINTER(Plan), ctypes.c_int]
        s.tolvex_writes_to_standard_output.restype = ctypes.c_int
        s.tolvex_writes_to_standard_output.argtypes = [ctypes.c_char_p]
        s.tolvex_prepare_named_outputs.restype = ctypes.c_int
        s.tolvex_prepare_named_outputs.argtypes = [ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(SettingNames),
                                                   ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_output_holds.restype = ctypes.c_int
        s.tolvex_output_holds.argtypes = [ctypes.c_int, ctypes.POINTER(Record), ctypes.c_int64, ctypes.c_char_p]
        s.tolvex_write_outputs.restype = ctypes.c_int
        s.tolvex_write_outputs.argtypes = [ctypes.POINTER(Record), ctypes.c_int64, ctypes.POINTER(ctypes.c_char_p),
                                           ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_campaign_begin.restype = ctypes.c_int
        s.tolvex_campaign_begin.argtypes = [ctypes.POINTER(CampaignSettings), ctypes.POINTER(SettingNames),
                                            ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_int),
                                            ctypes.c_char_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_campaign_next.restype = ctypes.c_int
        s.tolvex_campaign_next.argtypes = [ctypes.c_void_p, ctypes.POINTER(Record)]
        s.tolvex_campaign_complete.restype = ctypes.c_int
        s.tolvex_campaign_complete.argtypes = [ctypes.c_void_p, ctypes.POINTER(Record), ctypes.c_char_p,
                                               ctypes.c_size_t]
        s.tolvex_campaign_progress.restype = ctypes.c_int
        s.tolvex_campaign_progress.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int64)] * 3
        s.tolvex_campaign_finish.restype = ctypes.c_int
        s.tolvex_campaign_finish.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_campaign_records.restype = ctypes.c_int
        s.tolvex_campaign_records.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.POINTER(Record)),
                                              ctypes.POINTER(ctypes.c_int64)]
        s.tolvex_campaign_free.restype = None
        s.tolvex_campaign_free.argtypes = [ctypes.c_void_p]
        s.tolvex_problem_open.restype = ctypes.c_int
        s.tolvex_problem_open.argtypes = [ctypes.POINTER(RunSettings), ctypes.c_char_p, ctypes.POINTER(Plan),
                                          ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p, ctypes.c_size_t]
        s.tolvex_problem_describe.restype = ctypes.c_int
        s.tolvex_problem_describe.argtypes = [ctypes.c_void_p, ctypes.POINTER(ProblemInfo)]
        s.tolvex_problem_progress.restype = ctypes.c_int
        s.tolvex_problem_progress.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int64),
                                              ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_int)]
        s.tolvex_problem_evaluate.restype = ctypes.c_int
        s.tolvex_problem_evaluate.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int64, ctypes.c_void_p,
                                              ctypes.c_void_p, ctypes.POINTER(ctypes.c_int64), ctypes.c_int]
        s.tolvex_problem_close.restype = ctypes.c_int
        s.tolvex_problem_close.argtypes = [ctypes.c_void_p, ctypes.POINTER(Record)]
        s.tolvex_problem_free.restype = None
        s.tolvex_problem_free.argtypes = [ctypes.c_void_p]

    def status_message(self, status):
        return self.suite.tolvex_status_message(status).decode()

    def output_formats(self):
        """The output table, in the library's order: [OutputFormatInfo]."""
        formats = []
        for index in range(self.suite.tolvex_output_format_count()):
            o = self.suite.tolvex_output_format_at(index).contents
            formats.append(OutputFormatInfo(o.name.decode(), o.description.decode(), o.kind == OUTPUT_FOLDER,
                                            bool(o.to_stdout)))
        return formats

    def writes_to_standard_output(self, path):
        """Whether an output path writes to standard output: "-", or another
        name of what standard output is (/dev/stdout, the file it was
        redirected to)."""
        return self.suite.tolvex_writes_to_standard_output(os.fsencode(path)) == 1

    @functools.cached_property
    def version(self):
        """tolvex_version(), read once."""
        return self.suite.tolvex_version().decode()

    @functools.cached_property
    def math(self):
        """tolvex_math(), read once."""
        return self.suite.tolvex_math().decode()

    def optimisers(self):
        """The optimiser table: {command-line name: OptimiserInfo}, read once
        (every run's settings consult it)."""
        if self._optimisers is None:
            table, index = {}, 0
            while self.suite.tolvex_optimiser_at(index):
                o = self.suite.tolvex_optimiser_at(index).contents
                parameters = tuple(
                    ParameterInfo(p.name.decode(), bool(p.integer), p.lowest, p.highest, p.fallback,
                                  p.default_text.decode(), p.help.decode(), p.name_key.decode())
                    for p in (o.parameters[k] for k in range(o.parameter_count)))
                table[o.cli_name.decode()] = OptimiserInfo(o.id, o.record_name.decode(), o.description.decode(),
                                                           bool(o.runnable), parameters)
                index += 1
            self._optimisers = table
        return self._optimisers


_lock = threading.Lock()
_native = None


def _candidates():
    here = os.path.dirname(os.path.abspath(__file__))
    setting = os.environ.get("TOLVEX_LIBRARY_DIR")
    if setting:
        yield "TOLVEX_LIBRARY_DIR", setting
    yield "next to the package", here
    yield "the system loader", None


FASTCALL = "_tolvex_fastcall.abi3.so"


def _load_fastcall(directory):
    """The single-call helper next to the libraries, or None where it was not
    built (a cross build, no Python headers) or cannot load here."""
    import importlib
    import sys

    if not os.path.exists(os.path.join(directory, FASTCALL)):
        return None
    # Imported by name from the libraries' directory alone: it heads the
    # search path for this one import (under the loader's lock) and leaves it.
    sys.path.insert(0, directory)
    try:
        return importlib.import_module("_tolvex_fastcall")
    except ImportError:
        return None
    finally:
        sys.path.remove(directory)


def native():
    """The loaded libraries; loads them on first use."""
    global _native
    with _lock:
        if _native is not None:
            return _native
        tried = []
        for where, directory in _candidates():
            core_path = CORE if directory is None else os.path.join(directory, CORE)
            suite_path = SUITE if directory is None else os.path.join(directory, SUITE)
            if directory is not None and not os.path.exists(suite_path):
                tried.append(f"{where}: {suite_path} does not exist")
                continue
            try:
                # The core first and global, so the suite's dependency on it
                # resolves to this very copy.
                core = ctypes.CDLL(core_path, mode=ctypes.RTLD_GLOBAL)
                suite = ctypes.CDLL(suite_path)
            except OSError as error:
                tried.append(f"{where}: {error}")
                continue
            # (The helper is looked for beside libraries found in a
            # directory, or in the package itself when the system's loader
            # found them (a Debian package): never in the working directory.)
            here = os.path.dirname(os.path.abspath(__file__))
            _native = Native(core, suite, _load_fastcall(directory if directory is not None else here))
            return _native
        raise ImportError(
            "tolvex: cannot load its C libraries (" + SUITE + " and " + CORE + "). Tried:\n  "
            + "\n  ".join(tried)
            + "\nBuild them with CMake and set TOLVEX_LIBRARY_DIR to the directory holding them "
            "(e.g. build/release/lib), or install them (cmake --install)."
        )

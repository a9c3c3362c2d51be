"""tolvex: nineteen bit-exact benchmark objectives (F1-F19) for numpy users.

    import tolvex, numpy as np
    f4 = tolvex.get("F4")
    f4(np.zeros(10)), f4(np.random.rand(1000, 10))   # a float, then 1000 of them

The objectives come from the C registry of libtolvex_suite; the tables are
views of the library's own arrays; batches run on the library's thread pool.
"""
from .objectives import Objective, get, suite
from .tables import tables

__all__ = ["Objective", "get", "suite", "tables", "version", "math", "platform", "hardware_threads", "optimisers",
           "dask_executor", "Problem", "Experiment", "ScipyFunction", "report"]


def __getattr__(name):
    # tolvex.plot (matplotlib) and tolvex.campaign load on first use, so that
    # importing tolvex needs numpy alone.
    import importlib

    if name in ("plot", "campaign", "experiment"):
        return importlib.import_module(f".{name}", __name__)
    if name in ("Problem", "Experiment", "ScipyFunction"):
        return getattr(importlib.import_module(".experiment", __name__), name)
    if name == "report":  # the HTML report of record files (matplotlib and scipy)
        return importlib.import_module(".reporting", __name__).report
    raise AttributeError(f"module 'tolvex' has no attribute {name!r}")


def dask_executor(address=None, n_workers=None):
    """A concurrent.futures.Executor on Dask for tolvex.campaign.run_campaign:
    a loopback LocalCluster of n_workers processes by default, or the running
    scheduler at `address`. Use it as a context manager. (tolvex.campaign is
    the one module that imports Dask.)"""
    from .campaign import dask_executor as make

    return make(address, n_workers)


def version():
    """The C library's version string."""
    from ._native import native

    return native().suite.tolvex_version().decode()


def math():
    """The math functions the objectives were built with: "correct" (correctly
    rounded, the same bits on every machine) or "platform" (the system libm)."""
    from ._native import native

    return native().suite.tolvex_math().decode()


def platform():
    """This machine and what computes here: the architecture, the extended
    arithmetic (x87 hardware, or x87 in software on aarch64) and the math
    path its CPU's features chose. Never part of a result."""
    from ._native import native

    return native().suite.tolvex_platform().decode()


def hardware_threads():
    """The threads a batch uses with threads=0."""
    from ._native import native

    return native().suite.tolvex_hardware_threads()


def optimisers():
    """The optimiser table: {name: OptimiserInfo(id, record_name, description,
    runnable, parameters)}, each parameter a ParameterInfo(name, integer,
    lowest, highest, fallback, default_text, help, name_key). The keywords
    of tolvex.campaign.run_specs and the options of `tolvex run` come from it."""
    from ._native import native

    return dict(native().optimisers())

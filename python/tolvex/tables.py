"""The library's 14 tables as writable numpy views of its own memory."""
import ctypes
from collections.abc import Mapping

import numpy as np

from ._native import native
from .objectives import suite

NAMES = ("sphere", "schwefel", "rosenbrock", "rastrigin", "griewank", "ackley",
         "f7", "f8", "f9", "f10", "f11", "f15", "f19", "f_bias")


class Tables(Mapping):
    """tables["sphere"] is a float64 array of 1000 entries (the largest
    dimension, from the registry) over the library's
    own array: a write takes effect at the next evaluation, as in C."""

    def __init__(self):
        self._views = {}

    def __getitem__(self, name):
        if name not in NAMES:
            raise KeyError(f"no table {name!r}; the tables are {', '.join(NAMES)}")
        if name not in self._views:
            # A shift vector holds a component for the largest dimension.
            length = 6 if name == "f_bias" else max(o.dimensions.stop - 1 for o in suite())
            array = (ctypes.c_double * length).in_dll(native().core, name)
            self._views[name] = np.ctypeslib.as_array(array)
        return self._views[name]

    def __iter__(self):
        return iter(NAMES)

    def __len__(self):
        return len(NAMES)


tables = Tables()

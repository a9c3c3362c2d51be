"""The 19 objectives as Python objects, built from the C registry."""
import ctypes

import numpy as np

from ._native import TWIN_FN, native

def _points(x, what):
    """x as a C-contiguous float64 array, or ValueError."""
    if np.iscomplexobj(x):  # numpy would drop the imaginary part with only a warning
        raise ValueError(f"{what}: the input holds complex numbers; an objective takes real vectors")
    try:
        a = np.asarray(x, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError(f"{what}: cannot convert the input to float64 numbers ({error})") from None
    if a.ndim not in (1, 2):
        raise ValueError(f"{what}: expected a vector (n,) or a batch of points (m, n), got shape {a.shape}")
    return np.ascontiguousarray(a)


def _threads(threads):
    """A thread count as the library takes it: a C int, 0 or more."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or not 0 <= threads <= 2**31 - 1:
        raise ValueError(f"threads is a whole number from 0 to {2**31 - 1} (0 = all cores), not {threads!r}")
    return int(threads)


class Objective:
    """One objective of the suite: call it on a vector (a float) or on an
    (m, n) array (m floats, evaluated in parallel by the C batch path)."""

    __slots__ = ("_info", "_twin", "_min_n", "_max_n", "_fast_call", "_fast_batch", "_bound", "label", "name", "number",
                 "description")

    def __init__(self, index):
        info = native().suite.tolvex_objective_at(index).contents
        self._info = info
        self._twin = TWIN_FN(info.twin)
        self._min_n = info.min_dimension
        self._max_n = info.max_dimension
        fast = native().fastcall
        self._fast_call = fast.call if fast is not None else None
        self._fast_batch = getattr(fast, "batch", None)
        self._bound = None
        if fast is not None:
            batch = ctypes.cast(native().suite.tolvex_batch_double, ctypes.c_void_p).value
            self._bound = fast.bind(info.twin, self._min_n, self._max_n, batch, ctypes.addressof(info))
        self.label = info.label.decode()
        self.name = info.name.decode()
        self.number = info.number
        self.description = info.description.decode()

    def __repr__(self):
        return f"<tolvex objective {self.label} {self.name}>"

    def __reduce__(self):
        # By label: the C pointers are per process.
        return (get, (self.label,))

    # -- metadata -----------------------------------------------------------
    @property
    def dimensions(self):
        """The supported dimensions, as a range (min_dimension .. max_dimension)."""
        return range(self._info.min_dimension, self._info.max_dimension + 1)

    @property
    def optimum_region(self):
        """(lower, upper): the box of every coordinate of the optimum, for the shipped tables."""
        return (self._info.optimum_lower, self._info.optimum_upper)

    @property
    def search_domain(self):
        """(lower, upper): the default box an optimiser searches; holds the optimum region."""
        return (self._info.domain_lower, self._info.domain_upper)

    @property
    def shift_vector(self):
        """The name of the table the objective reads directly, or None."""
        name = self._info.shift_name
        return name.decode() if name is not None else None

    @property
    def bias(self):
        return self._info.bias

    def _check_dimension(self, n):
        if n not in self.dimensions:
            raise ValueError(
                f"{self.label} takes {self._info.min_dimension} to {self._info.max_dimension} components, not {n}"
            )

    # -- evaluation ---------------------------------------------------------
    def __call__(self, x, threads=None):
        # The common case first, without conversions: a contiguous float64
        # vector of an accepted length, through the compiled helper (None for
        # anything else), or through ctypes (byref of a ctypes view is cheaper
        # than x.ctypes.data).
        if self._fast_call is not None:
            value = self._fast_call(self._bound, x)
            if value is not None:
                return value
            # An (m, n) float64 array straight to the batch, with no copy.
            if self._fast_batch is not None and type(x) is np.ndarray and x.ndim == 2:
                out = np.empty(x.shape[0])
                status = self._fast_batch(self._bound, x, out, _threads(threads))
                if status is not None:
                    if status != 0:
                        raise ValueError(f"{self.label}: {native().status_message(status)}")
                    return out
        elif type(x) is np.ndarray and x.dtype == np.float64 and x.ndim == 1 and x.flags.c_contiguous:
            n = x.shape[0]
            if self._min_n <= n <= self._max_n and x.flags.writeable:
                return self._twin(n, ctypes.byref(ctypes.c_double.from_buffer(x)))
        a = _points(x, self.label)
        if a.ndim == 1:
            self._check_dimension(a.shape[0])
            return self._twin(a.shape[0], a.ctypes.data)
        return self._batch(a, np.float64, native().suite.tolvex_batch_double, threads)

    def extended(self, x, threads=None):
        """The long double results, as numpy.longdouble (a scalar for a vector)."""
        a = _points(x, self.label)
        if a.ndim == 1:
            return self._batch(a[np.newaxis, :], np.longdouble, native().suite.tolvex_batch_extended, 1)[0]
        return self._batch(a, np.longdouble, native().suite.tolvex_batch_extended, threads)

    def _batch(self, a, dtype, function, threads):
        m, n = a.shape
        self._check_dimension(n)
        out = np.empty(m, dtype=dtype)
        status = function(ctypes.byref(self._info), n, m, a.ctypes.data, out.ctypes.data, _threads(threads))
        if status != 0:
            raise ValueError(f"{self.label}: {native().status_message(status)}")
        return out

    def optimum(self, n):
        """The optimum location for dimension n, from the tables' current contents."""
        self._check_dimension(n)
        x = np.empty(n, dtype=np.float64)
        native().suite.tolvex_optimum(ctypes.byref(self._info), n, x.ctypes.data)
        return x

    def value_at_optimum(self, n):
        """The value there (numpy.longdouble): the bias or 0, but e.g. 1 for F19 with n <= 3."""
        self._check_dimension(n)
        out = np.empty(1, dtype=np.longdouble)
        native().suite.tolvex_optimum_value(ctypes.byref(self._info), n, out.ctypes.data)
        return out[0]


_objectives = None


def suite():
    """The 19 objectives, F1..F19."""
    global _objectives
    if _objectives is None:
        count = 0
        while native().suite.tolvex_objective_at(count):  # the registry ends with NULL
            count += 1
        _objectives = tuple(Objective(i) for i in range(count))
    return _objectives


def get(label_or_name):
    """An objective by label ("F4", any case) or exported name ("Shifted_Rastrigin")."""
    if isinstance(label_or_name, Objective):
        return label_or_name
    if not isinstance(label_or_name, str):
        raise ValueError(f"an objective is named by a string such as 'F4', not {label_or_name!r}")
    for o in suite():
        if label_or_name.upper() == o.label or label_or_name in (o.name, "Double_" + o.name):
            return o
    # The library's lookup and its statement of the rule, as every front end gives it.
    from ._native import ObjectiveInfo

    found, error = ctypes.POINTER(ObjectiveInfo)(), ctypes.create_string_buffer(512)
    if native().suite.tolvex_parse_objective(label_or_name.encode("utf-8", "surrogateescape"), ctypes.byref(found),
                                             error, len(error)) == 0:
        return suite()[found.contents.number - 1]
    raise ValueError(error.value.decode("utf-8", "replace"))

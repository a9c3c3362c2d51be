/* One objective call from Python without ctypes' argument conversions: the
 * point's buffer is borrowed (never copied), checked to be one C-contiguous
 * vector of doubles of an accepted length, and passed to the objective's
 * Double_ twin; and a batch, an (m, n) C-contiguous array of doubles into a
 * vector of m, passed to tolvex_batch_double. Anything else gives None, and
 * the package converts the argument itself. Built against Python's stable interface (3.11 and
 * later), so one build serves every such interpreter. */
#define Py_LIMITED_API 0x030B0000
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string.h>

typedef double (*twin_fn)(int, const double *);
/* tolvex_batch_double, its objective taken as an opaque pointer. */
typedef int (*batch_fn)(const void *, int, long long, const double *, double *, int);

typedef struct {
  twin_fn twin;
  Py_ssize_t min_n, max_n;
  batch_fn batch;        /* NULL when not bound */
  const void *objective; /* the objective's tolvex_objective */
} bound_twin;

static const char kCapsule[] = "tolvex.bound_twin";

static void free_bound(PyObject *capsule) { PyMem_Free(PyCapsule_GetPointer(capsule, kCapsule)); }

/* bind(address, min_n, max_n[, batch, objective]): the twin at address, for
 * lengths min_n..max_n, and tolvex_batch_double at batch for the objective
 * at objective. */
static PyObject *bind(PyObject *module, PyObject *args) {
  (void)module;
  PyObject *address, *batch = NULL, *objective = NULL;
  Py_ssize_t min_n, max_n;
  if (!PyArg_ParseTuple(args, "Onn|OO", &address, &min_n, &max_n, &batch, &objective)) return NULL;
  void *p = PyLong_AsVoidPtr(address);
  void *q = batch != NULL ? PyLong_AsVoidPtr(batch) : NULL;
  void *o = objective != NULL ? PyLong_AsVoidPtr(objective) : NULL;
  if (p == NULL || (batch != NULL && (q == NULL || o == NULL))) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "bind: a null address");
    return NULL;
  }
  bound_twin *b = PyMem_Malloc(sizeof *b);
  if (b == NULL) return PyErr_NoMemory();
  memcpy(&b->twin, &p, sizeof p); /* (an object pointer to a function pointer, as dlsym's callers do) */
  b->batch = NULL;
  if (q != NULL) memcpy(&b->batch, &q, sizeof q);
  b->objective = o;
  b->min_n = min_n;
  b->max_n = max_n;
  PyObject *capsule = PyCapsule_New(b, kCapsule, free_bound);
  if (capsule == NULL) PyMem_Free(b);
  return capsule;
}

/* Whether a buffer is an ndim-dimensional array of doubles (C-contiguous, as
 * PyBUF_ND without PyBUF_STRIDES asks the exporter for). */
static int doubles(const Py_buffer *view, int ndim) {
  return view->ndim == ndim && view->itemsize == (Py_ssize_t)sizeof(double) && view->format != NULL &&
         strcmp(view->format, "d") == 0;
}

/* call(bound, x): the twin's value at x as a float, or None when x is not a
 * C-contiguous vector of doubles of an accepted length. */
static PyObject *call(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
  (void)module;
  if (nargs != 2) {
    PyErr_SetString(PyExc_TypeError, "call takes (bound, x)");
    return NULL;
  }
  const bound_twin *b = PyCapsule_GetPointer(args[0], kCapsule);
  if (b == NULL) return NULL;
  Py_buffer view;
  /* Without PyBUF_STRIDES the exporter must give a C-contiguous buffer. */
  if (PyObject_GetBuffer(args[1], &view, PyBUF_ND | PyBUF_FORMAT) != 0) {
    PyErr_Clear();
    Py_RETURN_NONE;
  }
  const int vector = doubles(&view, 1) && view.shape[0] >= b->min_n && view.shape[0] <= b->max_n;
  if (!vector) {
    PyBuffer_Release(&view);
    Py_RETURN_NONE;
  }
  const double value = b->twin((int)view.shape[0], (const double *)view.buf);
  PyBuffer_Release(&view);
  return PyFloat_FromDouble(value);
}

/* batch(bound, X, out, threads): tolvex_batch_double of the rows of X into
 * out, giving its status; None when X is not an (m, n) C-contiguous array of
 * doubles with n in range, or out not a writable vector of m doubles. Large
 * batches run without the interpreter's lock. */
static PyObject *batch(PyObject *module, PyObject *const *args, Py_ssize_t nargs) {
  (void)module;
  if (nargs != 4) {
    PyErr_SetString(PyExc_TypeError, "batch takes (bound, X, out, threads)");
    return NULL;
  }
  const bound_twin *b = PyCapsule_GetPointer(args[0], kCapsule);
  if (b == NULL) return NULL;
  const long threads = PyLong_AsLong(args[3]);
  if (threads == -1 && PyErr_Occurred()) return NULL;
  if (b->batch == NULL || threads < 0 || threads > 1 << 20) Py_RETURN_NONE;
  Py_buffer points, out;
  if (PyObject_GetBuffer(args[1], &points, PyBUF_ND | PyBUF_FORMAT) != 0) {
    PyErr_Clear();
    Py_RETURN_NONE;
  }
  if (PyObject_GetBuffer(args[2], &out, PyBUF_ND | PyBUF_FORMAT | PyBUF_WRITABLE) != 0) {
    PyErr_Clear();
    PyBuffer_Release(&points);
    Py_RETURN_NONE;
  }
  const int fits = doubles(&points, 2) && points.shape[1] >= b->min_n && points.shape[1] <= b->max_n &&
                   doubles(&out, 1) && out.shape[0] == points.shape[0];
  int status = 0;
  if (fits) {
    const Py_ssize_t m = points.shape[0], n = points.shape[1];
    PyThreadState *saved = m * n > 100000 ? PyEval_SaveThread() : NULL;  /* (small ones: the lock is cheaper kept) */
    status = b->batch(b->objective, (int)n, (long long)m, points.buf, out.buf, (int)threads);
    if (saved != NULL) PyEval_RestoreThread(saved);
  }
  PyBuffer_Release(&out);
  PyBuffer_Release(&points);
  if (!fits) Py_RETURN_NONE;
  return PyLong_FromLong(status);
}

static PyMethodDef kMethods[] = {
    {"bind", bind, METH_VARARGS, "bind(address, min_n, max_n): a twin, for call"},
    {"call", (PyCFunction)(void (*)(void))call, METH_FASTCALL, "call(bound, x): the twin at x, or None"},
    {"batch", (PyCFunction)(void (*)(void))batch, METH_FASTCALL,
     "batch(bound, X, out, threads): tolvex_batch_double's status, or None"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_tolvex_fastcall", NULL, 0, kMethods,
                                     NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__tolvex_fastcall(void) { return PyModule_Create(&kModule); }

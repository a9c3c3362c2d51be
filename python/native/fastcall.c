/* One objective call from Python without ctypes' argument conversions: the
 * point's buffer is borrowed (never copied), checked to be one C-contiguous
 * vector of doubles of an accepted length, and passed to the objective's
 * Double_ twin. Anything else gives None, and the package converts the
 * argument itself. Built against Python's stable interface (3.11 and
 * later), so one build serves every such interpreter. */
#define Py_LIMITED_API 0x030B0000
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string.h>

typedef double (*twin_fn)(int, const double *);

typedef struct {
  twin_fn twin;
  Py_ssize_t min_n, max_n;
} bound_twin;

static const char kCapsule[] = "tolvex.bound_twin";

static void free_bound(PyObject *capsule) { PyMem_Free(PyCapsule_GetPointer(capsule, kCapsule)); }

/* bind(address, min_n, max_n): the twin at address, for lengths min_n..max_n. */
static PyObject *bind(PyObject *module, PyObject *args) {
  (void)module;
  PyObject *address;
  Py_ssize_t min_n, max_n;
  if (!PyArg_ParseTuple(args, "Onn", &address, &min_n, &max_n)) return NULL;
  void *p = PyLong_AsVoidPtr(address);
  if (p == NULL) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "bind: a null function address");
    return NULL;
  }
  bound_twin *b = PyMem_Malloc(sizeof *b);
  if (b == NULL) return PyErr_NoMemory();
  memcpy(&b->twin, &p, sizeof p); /* (an object pointer to a function pointer, as dlsym's callers do) */
  b->min_n = min_n;
  b->max_n = max_n;
  PyObject *capsule = PyCapsule_New(b, kCapsule, free_bound);
  if (capsule == NULL) PyMem_Free(b);
  return capsule;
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
  const int vector = view.ndim == 1 && view.itemsize == (Py_ssize_t)sizeof(double) && view.format != NULL &&
                     strcmp(view.format, "d") == 0 && view.shape[0] >= b->min_n && view.shape[0] <= b->max_n;
  if (!vector) {
    PyBuffer_Release(&view);
    Py_RETURN_NONE;
  }
  const double value = b->twin((int)view.shape[0], (const double *)view.buf);
  PyBuffer_Release(&view);
  return PyFloat_FromDouble(value);
}

static PyMethodDef kMethods[] = {
    {"bind", bind, METH_VARARGS, "bind(address, min_n, max_n): a twin, for call"},
    {"call", (PyCFunction)(void (*)(void))call, METH_FASTCALL, "call(bound, x): the twin at x, or None"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "_tolvex_fastcall", NULL, 0, kMethods,
                                     NULL, NULL, NULL, NULL};

PyMODINIT_FUNC PyInit__tolvex_fastcall(void) { return PyModule_Create(&kModule); }

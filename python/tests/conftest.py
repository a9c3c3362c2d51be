import os
import sys

# Tests run against the package in this tree; the libraries come from
# TOLVEX_LIBRARY_DIR (CTest sets it to the build's lib directory).
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))


import pytest  # noqa: E402


@pytest.fixture(scope="session")
def dask_pool():
    """A loopback Dask cluster of two worker processes."""
    pytest.importorskip("distributed")
    # Workers are new processes: they find the package and the tests' helpers
    # through the environment they start with.
    here = os.path.dirname(os.path.abspath(__file__))
    os.environ["PYTHONPATH"] = os.pathsep.join([os.path.join(here, ".."), here, os.environ.get("PYTHONPATH", "")])
    import tolvex

    with tolvex.dask_executor(n_workers=2) as executor:
        yield executor

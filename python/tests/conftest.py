import os
import sys

# Tests run against the package in this tree; the libraries come from
# TOLVEX_LIBRARY_DIR (CTest sets it to the build's lib directory).
sys.path.insert(0, os.path.join(os.path.dirname(__file__), ".."))

"""User optimisers the experiment tests run, importable by module and name
(a process pool pickles them by reference)."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))
from random_search import SplitMix64  # noqa: E402  the generator of the reference optimisers


def random_search(problem, batch=1):
    """Draws every point as --optimiser random does, `batch` at a time."""
    rng = SplitMix64(problem.seed)
    lower, upper = problem.search_domain
    while not problem.done:
        points = np.array([[lower + (upper - lower) * rng.unit() for _ in range(problem.dimension)]
                           for _ in range(batch)])
        problem(points)


def batched_random_search(problem):
    random_search(problem, batch=16)


def zeros_until_done(problem):
    """Evaluates the origin until the budget is spent."""
    while not problem.done:
        problem(np.zeros(problem.dimension))

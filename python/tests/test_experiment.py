"""Your own optimiser through tolvex.Problem and tolvex.Experiment: the same
counting, errors, traces and files as the reference optimisers."""
import concurrent.futures
import filecmp
import os
import re

import numpy as np
import pytest
import scipy.optimize

import tolvex
from tolvex import campaign

import ioh_rules
import experiment_helpers

HERE = os.path.dirname(os.path.abspath(__file__))
SHAPE = dict(objectives=["F1", "F6", "F13"], dimensions=[4, 7], repetitions=2)


def write_all(tmp_path, name, records_or_experiment):
    folder = tmp_path / name
    folder.mkdir()
    paths = dict(ioh=folder / "ioh", log=folder / "run.csv", records=folder / "records.jsonl")
    if isinstance(records_or_experiment, tolvex.Experiment):
        records_or_experiment.write(**paths)
    else:
        campaign.write(records_or_experiment, ioh=paths["ioh"], log=paths["log"], records_file=paths["records"])
    return folder


def same_files(a, b, names):
    match, mismatch, errors = filecmp.cmpfiles(a, b, names, shallow=False)
    assert mismatch == [] and errors == [], (mismatch, errors)


def test_a_python_random_search_makes_the_reference_random_searchs_runs(tmp_path):
    reference = campaign.run_campaign(campaign.run_specs(**SHAPE, optimiser="random", budget=333, master_seed=11))
    exp = tolvex.Experiment("my-rs", **SHAPE, budget=333, seed=11)
    for problem in exp:
        experiment_helpers.random_search(problem)
    assert [(r.evaluations, r.best_error, r.trace) for r in exp.records] == \
        [(r.evaluations, r.best_error, r.trace) for r in reference]
    ours, theirs = write_all(tmp_path, "ours", exp), write_all(tmp_path, "theirs", reference)
    # The records differ only in the fields that name the optimiser.
    mine = (ours / "records.jsonl").read_text().replace('"optimiser":"user","algorithm":"my-rs"', "*")
    expected = (theirs / "records.jsonl").read_text().replace('"optimiser":"RS","algorithm":"RS"', "*")
    assert mine == expected
    data = [os.path.join(f"data_f{n}_F{n}", f"IOHprofiler_f{n}_DIM{d}.dat") for n in (1, 6, 13) for d in (4, 7)]
    same_files(ours / "ioh", theirs / "ioh", data)

    # On a process pool, in batches, each run one task: the same files.
    pooled = tolvex.Experiment("my-rs", **SHAPE, budget=333, seed=11)
    with concurrent.futures.ProcessPoolExecutor(2) as pool:
        pooled.run(experiment_helpers.batched_random_search, executor=pool)
    again = write_all(tmp_path, "pooled", pooled)
    same_files(ours, again, ["records.jsonl", "run.csv"])
    same_files(ours / "ioh", again / "ioh", data + ["IOHprofiler_f1_F1.json", "IOHprofiler_f13_F13.json"])


def test_on_dask_a_closure_makes_the_same_files(dask_pool, tmp_path):
    serial = tolvex.Experiment("my-rs", **SHAPE, budget=333, seed=11)
    serial.run(experiment_helpers.random_search)
    on_dask = tolvex.Experiment("my-rs", **SHAPE, budget=333, seed=11)
    on_dask.run(lambda problem: experiment_helpers.random_search(problem, batch=4), executor=dask_pool)
    same_files(write_all(tmp_path, "serial", serial), write_all(tmp_path, "dask", on_dask), ["records.jsonl", "run.csv"])


def test_an_interrupted_experiment_resumes_to_the_same_files(tmp_path):
    whole = tolvex.Experiment("my-rs", **SHAPE, budget=200, seed=5)
    whole.run(experiment_helpers.random_search)
    expected = write_all(tmp_path, "whole", whole)

    records_file = tmp_path / "run-by-run.jsonl"
    first = tolvex.Experiment("my-rs", **SHAPE, budget=200, seed=5, records_file=records_file)
    problems = iter(first)
    for _ in range(5):
        experiment_helpers.random_search(next(problems))
    problems.close()  # the loop is left after five runs, each done: five records are kept
    assert len(records_file.read_text().splitlines()) == 5
    resumed = tolvex.Experiment("my-rs", **SHAPE, budget=200, seed=5, records_file=records_file, resume=True)
    made = 0
    for problem in resumed:
        experiment_helpers.random_search(problem)
        made += 1
    assert made == len(resumed) - 5
    same_files(expected, write_all(tmp_path, "resumed", resumed), ["records.jsonl", "run.csv"])
    assert records_file.read_bytes() == (expected / "records.jsonl").read_bytes()

    with pytest.raises(ValueError, match="master_seed: 5 / 6"):
        tolvex.Experiment("my-rs", **SHAPE, budget=200, seed=6, records_file=records_file, resume=True)

    # Resumed again, complete: nothing to make, and writing the same outputs
    # again into the same places changes no byte (the IOH folder included).
    again = tolvex.Experiment("my-rs", **SHAPE, budget=200, seed=5, records_file=records_file, resume=True)
    assert sum(1 for _ in again) == 0
    folder = tmp_path / "resumed"
    before = {p: p.read_bytes() for p in folder.rglob("*") if p.is_file()}
    again.write(ioh=folder / "ioh", log=folder / "run.csv")
    assert {p: p.read_bytes() for p in folder.rglob("*") if p.is_file()} == before
    # Python's errors name Python's arguments.
    with pytest.raises(FileExistsError, match=r"^records_file=.* already holds records: resume \(resume=True\)"):
        tolvex.Experiment("my-rs", **SHAPE, budget=200, seed=5, records_file=records_file)
    (tmp_path / "occupied").mkdir()
    (tmp_path / "occupied" / "notes.txt").write_text("mine\n")
    with pytest.raises(OSError, match=r"^ioh=.*occupied: the folder must be new or empty"):
        again.write(ioh=tmp_path / "occupied")


def test_a_budget_of_0_is_refused_as_on_the_command_line():
    """None is the default (10000 x n); 0 is no budget, in Python as in tolvex run."""
    assert tolvex.Problem("F1", 2).budget == 20000
    assert tolvex.Experiment("x", objectives="F1", dimensions=[2]).runs[0].budget == 20000  # 10000 x n, for its n
    for make in (lambda: tolvex.Problem("F1", 2, budget=0), lambda: tolvex.Experiment("x", objectives="F1", budget=0),
                 lambda: campaign.run_specs("F1", [2], 1, budget=0)):
        with pytest.raises(ValueError, match="from 1 to 1000000000000000"):
            make()


def test_scipy_through_the_adapter_gives_data_the_ioh_reader_accepts(tmp_path):
    exp = tolvex.Experiment("scipy-de", objectives=["F1", "F9"], dimensions=[2, 5], repetitions=2, budget=1500)
    for problem in exp:
        vectorized = problem.repetition == 1
        scipy.optimize.differential_evolution(
            problem.scipy(vectorized), problem.bounds, seed=problem.seed % 2**32, polish=False, tol=0,
            vectorized=vectorized, updating="deferred" if vectorized else "immediate",
            callback=lambda *_, **__: problem.done)
        assert problem.evaluations == 1500  # stopped by the callback once done
    runs = ioh_rules.check_folder(write_all(tmp_path, "de", exp) / "ioh")
    assert len(runs) == 8

    problem = tolvex.Problem("F4", 3, budget=10000)
    result = scipy.optimize.minimize(problem.scipy(), np.full(3, 1.0), method="Nelder-Mead")
    assert problem.evaluations == result.nfev
    assert problem.best == result.fun


def test_budget_and_target_at_the_exact_boundary_and_misuse():
    points = np.random.default_rng(1).uniform(-100, 100, (12, 3))
    free = tolvex.Problem("F1", 3, budget=100)
    alone = [free(x) for x in points]  # each point's own error

    problem = tolvex.Problem("F1", 3, budget=10)
    assert problem.best is None and not problem.done
    np.testing.assert_array_equal(problem(points[:9]), alone[:9])
    assert not problem.done
    np.testing.assert_array_equal(problem(points[9:]), alone[9:])  # answered past the budget
    assert problem.evaluations == 10 and problem.done
    assert problem.record().evaluations == 10
    with pytest.raises(RuntimeError, match="closed"):
        problem(points[0])

    order = np.argsort(alone)[::-1]  # falling errors
    falling = points[list(order[:4]) + [order[0]]]
    fourth = alone[order[3]]
    for target, recorded in ((fourth, 4), (np.nextafter(fourth, 0), 5)):
        p = tolvex.Problem("F1", 3, budget=100, target=target)
        p(falling)
        assert p.evaluations == recorded
        assert p.done == (recorded == 4)

    with pytest.raises(ValueError, match="dimension 3"):
        tolvex.Problem("F1", 3)(np.zeros(2))
    with pytest.raises(ValueError, match="1 to 200 bytes"):
        tolvex.Problem("F1", 3, name="")
    with pytest.raises(ValueError, match="dimensions 1 to 1000"):
        tolvex.Problem("F1", 1001)
    with pytest.raises(RuntimeError, match="no evaluation"):
        tolvex.Problem("F1", 3).record()


PROGRESS_SCRIPT = """
import sys
if "{tqdm}" == "hidden":
    sys.modules["tqdm"] = None  # as if python3-tqdm were not installed
import numpy as np, tolvex
exp = tolvex.Experiment("mine", objectives="F1", dimensions=[2], repetitions=3, budget=20, progress={enabled})
if "{how}" == "loop":
    for problem in exp:
        while not problem.done:
            problem(np.zeros(2))
else:
    exp.run(experiment_helpers.zeros_until_done)
"""


def _stderr_of(tmp_path, terminal, **fields):
    """What the script writes to stderr, a terminal or a pipe."""
    import pty
    import subprocess
    import sys

    script = tmp_path / "progress.py"
    script.write_text("import experiment_helpers\n" + PROGRESS_SCRIPT.format(**fields))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.join(HERE, ".."), HERE]))
    if not terminal:
        return subprocess.run([sys.executable, script], stderr=subprocess.PIPE, env=env, timeout=120).stderr
    primary, secondary = pty.openpty()
    child = subprocess.Popen([sys.executable, script], stderr=secondary, env=env)
    os.close(secondary)
    out = b""
    while True:
        try:
            chunk = os.read(primary, 4096)
        except OSError:  # the terminal closed with the child
            break
        if not chunk:
            break
        out += chunk
    assert child.wait(timeout=120) == 0, out
    os.close(primary)
    return out


@pytest.mark.parametrize("how", ["loop", "run"])
def test_progress_shows_on_a_terminal_only(tmp_path, how):
    drawn = _stderr_of(tmp_path, True, tqdm="installed", enabled=True, how=how)
    assert b"/3 [" in drawn and b"runs" in drawn, drawn  # tqdm redraws at most every 0.1 s
    plain = _stderr_of(tmp_path, True, tqdm="hidden", enabled=True, how=how)
    assert b"] 2/3 runs" in plain and b"left" in plain, plain
    assert _stderr_of(tmp_path, True, tqdm="installed", enabled=False, how=how) == b""
    assert _stderr_of(tmp_path, False, tqdm="installed", enabled=True, how=how) == b""


def test_resume_makes_failed_runs_again_as_the_command_line_does(tmp_path):
    """A records file whose two --external runs failed: tolvex run --resume
    and Experiment(resume=True) both make those two again, and end with the
    file of a campaign that never failed."""
    import subprocess
    cli = os.environ.get("TOLVEX_CLI")
    if cli is None:
        pytest.skip("TOLVEX_CLI is not set")
    fails = "if [ $TOLVEX_REPETITION = 1 ]; then echo hello; else exec python3 {}; fi".format(
        os.path.join(HERE, "..", "..", "examples", "random_search.py"))
    campaign_args = ["run", "--objectives", "F1", "--dims", "2,3", "--reps", "2", "--budget", "40", "--name", "mine"]
    for front_end in ("tolvex run --resume", "Experiment"):
        records = tmp_path / f"{front_end.split()[0]}.jsonl"
        made = subprocess.run([cli, *campaign_args, "--records", records, "--external", fails], capture_output=True,
                              text=True)
        assert made.returncode == 3, made.stderr
        assert records.read_text().count('"failure"') == 2
        if front_end == "Experiment":
            experiment = tolvex.Experiment("mine", objectives="F1", dimensions=[2, 3], repetitions=2, budget=40,
                                           records_file=records, resume=True)
            again = [(p.objective, p.dimension, p.repetition) for p in experiment if
                     experiment_helpers.random_search(p) is None]
        else:
            resumed = subprocess.run([cli, *campaign_args, "--records", records, "--resume", "--external",
                                      "python3 " + os.path.join(HERE, "..", "..", "examples", "random_search.py")],
                                     capture_output=True, text=True)
            assert resumed.returncode == 0, resumed.stderr
            assert "kept 2 of 4 runs; running the other 2" in resumed.stderr
            again = None
        text = records.read_text()
        assert '"failure"' not in text and text.count("\n") == 4, (front_end, text)
        if again is not None:
            assert again == [("F1", 2, 1), ("F1", 3, 1)]


def test_your_parameters_are_recorded_and_a_resume_with_others_is_refused(tmp_path):
    """Experiment(parameters=...) keeps them in every record, as the same
    text as tolvex run --parameter; a resume with another value, or with
    none, is another campaign and leaves the file as it was."""
    records = tmp_path / "mine.jsonl"
    shape = dict(objectives="F1", dimensions=[2, 3], repetitions=1, budget=40, records_file=records, progress=False)
    experiment = tolvex.Experiment("mine", parameters={"w": 0.7, "swarm": 30, "rule": "1/5th"}, **shape)
    seen = [p.parameters for p in experiment if experiment_helpers.random_search(p) is None]
    assert seen == [{"rule": "1/5th", "swarm": "30", "w": "0.7"}] * 2
    assert [r.settings.user_parameters for r in campaign.read_records(records)] == ["rule=1/5th,swarm=30,w=0.7"] * 2
    written = records.read_bytes()
    for others, difference in [({"w": 0.8, "swarm": 30, "rule": "1/5th"}, '"rule=1/5th,swarm=30,w=0.8"'),
                               (None, "(none)")]:
        with pytest.raises(ValueError, match="user_parameters: .* / " + re.escape(difference)):
            tolvex.Experiment("mine", parameters=others, resume=True, **shape)
        assert records.read_bytes() == written
    for bad, message in [({"w": [1]}, "a parameter is a name and a text or number"), ({"w": True}, "'w': True"),
                         ({"2w": 1}, "a letter followed by letters"), ({"a=b": 1}, "has a \"=\""), ({"w": "1,2"}, "in its value")]:
        with pytest.raises(ValueError, match=re.escape(message)):
            tolvex.Experiment("mine", parameters=bad, **dict(shape, records_file=None))
    assert tolvex.Problem("F1", 2, parameters={"w": 1}).settings.user_parameters == "w=1"


@pytest.mark.parametrize("call, message", [
    # A NUL ends a C string: "1\0" + "2" would be read as the seed 1.
    (lambda: campaign.parse_seed("1\x002"), "holds a NUL character"),
    (lambda: campaign.parse_budget("100\x00xn"), "holds a NUL character"),
    (lambda: campaign.parse_objectives("F1\x00,F3"), "holds a NUL character"),
    (lambda: tolvex.Problem("F1", 2, name="bad\x00name"), "holds a NUL character"),
    # A complex point is not a real one (numpy would drop the imaginary part).
    (lambda: tolvex.Problem("F1", 2)(np.array([1 + 5j, 2])), "complex numbers"),
    (lambda: tolvex.Problem("F1", 2)(["1", "x"]), "cannot convert the input"),
    # A thread count beyond a C int, which would wrap to a negative one.
    (lambda: tolvex.Problem("F1", 2, threads=2**31), "threads is a whole number from 0 to 2147483647"),
    (lambda: tolvex.Problem("F1", 2, threads=True), "threads is a whole number"),
    # Numbers that are not whole reach the library's rule as they were given.
    (lambda: tolvex.Experiment("mine", dimensions=[2.7]), "a dimension is a whole number from 1 to 1000, not '2.7'"),
    (lambda: tolvex.Experiment("mine", repetitions=1.9), "the repetitions are a whole number from 1 to 1000000, not '1.9'"),
])
def test_what_a_setting_cannot_be_is_refused_never_converted(call, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        call()


def test_a_list_of_dimensions_as_text_is_read_as_the_command_line_reads_it():
    assert tolvex.Experiment("mine", objectives="F1", dimensions="10,30").plan.dimensions == (10, 30)
    assert tolvex.Experiment("mine", objectives="F1", dimensions=" 30, 10").plan.dimensions == (10, 30)


def test_a_second_campaign_on_a_held_records_file_is_refused(tmp_path):
    """While one campaign holds a records file, another (here in the same
    process; the command line's test runs two) is refused, in Python's
    words, and the first's runs are all kept."""
    records = tmp_path / "held.jsonl"
    first = tolvex.Experiment("mine", objectives="F1", dimensions=[2], repetitions=2, budget=20, records_file=records)
    with pytest.raises(OSError, match="records_file=.*held.jsonl is being written by another campaign running now"):
        tolvex.Experiment("mine", objectives="F1", dimensions=[2], repetitions=2, budget=20, records_file=records)
    first.run(lambda problem: problem(np.zeros(2)))
    assert len(campaign.read_records(records)) == 2

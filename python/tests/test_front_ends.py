"""The two front ends, `tolvex` and `python -m tolvex`, under bad input and
faults: the same validation, the same exit codes, nothing lost on a signal,
nothing silent on a write error."""
import concurrent.futures
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import ioh_rules
import tolvex
from tolvex import _library, campaign

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CLI = os.environ.get("TOLVEX_CLI")
SMALL = ["--objectives", "F1", "--dims", "2", "--reps", "1"]


def python_m(*args, stdout=subprocess.PIPE, **kwargs):
    return subprocess.run([sys.executable, "-m", "tolvex", *map(str, args)], stdout=stdout, stderr=subprocess.PIPE,
                          text=True, cwd=os.path.join(REPO, "python"), timeout=300, **kwargs)


def native_cli(*args, stdout=subprocess.PIPE):
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    return subprocess.run([CLI, *map(str, args)], stdout=stdout, stderr=subprocess.PIPE, text=True, timeout=300)


def both(*args, **kwargs):
    return {"tolvex": native_cli(*args, **kwargs), "python -m tolvex": python_m(*args, **kwargs)}


# (arguments after `run`, exit status, a part of the message). One rule in
# both front ends: 1 for a file that cannot be read or written, 2 for input.
CASES = [
    (["--seed", "-5"], 2, "from 0 to 18446744073709551615"),
    (["--seed", "18446744073709551616"], 2, "not '18446744073709551616'"),
    (["--seed", "99999999999999999999999"], 2, "not '99999999999999999999999'"),
    (["--budget", "0"], 2, "from 1 to 1000000000000000"),
    (["--budget", "-5"], 2, "from 1 to 1000000000000000"),
    (["--budget", "1e6"], 2, "digits only"),
    (["--budget", "9223372036854775808"], 2, "from 1 to 1000000000000000"),
    (["--reps", "-1"], 2, "--reps: the repetitions are a whole number from 1 to 1000000, not '-1'"),
    (["--reps", "0"], 2, "from 1 to 1000000, not '0'"),
    (["--reps", "1000001"], 2, "from 1 to 1000000, not '1000001'"),
    (["--reps", "many"], 2, "--reps: the repetitions are a whole number"),
    (["--F", "0"], 2, "--F: must not be 0 (0 stands for the default, 0.5)"),
    (["--memory", "0", "--optimiser", "lshade"], 2, "--memory: must not be 0 (0 stands for the default, 6)"),
    (["--F", "abc"], 2, "--F: a number, not 'abc'"),
    (["--target", "-1"], 2, "--target: the target is a finite error of 0 or more (0 for none), not '-1'"),
    (["--target", "inf"], 2, "not 'inf'"),
    (["--resume", "yes"], 2, "--resume needs --records FILE"),
    (["--resume", "yes", "--records", "-"], 2, "--resume needs --records FILE"),
    (["--dims", "1001"], 2, "--dims: a dimension is a whole number from 1 to 1000, not '1001'"),
    (["--F", "3"], 2, "from 1e-09 to 2, not 3"),
    (["--F", "0.8", "--optimiser", "random"], 2, "has no parameter"),
    (["--budget", "0xn"], 2, "from 1xn to 1000000000000xn"),
    (["--budget", "5000xm"], 2, "digits only: 1000000 or 5000xn"),
    (["--population", "3"], 2, "from 4 to 100000, not 3"),
    (["--objectives", "F99"], 2, "unknown objective"),
    (["--dims", "x"], 2, "not 'x'"),
    (["--log", "/missing/dir/x.csv"], 1, "the folder /missing/dir does not exist"),
    (["--records", "/missing/dir/x.jsonl"], 1, "the folder /missing/dir does not exist"),
    (["--name", ""], 2, "1 to 200 bytes"),
    # (Bytes that are not UTF-8, as the command line can pass them.)
    (["--name", "\udcff\udcfe"], 2, "bytes of UTF-8 text"),
    (["--dims", "0"], 2, "1 to 1000, not"),
    (["--log", "-", "--records", "-"], 2, "--log and --records both name standard output"),
    (["--dims", "10,,30"], 2, "--dims: '10,,30' has an empty item"),
    (["--objectives", "F1,,F4"], 2, "--objectives: 'F1,,F4' has an empty item"),
]


@pytest.mark.parametrize("args, status, message", CASES)
def test_both_front_ends_refuse_alike(args, status, message):
    """Every rule is the library's: both commands give its one message, after
    their own name, and the same exit code."""
    options = {"--objectives": "F1", "--dims": "2", "--reps": "1", "--budget": "10"}
    options.update(zip(args[::2], args[1::2]))
    argv = [part for option, value in options.items() for part in ([option] if value == "yes" else [option, value])]
    said = {}
    for who, r in both("run", *argv).items():
        assert r.returncode == status, (who, r.stderr)
        assert r.stderr.startswith(f"{who} run: ") and r.stderr.count("\n") == 1, (who, r.stderr)
        said[who] = r.stderr[len(f"{who} run: "):]
        assert message in said[who], (who, r.stderr)
        assert "1797693" not in r.stderr, (who, r.stderr)
    assert said["tolvex"] == said["python -m tolvex"]


def test_an_occupied_ioh_folder_is_refused_before_any_run(tmp_path):
    (tmp_path / "ioh").mkdir()
    (tmp_path / "ioh" / "notes.txt").write_text("mine\n")
    for who, r in both("run", "--dims", "1000", "--reps", "1000", "--ioh", tmp_path / "ioh").items():
        assert r.returncode == 1, (who, r.stderr)
        assert "must be new or empty" in r.stderr, (who, r.stderr)
    assert (tmp_path / "ioh" / "notes.txt").read_text() == "mine\n"


def test_the_same_options_give_the_same_bytes_and_the_same_summary(tmp_path):
    args = ["run", "--objectives", "F1, F4", "--dims", "2, 3", "--reps", "2", "--budget", "40",
            "--seed", "18446744073709551615"]
    a = native_cli(*args, "--records", tmp_path / "cli.jsonl")
    b = python_m(*args, "--records", tmp_path / "python.jsonl")
    assert a.returncode == 0 and b.returncode == 0, (a.stderr, b.stderr)
    assert (tmp_path / "cli.jsonl").read_bytes() == (tmp_path / "python.jsonl").read_bytes()
    assert a.stdout == b.stdout
    assert "master seed 18446744073709551615" in a.stdout


@pytest.mark.parametrize("name", ["-", "/dev/stdout"])
def test_a_log_on_standard_output_under_any_name_puts_the_summary_on_stderr(tmp_path, name):
    # With /dev/stdout the summary, printed after the log, overwrote it in
    # the file that standard output was redirected to.
    args = ["run", *SMALL, "--budget", "20"]
    assert native_cli(*args, "--log", tmp_path / "log.csv").returncode == 0
    for who, run in (("tolvex", native_cli), ("python -m tolvex", python_m)):
        with open(tmp_path / "redirected.csv", "w") as redirected:
            r = run(*args, "--log", name, stdout=redirected)
        assert r.returncode == 0, (who, r.stderr)
        assert (tmp_path / "redirected.csv").read_bytes() == (tmp_path / "log.csv").read_bytes(), who
        assert "objective" in r.stderr, (who, r.stderr)


@pytest.mark.parametrize("signal_number, status, word",
                         [(signal.SIGINT, 130, "interrupted"), (signal.SIGTERM, 143, "terminated")])
def test_a_stopped_python_campaign_keeps_its_completed_runs(tmp_path, signal_number, status, word):
    log = tmp_path / "run.csv"
    child = subprocess.Popen([sys.executable, "-m", "tolvex", "run", "--objectives", "F9", "--dims", "100",
                              "--reps", "2000", "--budget", "5000", "--log", log],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             cwd=os.path.join(REPO, "python"))
    time.sleep(4)
    sent = time.monotonic()
    child.send_signal(signal_number)
    out, err = child.communicate(timeout=60)
    assert time.monotonic() - sent < 20  # the running C call stops too
    assert child.returncode == status, err
    assert word in err and "Traceback" not in err, err
    rows = [line.split(",") for line in log.read_text().splitlines()[3:]]  # after title, campaign, columns
    finals = {}
    for row in rows:
        finals[row[2]] = row[5]
    assert 0 < len(finals) < 2000
    assert set(finals.values()) == {"5000"}  # whole runs only


def _folder(path):
    return {os.path.relpath(os.path.join(d, f), path): open(os.path.join(d, f), "rb").read()
            for d, _, files in os.walk(path) for f in files}


def test_a_killed_python_campaign_resumes_to_the_same_bytes(tmp_path):
    """SIGKILL (no handler runs) keeps the runs already appended to the
    records file; resuming, here through the API on a process pool, runs the
    rest, and the files are those of an uninterrupted `tolvex run`."""
    options = ["--objectives", "F5,F9", "--dims", "5,10", "--reps", "6", "--budget", "300000", "--seed", "3"]
    reference = tmp_path / "reference"
    whole = (native_cli if CLI else python_m)("run", *options, "--records", f"{reference}.jsonl", "--log",
                                               f"{reference}.csv", "--ioh", f"{reference}.ioh")
    assert whole.returncode == 0, whole.stderr
    part = tmp_path / "part.jsonl"
    child = subprocess.Popen([sys.executable, "-m", "tolvex", "run", *options, "--records", part],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=os.path.join(REPO, "python"))
    deadline = time.monotonic() + 120
    while child.poll() is None and time.monotonic() < deadline:
        if part.exists() and part.read_bytes().count(b"\n") >= 5:
            break
        time.sleep(0.001)
    child.kill()
    child.communicate(timeout=60)
    kept = part.read_bytes().count(b"\n")
    assert 5 <= kept < 24, kept
    with open(part, "ab") as f:  # and a line cut off by the crash
        f.write(b'{"objective": "F9", "dimen')
    runs = campaign.run_specs(["F5", "F9"], [5, 10], 6, budget=300000, master_seed=3)
    with pytest.warns(UserWarning, match="incomplete last line"):
        with concurrent.futures.ProcessPoolExecutor(2) as pool:
            records = campaign.run_campaign(runs, pool, records_file=str(part), resume=True)
    campaign.write(records, log=tmp_path / "part.csv", ioh=tmp_path / "part.ioh")
    assert part.read_bytes() == open(f"{reference}.jsonl", "rb").read()
    assert (tmp_path / "part.csv").read_bytes() == open(f"{reference}.csv", "rb").read()
    assert _folder(tmp_path / "part.ioh") == _folder(f"{reference}.ioh")
    # A file of another campaign is refused, naming what differs, and left alone.
    other = campaign.run_specs(["F5", "F9"], [5, 10], 6, budget=300000, master_seed=4)
    with pytest.raises(ValueError, match="different campaign.*seed"):
        campaign.run_campaign(other, records_file=str(part), resume=True)
    assert part.read_bytes() == open(f"{reference}.jsonl", "rb").read()


def test_a_graceful_stop_resumes_with_its_own_ioh_folder(tmp_path):
    """SIGTERM (a batch system's time limit) writes the completed runs'
    outputs, an IOH folder among them; --resume takes that folder when it is
    this campaign's, and ends with the bytes of an uninterrupted campaign."""
    options = ["--objectives", "F5,F9", "--dims", "5,10", "--reps", "6", "--budget", "300000", "--seed", "3"]
    reference = tmp_path / "reference"
    whole = python_m("run", *options, "--records", f"{reference}.jsonl", "--ioh", f"{reference}.ioh")
    assert whole.returncode == 0, whole.stderr
    part, ioh = tmp_path / "part.jsonl", tmp_path / "part.ioh"
    outputs = ["--records", part, "--ioh", ioh]
    child = subprocess.Popen([sys.executable, "-m", "tolvex", "run", *options, *outputs], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, cwd=os.path.join(REPO, "python"))
    deadline = time.monotonic() + 120
    while child.poll() is None and time.monotonic() < deadline:
        if part.exists() and part.read_bytes().count(b"\n") >= 5:
            break
        time.sleep(0.001)
    child.send_signal(signal.SIGTERM)
    child.communicate(timeout=60)
    assert child.returncode == 143
    assert 5 <= part.read_bytes().count(b"\n") < 24 and os.listdir(ioh)
    (ioh / "notes.txt").write_text("mine\n")  # then it is someone else's folder
    refused = python_m("run", *options, *outputs, "--resume")
    assert refused.returncode == 1 and "did not write" in refused.stderr, refused.stderr
    (ioh / "notes.txt").unlink()
    kept = part.read_bytes().count(b"\n")
    resumed = python_m("run", *options, *outputs, "--resume")
    assert resumed.returncode == 0, resumed.stderr
    assert f"kept {kept} of 24 runs; running the other {24 - kept}" in resumed.stderr, resumed.stderr
    assert part.read_bytes() == open(f"{reference}.jsonl", "rb").read()
    assert _folder(ioh) == _folder(f"{reference}.ioh")


def test_a_records_file_that_holds_runs_is_never_overwritten(tmp_path):
    full = tmp_path / "full.jsonl"
    made = python_m("run", *SMALL, "--budget", "200", "--records", full)
    assert made.returncode == 0, made.stderr
    before = full.read_bytes()
    for who, r in both("run", "--objectives", "F1", "--dims", "2,3", "--reps", "1", "--budget", "200",
                       "--records", full).items():
        assert r.returncode == 2, (who, r.stderr)
        assert "already holds records" in r.stderr and "--resume" in r.stderr and "new file" in r.stderr, r.stderr
    with pytest.raises(FileExistsError, match="already holds records"):
        tolvex.Experiment("mine", objectives="F1", dimensions=[2], repetitions=1, records_file=full)
    with pytest.raises(FileExistsError, match="already holds records"):
        campaign.run_campaign(campaign.run_specs("F1", [2], 1, budget=200), records_file=str(full))
    assert full.read_bytes() == before


def test_two_outputs_naming_one_file_are_refused(tmp_path):
    same = tmp_path / "same.x"
    same.write_text("the user's file\n")
    spelt_otherwise = f"{tmp_path}/./same.x"
    for outputs in (["--records", same, "--log", same], ["--log", same, "--ioh", spelt_otherwise]):
        for who, r in both("run", *SMALL, "--budget", "100", *outputs).items():
            assert r.returncode == 2, (who, outputs, r.stderr)
            assert "name the same file" in r.stderr, (who, r.stderr)
    experiment = tolvex.Experiment("mine", objectives="F1", dimensions=[2], repetitions=1, budget=10)
    for problem in experiment:
        problem(np.zeros(2))
    with pytest.raises(ValueError, match="name the same file"):
        experiment.write(log=same, records=spelt_otherwise)
    assert same.read_text() == "the user's file\n"


def test_objectives_as_one_string_as_the_command_line_takes_them():
    listed = campaign.run_specs(["F1", "F4"], [2], 1)
    for text in ("F1,F4", "F1, F4", " F4 ,F1"):
        assert [s.objective for s in campaign.run_specs(text, [2], 1)] == [s.objective for s in listed]
    assert len(tolvex.Experiment("mine", objectives="F1, F4", dimensions=[2], repetitions=1)) == 2
    with pytest.raises(ValueError, match="empty item"):
        campaign.run_specs("F1,,F4", [2], 1)


def test_a_budget_in_proportion_to_the_dimension(tmp_path):
    """--budget 5000xn gives each dimension its own budget, is part of the
    campaign's identity, and is shown by the log, the records, the IOH
    files and the summary; both front ends and budget="5000xn" in Python
    give the same bytes."""
    args = ["run", "--objectives", "F1", "--dims", "2,3", "--reps", "1", "--optimiser", "random", "--budget", "20xn"]
    outputs = {}
    for who, run in (("c", native_cli), ("py", python_m)):
        r = run(*args, "--log", tmp_path / f"{who}.csv", "--records", tmp_path / f"{who}.jsonl",
                "--ioh", tmp_path / f"{who}.ioh")
        assert r.returncode == 0, (who, r.stderr)
        assert "budget 20 x n evaluations" in r.stdout, r.stdout
        outputs[who] = [(tmp_path / f"{who}{suffix}").read_bytes() for suffix in (".csv", ".jsonl")]
        index = (tmp_path / f"{who}.ioh" / "IOHprofiler_f1_F1.json").read_text()
        assert '"budget": "20xn"' in index, index
    assert outputs["c"] == outputs["py"]
    log, records = outputs["c"]
    assert b" budget=20xn " in log
    runs = campaign.read_records(tmp_path / "c.jsonl")
    assert [(r.settings.dimension, r.evaluations) for r in runs] == [(2, 40), (3, 60)]
    assert runs[0].plan.budget_per_dimension == 20 and runs[0].plan.budget_text() == "20xn"
    from_python = campaign.run_campaign(campaign.run_specs("F1", [2, 3], 1, optimiser="random", budget="20xn"))
    campaign.write(from_python, records_file=tmp_path / "python.jsonl")
    assert (tmp_path / "python.jsonl").read_bytes() == records
    # A campaign of another budget is another campaign: resuming it is refused.
    r = native_cli(*args[:-1], "40", "--records", tmp_path / "c.jsonl", "--resume")
    assert r.returncode == 2 and "budget: 20xn / 40" in r.stderr, r.stderr


def test_each_setting_of_an_optimiser_is_its_own_algorithm_in_the_data(tmp_path):
    """IOHanalyzer merges runs by algorithm name: the default name carries
    every parameter that differs from its default, --name sets it, and both
    front ends write the same bytes."""
    cases = [((), "DE"), (("--F", "0.8"), "DE(F=0.8)"),
             (("--CR", "0.5", "--population", "30"), "DE(population=30,CR=0.5)"),
             (("--F", "0.8", "--name", 'my "ES"'), 'my "ES"')]
    for extra, expected in cases:
        folders = {}
        for front, run in (("tolvex", native_cli), ("python", python_m)):
            folder = tmp_path / f"{front}-{len(extra)}-{expected}"
            result = run("run", *SMALL, "--budget", "40", *extra, "--ioh", folder)
            assert result.returncode == 0, result.stderr
            assert ioh_rules.algorithms(folder) == {expected}
            folders[front] = _folder(folder)
        assert folders["tolvex"] == folders["python"]


def test_write_failures_are_errors(tmp_path):
    with open("/dev/full", "w") as full:
        r = python_m("run", *SMALL, "--budget", "10", stdout=full)
    assert r.returncode == 1, r.stderr
    assert "No space left on device" in r.stderr
    with open("/dev/full", "w") as full:
        r = python_m("run", *SMALL, "--budget", "10", "--log", "-", stdout=full)
    assert r.returncode == 1, r.stderr


def test_python_api_refuses_what_it_cannot_mean(tmp_path):
    # A single label is one objective, not its letters.
    assert [s.objective for s in campaign.run_specs("F1", [2], 2)] == ["F1", "F1"]
    with pytest.raises(ValueError, match="from 1 to 1000000"):
        campaign.run_specs("F1", [2], -1)
    with pytest.raises(ValueError, match="budget"):
        campaign.run_specs("F1", [2], 1, budget=-5)
    with pytest.raises(ValueError, match="seed"):
        campaign.run_specs("F1", [2], 1, master_seed=2**64)
    f1 = tolvex.get("F1")
    with pytest.raises(ValueError, match="complex"):
        f1(np.array([1 + 2j, 0]))
    with pytest.raises(ValueError, match="complex"):
        f1(np.zeros((3, 2), dtype=complex))
    # The documented tolvex.plot is there after a plain `import tolvex`.
    assert callable(tolvex.plot.landscape)


def test_convergence_refuses_a_log_of_two_optimisers(tmp_path):
    pytest.importorskip("matplotlib")
    records = []
    for optimiser in ("de", "random"):
        runs = campaign.run_specs("F1", [2], 2, optimiser=optimiser, budget=30)
        campaign.write(campaign.run_campaign(runs), log=tmp_path / f"{optimiser}.csv")
        records.append((tmp_path / f"{optimiser}.csv").read_text().splitlines())
    mixed = tmp_path / "mixed.csv"
    mixed.write_text("\n".join(records[0] + records[1][3:]) + "\n")
    with pytest.raises(ValueError, match="several optimisers"):
        tolvex.plot.convergence(mixed, tmp_path / "mixed.png")
    tolvex.plot.convergence(tmp_path / "de.csv", tmp_path / "de.png")
    assert (tmp_path / "de.png").stat().st_size > 0


def test_a_report_without_its_libraries_names_the_extra_to_install(tmp_path):
    """Where matplotlib or SciPy is missing, the report says so in one line
    (with the extra and Debian's packages), not with a traceback."""
    (tmp_path / "hide").mkdir()
    (tmp_path / "hide" / "sitecustomize.py").write_text("import sys\nsys.modules['matplotlib'] = None\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tmp_path / "hide"), os.path.join(REPO, "python")]))
    r = subprocess.run([sys.executable, "-m", "tolvex", "report", "runs.jsonl", "--out", str(tmp_path / "out")],
                       cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 2, r.stderr
    assert r.stderr.splitlines() == ["tolvex report: the report needs matplotlib: pip install 'tolvex[report]' "
                                     "(on Debian: apt install python3-matplotlib)"], r.stderr
    assert not (tmp_path / "out").exists()


def test_evaluation_and_campaigns_need_neither_matplotlib_nor_scipy(tmp_path):
    """They are the report's (Recommends of the Debian package): without
    them the objectives, a campaign and your own optimiser's runs work."""
    (tmp_path / "hide").mkdir()
    (tmp_path / "hide" / "sitecustomize.py").write_text(
        "import sys\nsys.modules['matplotlib'] = None\nsys.modules['scipy'] = None\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tmp_path / "hide"), os.path.join(REPO, "python")]))
    script = ("import numpy as np, tolvex\n"
              "print(tolvex.get('F4')(np.zeros(10)))\n"
              "exp = tolvex.Experiment('mine', objectives='F1', dimensions=[2], repetitions=1, budget=20)\n"
              "exp.run(lambda problem: problem(np.zeros(2)))\n")
    r = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    r = subprocess.run([sys.executable, "-m", "tolvex", "run", "--objectives", "F1", "--dims", "2", "--reps", "1",
                        "--budget", "20", "--records", "runs.jsonl"], cwd=tmp_path, env=env, capture_output=True,
                       text=True)
    assert r.returncode == 0, r.stderr


def test_each_front_end_names_a_refused_setting_in_its_own_terms(tmp_path):
    """The same three faults (a records file that holds runs, without
    resume; resume without a records file; two outputs naming one file)
    given to the C API, the command line and Python: the rule is the
    library's words in each, the setting each front end's own, and Python's
    exception kind comes from the rule, not from the words."""
    import ctypes

    from tolvex._native import CampaignSettings, RULE_RECORDS_EXIST, native

    held = tmp_path / "held.jsonl"
    assert native_cli("run", *SMALL, "--budget", "20", "--optimiser", "random", "--records", held).returncode == 0
    same = tmp_path / "same.csv"
    faults = {
        "exists": dict(cli=["--records", held], python=dict(records_file=held)),
        "resume": dict(cli=["--resume"], python=dict(resume=True)),
        "same": dict(cli=["--log", same, "--records", same], python=None),
    }
    cli_said = {k: native_cli("run", *SMALL, "--budget", "20", "--optimiser", "random", *f["cli"]).stderr
                for k, f in faults.items()}
    assert f"--records {held} already holds records: resume (--resume) to continue" in cli_said["exists"]
    assert "--resume needs --records FILE" in cli_said["resume"]
    assert "--log and --records name the same file" in cli_said["same"]

    def python_said(**kwargs):
        with pytest.raises((ValueError, OSError)) as caught:
            tolvex.Experiment("mine", objectives="F1", dimensions=2, repetitions=1, budget=20, **kwargs)
        return caught.value

    exists = python_said(records_file=held)
    assert isinstance(exists, FileExistsError) and exists.rule == RULE_RECORDS_EXIST
    assert str(exists) == f"records_file={held} already holds records: resume (resume=True) to continue that " \
                          "campaign, or name a new file"
    assert str(python_said(resume=True)).startswith("resume=True needs records_file=FILE")
    experiment = tolvex.Experiment("mine", objectives="F1", dimensions=2, repetitions=1, budget=20)
    for problem in experiment:
        problem(np.zeros(2))
    with pytest.raises(ValueError, match="^log and records name the same file"):
        experiment.write(log=same, records=same)

    # The C API: the command line's names by default, any front end's by
    # tolvex_setting_names, and the rule beside the words.
    lib = native()
    runs = campaign.run_specs("F1", [2], 1, optimiser="random", budget=20)
    c_plan, keep = _library.plan_to_c(runs.plan)
    formats = [f.name for f in lib.output_formats()]
    paths = (ctypes.c_char_p * len(formats))(*[os.fsencode(held) if f == "records" else None for f in formats])
    settings = CampaignSettings(c_plan, _library.settings_to_c(runs[0]), None,
                                ctypes.cast(paths, ctypes.POINTER(ctypes.c_char_p)), 0, 0, 1)
    spelled = _library.SettingNames.of({"records": "records", "resume": "resume = TRUE"}, " = ")
    for names, words in ((None, f"--records {held} already holds records: resume (--resume)"),
                         (spelled, f"records = {held} already holds records: resume (resume = TRUE)")):
        handle, rule = ctypes.c_void_p(), ctypes.c_int(-1)
        error = ctypes.create_string_buffer(1024)
        status = lib.suite.tolvex_campaign_begin(ctypes.byref(settings), None if names is None else ctypes.byref(names),
                                                 ctypes.byref(handle), ctypes.byref(rule), None, 0, error, len(error))
        assert status != 0 and rule.value == RULE_RECORDS_EXIST and error.value.decode().startswith(words)

import concurrent.futures
import dataclasses
import filecmp
import functools
import json
import os
import shutil
import subprocess
import sys

import pytest

import tolvex
from tolvex import _library, campaign

import ioh_rules

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
CLI = os.environ.get("TOLVEX_CLI")
SHAPE = dict(objectives=["F1", "F9", "F12"], dimensions=[4, 6], repetitions=3)
PARAMS = dict(budget=600, master_seed=12345678901234567890)
CLI_ARGS = ["--objectives", "F1,F9,F12", "--dims", "4,6", "--reps", "3", "--budget", "600",
            "--seed", "12345678901234567890"]


def outputs(tmp, name, records):
    folder = tmp / name
    folder.mkdir()
    campaign.write(records, log=folder / "run.csv", ioh=folder / "ioh", records_file=folder / "records.jsonl")
    return folder


def same_tree(a, b):
    """Byte-identical files, and the same set of them."""
    left = sorted(os.path.relpath(os.path.join(d, f), a) for d, _, fs in os.walk(a) for f in fs)
    right = sorted(os.path.relpath(os.path.join(d, f), b) for d, _, fs in os.walk(b) for f in fs)
    assert left == right
    match, mismatch, errors = filecmp.cmpfiles(a, b, left, shallow=False)
    assert mismatch == [] and errors == [], (mismatch, errors)


def cli(*args):
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    return subprocess.run([CLI, *map(str, args)], capture_output=True, text=True)


@pytest.fixture(scope="module")
def serial(tmp_path_factory):
    tmp = tmp_path_factory.mktemp("serial")
    records = campaign.run_campaign(campaign.run_specs(**SHAPE, **PARAMS))
    return records, outputs(tmp, "serial", records)


def test_the_written_folder_keeps_every_ioh_rule(serial):
    records, folder = serial
    runs = ioh_rules.check_folder(folder / "ioh")
    assert len(runs) == len(records) == 18
    assert sorted(os.listdir(folder / "ioh")) == ["IOHprofiler_f12_F12.json", "IOHprofiler_f1_F1.json",
                                                  "IOHprofiler_f9_F9.json", "data_f12_F12", "data_f1_F1",
                                                  "data_f9_F9"]
    index = json.load(open(folder / "ioh" / "IOHprofiler_f1_F1.json"))
    assert index["experiment_attributes"] == [{"tolvex_version": records[0].version},
                                              {"tolvex_math": tolvex.math()},
                                              {"master_seed": "12345678901234567890"}]
    # The rows are the trace: every strict improvement, then the last evaluation.
    for (_, _, _, rows), record in zip(sorted(runs, key=lambda r: (int(r[0][1:]), r[1], r[2])), records):
        assert rows == [tuple(point) for point in record.trace]


@pytest.mark.parametrize("breakage, message", [
    (lambda root: open(os.path.join(root, "notes.txt"), "w").close(), "second format"),
    (lambda root: _edit(root, "IOHprofiler_f1_F1.json", '"version": "0.3.23"', '"version": "0.1.0"'), "0.3.3"),
    (lambda root: _edit(root, "IOHprofiler_f1_F1.json", '"function_id": 1', '"function_id": "1"'), "integer"),
    (lambda root: _edit(root, "IOHprofiler_f1_F1.json", '  "evaluations",\n', ''), "evaluations"),
    (lambda root: _edit(root, "IOHprofiler_f1_F1.json", ' "maximization": false,\n', ""), "maximization"),
    (lambda root: _edit(root, "data_f1_F1/IOHprofiler_f1_DIM4.dat", "\n600 ", "\n599 "), "last evaluation"),
    (lambda root: _edit(root, "IOHprofiler_f1_F1.json", '"y": ', '"y": NaN, "z": '), "valid JSON"),
])
def test_the_rule_checker_catches_each_broken_rule(serial, tmp_path, breakage, message):
    root = tmp_path / "ioh"
    shutil.copytree(serial[1] / "ioh", root)
    breakage(str(root))
    with pytest.raises(ioh_rules.Broken, match=message):
        ioh_rules.check_folder(root)


def _edit(root, name, old, new):
    path = os.path.join(root, name)
    text = _changed(open(path).read(), old, new)
    open(path, "w").write(text)


def _changed(text, old, new):
    assert old in text
    return text.replace(old, new, 1)


def test_the_cli_and_its_shards_write_the_same_bytes(serial, tmp_path):
    _, expected = serial
    whole = tmp_path / "whole"
    whole.mkdir()
    assert cli("run", *CLI_ARGS, "--log", whole / "run.csv", "--ioh", whole / "ioh",
               "--records", whole / "records.jsonl").returncode == 0
    same_tree(whole, expected)
    for k in (1, 2, 3):
        parts = []
        for i in range(k):
            part = tmp_path / f"part{i}of{k}.jsonl"
            assert cli("run", *CLI_ARGS, "--shard", f"{i}/{k}", "--records", part, "--threads", "1").returncode == 0
            parts.append(part)
        merged = tmp_path / f"merged{k}"
        merged.mkdir()
        r = cli("merge", *reversed(parts), "--log", merged / "run.csv", "--ioh", merged / "ioh",
                "--records", merged / "records.jsonl")
        assert r.returncode == 0, r.stderr
        same_tree(merged, expected)


def test_merge_refuses_mixed_versions_conflicts_and_gaps(serial, tmp_path):
    records_file = serial[1] / "records.jsonl"
    lines = open(records_file).read().splitlines(keepends=True)
    duplicate = tmp_path / "duplicate.jsonl"
    duplicate.write_text(lines[0])
    out = tmp_path / "out.csv"
    assert cli("merge", records_file, duplicate, "-o", out).returncode == 0  # an identical copy is dropped
    conflict = tmp_path / "conflict.jsonl"
    record = json.loads(lines[0])  # a sound record, with another result
    record["best_error"] = record["trace"][-1][1] = record["best_error"] / 2
    conflict.write_text(json.dumps(record, separators=(",", ":")) + "\n")
    r = cli("merge", records_file, conflict, "-o", out)
    assert r.returncode == 2 and "different results" in r.stderr
    version = tmp_path / "version.jsonl"
    version.write_text("".join(lines[1:]) + _changed(lines[0], '"tolvex_version":"', '"tolvex_version":"9.'))
    r = cli("merge", version, "-o", out)
    assert r.returncode == 2 and "different campaigns: tolvex_version: " in r.stderr
    gap = tmp_path / "gap.jsonl"
    gap.write_text("".join(lines[:5] + lines[6:]))
    r = cli("merge", gap, "-o", out)
    assert r.returncode == 2 and "missing run" in r.stderr


def test_a_process_pool_gives_the_same_bytes(serial, tmp_path):
    with concurrent.futures.ProcessPoolExecutor(max_workers=3) as pool:
        records = campaign.run_campaign(campaign.run_specs(**SHAPE, **PARAMS), pool)
    same_tree(outputs(tmp_path, "pool", records), serial[1])


def test_a_dask_local_cluster_gives_the_same_bytes(serial, dask_pool, tmp_path):
    records = campaign.run_campaign(campaign.run_specs(**SHAPE, **PARAMS), dask_pool)
    same_tree(outputs(tmp_path, "dask", records), serial[1])


def test_a_task_whose_worker_dies_once_still_finishes_the_same(serial, dask_pool, tmp_path):
    import campaign_helpers

    run = functools.partial(campaign_helpers.die_once, marker=str(tmp_path / "died"))
    records = campaign.run_campaign(campaign.run_specs(**SHAPE, **PARAMS), dask_pool, run=run)
    assert os.path.exists(tmp_path / "died")  # a worker really died
    same_tree(outputs(tmp_path, "survived", records), serial[1])


def test_python_m_tolvex_run_writes_what_tolvex_run_writes(serial, tmp_path):
    folder = tmp_path / "module"
    folder.mkdir()
    r = subprocess.run([sys.executable, "-m", "tolvex", "run", *CLI_ARGS, "--dask", "local", "--workers", "2",
                        "--log", folder / "run.csv", "--ioh", folder / "ioh", "--records", folder / "records.jsonl"],
                       capture_output=True, text=True, cwd=os.path.join(REPO, "python"))
    assert r.returncode == 0, r.stderr
    same_tree(folder, serial[1])


def test_run_campaign_deduplicates_and_refuses_conflicts():
    # Two names of one run: it is one run of the campaign, made once.
    a, b = campaign.RunSpec("F1", 4, 0, budget=50), campaign.RunSpec("Shifted_Sphere", 4, 0, budget=50)
    records = campaign.run_campaign([a, a, b])
    assert len(records) == 1 and records[0].settings.objective == "F1"
    # A record that arrives twice: an identical copy is dropped, a different
    # one is named.
    engine = _library.Campaign(campaign.Plan.of([a]), a)
    (only,) = list(engine.pending())
    record = campaign.run_one(only)
    engine.complete(record)
    engine.complete(record)
    # (A smaller last error keeps the record whole: only its result differs.)
    lower = record.best_error / 2
    other = dataclasses.replace(record, best_error=lower, trace=record.trace[:-1] + ((record.trace[-1][0], lower),))
    with pytest.raises(RuntimeError, match="two different results for F1 n=4 repetition 0"):
        engine.complete(other)
    # One the reader would refuse is refused with the reader's message.
    with pytest.raises(RuntimeError, match="the best error is not the trace's last"):
        engine.complete(dataclasses.replace(record, best_error=record.best_error + 1))
    assert engine.finish() == records

@pytest.mark.parametrize("given, message", [
    (dict(repetitions=0), "the repetitions are a whole number from 1 to 1000000, not '0'"),
    (dict(repetitions=2**32 + 1), "not '4294967297'"),  # (a C int would wrap it to 1)
    (dict(repetitions=True), "not 'True'"),
    (dict(dimensions=[10, 1001]), "a dimension is a whole number from 1 to 1000, not '1001'"),
    (dict(objectives=["F1", "F20"]), "unknown objective 'F20'"),
    (dict(population=0), "must not be 0 (0 stands for the default, 50)"),
    (dict(F=3), "DE's F is from 1e-09 to 2, not 3"),
    (dict(G=0.5), "de has no parameter 'G' (its parameters: population, F, CR)"),
    (dict(master_seed=2**64), "the seed is a whole number from 0 to 18446744073709551615, not '18446744073709551616'"),
    (dict(budget=0), "the budget is a whole number of evaluations from 1 to 1000000000000000"),
    (dict(name=""), "the algorithm's name is 1 to 200 bytes of UTF-8 text without control characters (a name is a label: no newline, tab or escape), not ''"),
])
def test_run_specs_holds_values_to_the_command_lines_rules(given, message):
    """Numbers from Python meet the rules (and words) of the library that
    tolvex run reads its options by, including values a C type cannot hold."""
    settings = dict(objectives=["F1"], dimensions=[10], repetitions=1, budget=100)
    settings.update(given)
    with pytest.raises(ValueError) as refused:
        campaign.run_specs(**settings)
    assert message in str(refused.value)

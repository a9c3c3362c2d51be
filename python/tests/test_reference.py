"""The reference archive: reduced records give the report's numbers of the
full ones, verify makes runs again and names any that differs, and the
report shows reference algorithms beside the user's."""
import json
import os
import re
import subprocess
import sys

import numpy as np
import pytest

from tolvex import campaign, reference, reporting

CLI = os.environ.get("TOLVEX_CLI")


@pytest.fixture(scope="module")
def small_archive(tmp_path_factory):
    """Random search and DE at n = 4 (every objective, 25 runs, 20000 evaluations)."""
    folder = tmp_path_factory.mktemp("archive")
    reference.build([4], ["random", "de"], None, folder / "work", folder / "archive", progress=False,
                    say=lambda *a: None)
    return folder


def test_a_resumed_build_says_how_many_runs_its_time_covers(tmp_path):
    # The time of the runs a stopped build made is lost with it: the part
    # names how many runs its seconds cover.
    work, folder = tmp_path / "work", tmp_path / "archive"
    quiet = dict(progress=False, say=lambda *a: None)
    reference.build([4], ["random"], None, work, folder, **quiet)
    part = json.loads((folder / "archive.json").read_text())["parts"][0]
    assert part["runs"] == part["runs_timed"] == 475
    full = work / "random.n4.jsonl"
    lines = full.read_text().splitlines(keepends=True)
    full.write_text("".join(lines[:300]))  # as a build stopped after 300 runs leaves it
    reference.build([4], ["random"], None, work, folder, **quiet)
    part = json.loads((folder / "archive.json").read_text())["parts"][0]
    assert (part["runs"], part["runs_timed"]) == (475, 175)
    assert any("475 runs" in line and "for 175 of them" in line for line in reference.listing(folder))


def runs_of(records, name="A"):
    return [reporting.Run(r, name, "x.jsonl", k + 1) for k, r in enumerate(records)]


def test_a_reduced_record_gives_the_reports_numbers_of_the_full_one(small_archive):
    full = campaign.read_records(small_archive / "work" / "de.n4.jsonl")
    reduced = [reference.reduced(r) for r in full]
    assert sum(len(r.trace) for r in reduced) < sum(len(r.trace) for r in full)
    for key in {(r.settings.objective, r.settings.dimension) for r in full}:
        a = runs_of([r for r in full if (r.settings.objective, r.settings.dimension) == key])
        b = runs_of([r for r in reduced if (r.settings.objective, r.settings.dimension) == key])
        for target in reporting.ERT_TARGETS:
            assert reporting.ert(a, target) == reporting.ert(b, target), (key, target)
        grid = reporting.evaluation_grid(max(r.evaluations for r in a))
        assert np.array_equal(reporting.ecdf(a, grid), reporting.ecdf(b, grid)), key
        for budget in reporting.fixed_budgets({"A": a}) + [None]:
            assert reporting.fixed_budget(a, budget) == reporting.fixed_budget(b, budget), (key, budget)
        for fraction in reporting.CHECKPOINTS:
            at = [max(1, round(fraction * r.budget)) for r in a]
            assert [float(r.best_at(t)) for r, t in zip(a, at)] == [float(r.best_at(t)) for r, t in zip(b, at)]
        assert [np.array_equal(r.best_at(grid), s.best_at(grid)) for r, s in zip(a, b)] == [True] * len(a)
    assert [reference.reduced(r) for r in reduced] == reduced  # reducing again changes nothing


def _copy(folder, to):
    to.mkdir()
    for name in os.listdir(folder):
        (to / name).write_bytes((folder / name).read_bytes())
    return to


def _edit_runs(path, count=1):
    """Halves the best error of the first `count` records that have one above
    0: still sound records, not the runs'."""
    lines = path.read_text().splitlines(keepends=True)
    edited = 0
    for k, line in enumerate(lines):
        record = json.loads(line)
        if edited == count or record["best_error"] == 0:
            continue
        record["best_error"] = record["trace"][-1][1] = record["best_error"] / 2
        lines[k] = json.dumps(record, separators=(",", ":")) + "\n"
        edited += 1
    assert edited > 0
    path.write_text("".join(lines))


def test_verify_makes_runs_again_and_names_one_that_differs(small_archive, tmp_path):
    folder = small_archive / "archive"
    said = []
    assert reference.verify(6, folder, say=said.append, seed=7) == 6
    assert "with seed 7" in said[0] and "from every one of the 2 parts" in said[0]
    # An edited run, or a record added to a part, no longer has the part's
    # checksum: refused before anything reads it, by verify and the report.
    for name, edit in [("edited", _edit_runs),
                       ("appended", lambda p: p.write_bytes(p.read_bytes() + p.read_bytes().splitlines(True)[0]))]:
        tampered = _copy(folder, tmp_path / name)
        edit(tampered / "de.n4.jsonl")
        for check in (lambda: reference.verify(2, tampered, say=lambda *a: None),
                      lambda: reference.files_of(["de"], tampered)):
            with pytest.raises(reference.ArchiveError, match="de.n4.jsonl: its SHA-256 is .* the part was changed"):
                check()
    # A part whose checksum is made to agree (as a library that computes
    # otherwise would build it) is caught by the runs made again, wherever
    # they are drawn.
    tampered = _copy(folder, tmp_path / "rebuilt")
    _edit_runs(tampered / "random.n4.jsonl", 475)
    index = json.loads((tampered / "archive.json").read_text())
    for part in index["parts"]:
        part["sha256"] = reference.checksum(tampered / reference.file_name(part["optimiser"], part["dimension"]))
    (tampered / "archive.json").write_text(json.dumps(index))
    with pytest.raises(reference.ArchiveError, match=r"random F\d+ n=4 repetition \d+ differs"):
        reference.verify(2, tampered, say=lambda *a: None)
    index["tolvex_version"] = "0.0.1"
    (tampered / "archive.json").write_text(json.dumps(index))
    with pytest.raises(reference.ArchiveError, match="made by tolvex 0.0.1"):
        reference.verify(6, tampered, say=lambda *a: None)


def test_the_index_names_parts_never_paths_and_a_part_holds_every_run_of_its_plan(small_archive, tmp_path):
    """An index that names a path outside the archive, or a part cut short
    with its checksum made again, is refused by list, verify and the
    report's reference; list counts the runs each file holds."""
    folder = small_archive / "archive"
    (tmp_path / "evil").mkdir()
    for optimiser in ("../evil/de", "/tmp/de", "DE"):
        tampered = _copy(folder, tmp_path / f"named{len(optimiser)}")
        index = json.loads((tampered / "archive.json").read_text())
        index["parts"][0]["optimiser"] = optimiser
        (tampered / "archive.json").write_text(json.dumps(index))
        for check in (lambda: reference.verify(2, tampered, say=lambda *a: None),
                      lambda: reference.listing(tampered), lambda: reference.files_of([optimiser], tampered)):
            with pytest.raises(reference.ArchiveError, match=r"a part's optimiser is one of .*, not " + re.escape(repr(optimiser))):
                check()
    tampered = _copy(folder, tmp_path / "cut")
    part = tampered / "de.n4.jsonl"
    part.write_bytes(b"".join(part.read_bytes().splitlines(True)[:25]))
    index = json.loads((tampered / "archive.json").read_text())
    for p in index["parts"]:
        p["sha256"] = reference.checksum(tampered / reference.file_name(p["optimiser"], p["dimension"]))
    (tampered / "archive.json").write_text(json.dumps(index))
    for check in (lambda: reference.verify(5, tampered, say=lambda *a: None), lambda: reference.files_of(["de"], tampered)):
        with pytest.raises(reference.ArchiveError, match="de.n4.jsonl: holds 25 runs and the index says 475, where "
                                                         "its plan has 475"):
            check()
    assert any(line.startswith("de ") and " 25 runs (the index says 475)" in line for line in reference.listing(tampered))
    # (The index's count made to agree does not make the part whole.)
    next(p for p in index["parts"] if p["optimiser"] == "de")["runs"] = 25
    (tampered / "archive.json").write_text(json.dumps(index))
    with pytest.raises(reference.ArchiveError, match="holds 25 runs and the index says 25, where its plan has 475"):
        reference.files_of(["de"], tampered)


def test_a_build_never_writes_into_an_installed_package(tmp_path, monkeypatch):
    """The default is the user's own folder; a folder inside site-packages
    (or Debian's dist-packages) is refused before anything is written."""
    import site

    monkeypatch.setenv("XDG_DATA_HOME", str(tmp_path / "data"))
    assert reference.user_folder() == str(tmp_path / "data" / "tolvex" / "archive")
    installed = os.path.join(site.getsitepackages()[0], "tolvex", "archive")
    for folder, work in ((installed, None), (tmp_path / "mine", installed)):
        with pytest.raises(reference.ArchiveError, match="is inside an installed Python package"):
            reference.build([4], ["random"], None, work, folder, progress=False, say=lambda *a: None)
    assert not os.path.exists(os.path.join(installed, ".work"))
    assert not (tmp_path / "mine").exists()


def test_the_report_shows_reference_algorithms_beside_the_users(small_archive, tmp_path):
    if CLI is None:
        pytest.skip("TOLVEX_CLI is not set")
    mine = tmp_path / "mine.jsonl"
    subprocess.run([CLI, "run", "--objectives", "F1,F4", "--dims", "4", "--reps", "5", "--budget", "20000",
                    "--name", "mine", "--records", mine], check=True, capture_output=True)
    reporting.report([mine], tmp_path / "report", reference=["random", "de"], archive=small_archive / "archive")
    page = (tmp_path / "report" / "index.html").read_text()
    # One algorithm of the user's and references: ranked with them, unless told not to.
    assert "DE (reference)" in page and "RS (reference)" in page and "ranked with the others" in page
    ranked = open(tmp_path / "report" / "tables" / "ranks.csv").readline()
    assert all(f"{name} (mean / median rank)" in ranked for name in ("mine", "DE (reference)", "RS (reference)"))
    reporting.report([mine], tmp_path / "apart", reference=["random", "de"], archive=small_archive / "archive",
                     rank_reference=False)
    assert "left out of these ranks" in (tmp_path / "apart" / "index.html").read_text()
    # In the small multiples' legend too, beside the user's own.
    figure = (tmp_path / "report" / "figures" / "convergence.svg").read_text()
    assert all(f">{name}<" in figure for name in ("mine", "DE (reference)", "RS (reference)")), "legend"
    # Only the user's cells: F1 and F4 at n = 4.
    cells = {(row["objective"], row["n"]) for row in reporting_table(tmp_path, "ert.csv")}
    assert cells == {("F1", "4"), ("F4", "4")}
    with pytest.raises(reporting.ReportError, match="holds no runs of 'cmaes'"):
        reporting.report([mine], tmp_path / "other", reference=["cmaes"], archive=small_archive / "archive")
    listed = subprocess.run([sys.executable, "-m", "tolvex", "reference", "list", "--archive",
                             small_archive / "archive"], capture_output=True, text=True,
                            env=dict(os.environ, PYTHONPATH=os.path.join(os.path.dirname(__file__), "..")))
    assert listed.returncode == 0 and "random     n=4" in listed.stdout and "de         n=4" in listed.stdout


def reporting_table(folder, name):
    import csv

    with open(folder / "report" / "tables" / name) as f:
        return list(csv.DictReader(f))


def test_the_shipped_archive_verifies():
    """A sample of the package's own archive, made again here: any change of
    the library that would change a reference run fails this (and .ci/run),
    so that the archive is made again on purpose, never silently."""
    import tolvex

    if not os.path.exists(os.path.join(reference.FOLDER, reference.INDEX)):
        pytest.skip("the package holds no reference archive")
    made_with = reference.index()["tolvex_math"]
    if tolvex.math() != made_with:  # a build with the platform's libm cannot give the archive's bits
        pytest.skip(f"the archive was made with math {made_with}; this library's math is {tolvex.math()}")
    import concurrent.futures

    parts = len(reference.index()["parts"])
    with concurrent.futures.ProcessPoolExecutor() as pool:
        assert reference.verify(20, say=lambda *a: None, executor=pool) == max(20, parts)


@pytest.mark.parametrize("signal_number, status, word", [(15, 143, "terminated"), (2, 130, "interrupted")])
def test_a_stopped_build_keeps_its_runs_and_says_which_signal(tmp_path, signal_number, status, word):
    """SIGTERM and SIGINT stop a build as they stop a campaign: the runs made
    are kept for a resume, and the exit status says which signal came."""
    import time

    work = tmp_path / "work"
    child = subprocess.Popen([sys.executable, "-m", "tolvex", "reference", "build", "--dims", "200", "--optimisers",
                              "random", "--workers", "1", "--work", str(work), "--archive", str(tmp_path / "archive")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             cwd=os.path.join(os.path.dirname(__file__), ".."))
    # Stopped once its first run is kept (a machine under load starts slowly).
    records = work / "random.n200.jsonl"
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and not (records.exists() and records.read_text().count("\n") > 0):
        time.sleep(0.2)
    child.send_signal(signal_number)
    out, err = child.communicate(timeout=60)
    assert child.returncode == status, err
    assert f"{word}; " in err and "runs of the part kept: run it again to resume" in err, err
    assert records.read_text().count("\n") > 0

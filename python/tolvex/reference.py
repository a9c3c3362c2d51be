"""The reference archive: runs of the reference optimisers that anyone can
verify by making them again, since every run gives the same record on every
machine tolvex supports.

    python -m tolvex reference list
    python -m tolvex reference verify --sample 20
    python -m tolvex reference build [--dims 10,30] [--optimisers de,random] [--dask ADDRESS] [--archive DIR]
    tolvex report mine.jsonl --reference de,cmaes

The archive (the `archive` folder of the package) holds one records file
per optimiser and dimension, `<optimiser>.n<n>.jsonl`, and `archive.json`:
the library version and math mode that made it, what it holds, and how long
each part took and on what. Its records are whole records (their plan,
settings, seed, version and math mode) whose traces keep only what the
report reads: the first evaluation at which each of the report's 51 targets
is reached, the best error at the report's grid of evaluations, at its fixed
budgets and checkpoint fractions of the run's budget, and at the end. The
report's numbers from such a record are those of the full one.
"""
import dataclasses
import hashlib
import json
import os
import platform as host
import random
import secrets
import time

import numpy as np

from . import campaign

FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "archive")
INDEX = "archive.json"
OBJECTIVE_COUNT = 19


def user_folder():
    """Where `reference build` writes by default: the user's own data folder
    ($XDG_DATA_HOME/tolvex/archive, or ~/.local/share/tolvex/archive), never
    the installed package, whose files belong to its package manager."""
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return os.path.join(data, "tolvex", "archive")


def _installed_here(folder):
    """True when `folder` lies inside an installed Python package folder
    (site-packages, dist-packages): a build there would change files that
    pip or dpkg own, and leave files they do not know of after removal."""
    import site
    import sysconfig

    roots = {sysconfig.get_paths()[k] for k in ("purelib", "platlib")} | set(site.getsitepackages())
    roots |= {site.getusersitepackages(), "/usr/lib/python3/dist-packages"}
    real = os.path.realpath(folder)
    return any(os.path.commonpath([real, os.path.realpath(r)]) == os.path.realpath(r) for r in roots if r)
OPTIMISERS = ("de", "cmaes", "sep-cmaes", "lshade", "spso", "random")
DIMENSIONS = (10, 30, 50, 100)
REPETITIONS = 25
BUDGET = "5000xn"
SEED = 1


class ArchiveError(Exception):
    """The archive cannot be read, or a run differs from it: the message
    names the file and run."""


def file_name(optimiser, n):
    return f"{optimiser}.n{n}.jsonl"


def reduced(record):
    """The record with the trace points the report reads, and only those."""
    from . import measures

    at = np.array([t[0] for t in record.trace], dtype=np.int64)
    best = np.array([t[1] for t in record.trace])
    keep = {len(record.trace) - 1}
    for target in measures.ECDF_TARGETS:
        reached = np.nonzero(best <= target)[0]
        if reached.size:
            keep.add(int(reached[0]))
    budget = record.settings.budget
    evaluations = set(int(e) for e in measures.evaluation_grid(record.evaluations))
    evaluations |= {max(1, round(budget / fraction)) for fraction in measures.BUDGET_FRACTIONS}
    evaluations |= {max(1, round(fraction * budget)) for fraction in measures.CHECKPOINTS}
    for e in evaluations:
        index = int(np.searchsorted(at, e, side="right")) - 1
        if index >= 0:
            keep.add(index)
    return dataclasses.replace(record, trace=tuple(record.trace[i] for i in sorted(keep)))


def index(folder=FOLDER):
    """The archive's index (archive.json); ArchiveError when there is none."""
    path = os.path.join(folder, INDEX)
    try:
        with open(path) as f:
            return json.load(f)
    except OSError as error:
        raise ArchiveError(f"no reference archive at {folder}: {error.strerror or error}") from None
    except ValueError as error:
        raise ArchiveError(f"{path}: not an archive index ({error})") from None


def checksum(path):
    """The SHA-256 of a file's bytes, in hexadecimal."""
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def part_path(part, folder=FOLDER):
    """The path of a part's records file. The index names the part, never a
    path: its optimiser is one the library runs and its dimension one of
    1 to 1000, so that no index can make a reader open a file elsewhere."""
    from ._native import MAX_DIMENSION, native

    runnable = {name for name, o in native().optimisers().items() if o.runnable}
    given = part if isinstance(part, dict) else {}
    optimiser, n = given.get("optimiser"), given.get("dimension")
    if optimiser not in runnable:
        raise ArchiveError(f"{os.path.join(folder, INDEX)}: a part's optimiser is one of {', '.join(sorted(runnable))}, "
                           f"not {optimiser!r}")
    if isinstance(n, bool) or not isinstance(n, int) or not 1 <= n <= MAX_DIMENSION:
        raise ArchiveError(f"{os.path.join(folder, INDEX)}: {optimiser}'s part has a dimension from 1 to "
                           f"{MAX_DIMENSION}, not {n!r}")
    return os.path.join(folder, file_name(optimiser, n))


def planned_runs(archive):
    """The runs every part holds: each objective, its repetitions."""
    repetitions = archive.get("repetitions")
    if isinstance(repetitions, bool) or not isinstance(repetitions, int) or repetitions < 1:
        raise ArchiveError(f"the archive index's repetitions are a whole number of 1 or more, not {repetitions!r}")
    return OBJECTIVE_COUNT * repetitions


def checked_part(part, folder=FOLDER, archive=None):
    """The path of a part's records file, once its bytes are those the index
    names and it holds every run of its plan: an edited run, a record added
    to the part, or a part cut short (with its checksum made again) is
    refused before anything reads it."""
    path = part_path(part, folder)
    try:
        have = checksum(path)
    except OSError as error:
        raise ArchiveError(f"{path}: {error.strerror or error}") from None
    if part.get("sha256") != have:
        raise ArchiveError(f"{path}: its SHA-256 is {have}, the archive index says {part.get('sha256')}: the part "
                           "was changed after it was built (make it again with tolvex reference build)")
    held, planned = _lines(path), planned_runs(archive if archive is not None else index(folder))
    if held != planned or part.get("runs") != planned:
        raise ArchiveError(f"{path}: holds {held} runs and the index says {part.get('runs')}, where its plan has "
                           f"{planned} ({OBJECTIVE_COUNT} objectives x {planned // OBJECTIVE_COUNT} repetitions): the "
                           "part is not whole (make it again with tolvex reference build)")
    return path


def files_of(optimisers, folder=FOLDER):
    """The archive's records files of these optimisers (every dimension it
    holds), each checked against its checksum; ArchiveError for an optimiser
    it does not hold, or a part that is not as built."""
    archive = index(folder)
    held = archive["parts"]
    out = []
    for name in optimisers:
        parts = [p for p in held if p["optimiser"] == name]
        if not parts:
            have = sorted({p["optimiser"] for p in held})
            raise ArchiveError(f"the reference archive holds no runs of {name!r} (it holds {', '.join(have)})")
        out += [checked_part(p, folder, archive) for p in sorted(parts, key=lambda p: p["dimension"])]
    return out


def build(dims=DIMENSIONS, optimisers=OPTIMISERS, executor=None, work=None, folder=None, progress=True,
          say=print):
    """Makes (or completes) the archive in `folder` (default: user_folder()):
    each optimiser at each dimension, 25 repetitions on all 19 objectives, a
    budget of 5000 x n, seed 1; its full records are written run by run into
    `work` (so an interrupted build resumes where it stopped), then reduced
    into the archive. A folder inside an installed package is refused."""
    folder = folder or user_folder()
    for where in (folder, work):
        if where is not None and _installed_here(where):
            raise ArchiveError(f"{where} is inside an installed Python package, whose files its package manager "
                               "owns: build into a folder of your own (--archive DIR; the default is "
                               f"{user_folder()})")
    work = work or os.path.join(folder, ".work")
    os.makedirs(work, exist_ok=True)
    os.makedirs(folder, exist_ok=True)
    try:
        archive = index(folder)
    except ArchiveError:
        archive = {"parts": []}
    for optimiser in optimisers:
        for n in dims:
            full = os.path.join(work, file_name(optimiser, n))
            runs = campaign.run_specs("all", [n], REPETITIONS, optimiser=optimiser, budget=BUDGET, master_seed=SEED)
            held_before = _lines(full)
            start = time.monotonic()
            records = campaign.run_campaign(runs, executor, records_file=full, resume=held_before > 0,
                                            progress=progress)
            seconds = time.monotonic() - start
            # A resumed part was timed only for the runs made now: the time
            # of the runs an earlier, stopped build made is not known.
            timed = len(records) - held_before
            target = os.path.join(folder, file_name(optimiser, n))
            partial = target + ".partial"
            campaign.write([reduced(r) for r in records], records_file=partial)
            os.replace(partial, target)
            archive["parts"] = [p for p in archive["parts"] if (p["optimiser"], p["dimension"]) != (optimiser, n)]
            archive["parts"].append({"optimiser": optimiser, "dimension": n, "runs": len(records),
                                     "seconds": round(seconds, 1), "runs_timed": timed, "machine": machine(executor),
                                     "made": time.strftime("%Y-%m-%d"), "sha256": checksum(target)})
            archive["parts"].sort(key=lambda p: (OPTIMISERS.index(p["optimiser"]) if p["optimiser"] in OPTIMISERS
                                                 else 99, p["dimension"]))
            archive.update(tolvex_version=records[0].version, tolvex_math=records[0].math, repetitions=REPETITIONS,
                           budget=BUDGET, master_seed=SEED, objectives="F1-F19")
            with open(os.path.join(folder, INDEX) + ".partial", "w") as f:
                json.dump(archive, f, indent=1, sort_keys=True)
                f.write("\n")
            os.replace(os.path.join(folder, INDEX) + ".partial", os.path.join(folder, INDEX))
            say(f"{optimiser} n={n}: {len(records)} runs, {timed} of them in {seconds:.0f} s")
    return archive


def _lines(path):
    """The records a records file holds (its non-empty lines), 0 if absent."""
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        return sum(1 for line in f if line.strip())


def machine(executor=None):
    """What ran the part: this machine's CPU and cores, or the executor."""
    from ._native import native

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")),
               host.processor() or host.machine()) if os.path.exists("/proc/cpuinfo") else host.machine()
    where = f"{cpu}, {os.cpu_count()} cores" if executor is None else f"{type(executor).__name__} from {cpu}"
    return f"{where}; {native().suite.tolvex_platform().decode()}"


def verify(sample=20, folder=FOLDER, say=print, seed=None, executor=None):
    """Makes `sample` runs of the archive again (at least one of every part,
    at positions drawn afresh from `seed`, a new one when None, printed so
    that the same check can be made again) and compares each with its
    archived record byte for byte; ArchiveError names every run that
    differs. Every part's bytes are first checked against the index's
    checksum. The archive must come from this library version and math
    mode: a change of either that would change a reference run fails here,
    so that the archive is made again on purpose, never silently."""
    archive = index(folder)
    from ._native import native

    lib = native().suite
    version, math = lib.tolvex_version().decode(), lib.tolvex_math().decode()
    if (archive.get("tolvex_version"), archive.get("tolvex_math")) != (version, math):
        raise ArchiveError(f"{os.path.join(folder, INDEX)}: made by tolvex {archive.get('tolvex_version')}, math "
                           f"{archive.get('tolvex_math')}; this is tolvex {version}, math {math}: make the archive "
                           "again (tolvex reference build)")
    for p in archive["parts"]:
        part_path(p, folder)
    parts = sorted(archive["parts"], key=lambda p: (p["dimension"], p["optimiser"]))
    if seed is None:
        seed = secrets.randbits(32)
    draw = random.Random(seed)
    picks = [[] for _ in parts]  # per part, the runs to make again
    order = list(range(len(parts)))
    draw.shuffle(order)
    for k in range(max(sample, len(parts))):
        picks[order[k % len(parts)]].append(None)
    picked = []
    for p, wanted in zip(parts, picks):
        path = checked_part(p, folder, archive)
        try:
            records = campaign.read_records(path)
        except (OSError, ValueError) as error:
            raise ArchiveError(str(error)) from None
        picked += [(path, records[i]) for i in sorted(draw.sample(range(len(records)), min(len(wanted), len(records))))]
    say(f"making {len(picked)} reference runs again, from every one of the {len(parts)} parts, at positions drawn "
        f"with seed {seed} (verify --seed {seed} draws the same)")
    settings = [dataclasses.replace(archived.settings, name=None) for _, archived in picked]
    made = list(executor.map(campaign.run_one, settings)) if executor is not None else map(campaign.run_one, settings)
    differ = []
    for (path, archived), again in zip(picked, made):
        again = dataclasses.replace(reduced(again), plan=archived.plan, settings=archived.settings)
        if _line(again) != _line(archived):
            s = archived.settings
            differ.append(f"{path}: {s.optimiser} {s.objective} n={s.dimension} repetition {s.repetition} differs")
    if differ:
        raise ArchiveError("\n".join(differ))
    say(f"{len(picked)} reference runs made again, each byte for byte its archived record "
        f"(tolvex {version}, math {math})")
    return len(picked)


def _line(record):
    """A record's line, as the records writer writes it."""
    import tempfile

    with tempfile.NamedTemporaryFile("r", suffix=".jsonl") as f:
        campaign.write([record], records_file=f.name)
        return open(f.name, "rb").read()


def listing(folder=FOLDER):
    """The archive's parts as text lines."""
    archive = index(folder)
    lines = [f"tolvex {archive['tolvex_version']}, math {archive['tolvex_math']}; {archive['objectives']}, "
             f"{archive['repetitions']} repetitions, budget {archive['budget']}, seed {archive['master_seed']}"]
    for p in archive["parts"]:
        # The runs the part's file holds, counted, not the index's word.
        runs = _lines(part_path(p, folder))
        timed = p.get("runs_timed", p["runs"])
        took = f"{p['seconds']:8.0f} s" + (f" for {timed} of them" if timed != runs else "")
        short = "" if runs == p["runs"] else f" (the index says {p['runs']})"
        lines.append(f"{p['optimiser']:10} n={p['dimension']:<5} {runs:5} runs{short}  {took}  {p['made']}  {p['machine']}")
    return lines

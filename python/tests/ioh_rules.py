"""A small reader that applies IOHanalyzer's rules for IOHprofiler version 2
data to a folder, and says which one a folder breaks."""
import json
import os


class Broken(AssertionError):
    pass


def _strict_json(path):
    def no_constants(name):
        raise Broken(f"{path}: {name} is not valid JSON")

    with open(path) as f:
        return json.load(f, parse_constant=no_constants)


def _version_at_least(text, minimum=(0, 3, 3)):
    return tuple(int(part) for part in text.split(".")) >= minimum


def check_folder(root):
    """Raises Broken on the first rule the folder breaks; returns the runs read."""
    indexes, data_files = [], set()
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if name.endswith((".csv", ".txt")):
                raise Broken(f"{path}: a .csv or .txt makes the reader see a second format")
            if name.endswith(".json"):
                indexes.append(path)
            elif name.endswith(".dat"):
                data_files.add(os.path.normpath(path))
            else:
                raise Broken(f"{path}: the folder must hold the data alone")
    if not indexes:
        raise Broken(f"{root}: no index file")
    referenced, runs_read = set(), []
    for index_path in indexes:
        index = _strict_json(index_path)
        if not (isinstance(index.get("version"), str) and _version_at_least(index["version"])):
            raise Broken(f"{index_path}: format version below 0.3.3")
        if not isinstance(index.get("function_id"), int) or isinstance(index.get("function_id"), bool):
            raise Broken(f"{index_path}: function_id must be an integer")
        if index.get("maximization") is not False:
            raise Broken(f"{index_path}: maximization must be written, and false")
        algorithm = index.get("algorithm", {})
        if not isinstance(algorithm.get("name"), str):
            raise Broken(f"{index_path}: algorithm name missing")
        for pair in index.get("experiment_attributes", []):
            if not (isinstance(pair, dict) and len(pair) == 1):
                raise Broken(f"{index_path}: experiment_attributes must be one-pair objects")
            if "master_seed" in pair and not isinstance(pair["master_seed"], str):
                raise Broken(f"{index_path}: a 64-bit seed must be a string")
        attributes = index.get("attributes", [])
        if "evaluations" not in attributes:
            raise Broken(f"{index_path}: attributes must contain evaluations")
        for scenario in index["scenarios"]:
            data_path = os.path.normpath(os.path.join(os.path.dirname(index_path), scenario["path"]))
            if data_path not in data_files:
                raise Broken(f"{index_path}: {scenario['path']} is not in the folder")
            referenced.add(data_path)
            blocks = _blocks(data_path, attributes)
            runs = scenario["runs"]
            if len(blocks) != len(runs):
                raise Broken(f"{data_path}: {len(blocks)} blocks for {len(runs)} runs")
            for run, rows in zip(runs, blocks):  # matched by position
                if not isinstance(run.get("rep"), int):
                    raise Broken(f"{index_path}: rep must be numeric")
                if rows[-1][0] != run["evals"]:
                    raise Broken(f"{data_path}: the last row is not the run's last evaluation")
                best = min(rows, key=lambda row: (row[1], row[0]))
                if (best[0], best[1]) != (run["best"]["evals"], run["best"]["y"]):
                    raise Broken(f"{index_path}: best of rep {run['rep']} does not match its block")
                runs_read.append((index["function_name"], scenario["dimension"], run["rep"], rows))
    if referenced != data_files:
        raise Broken(f"{root}: data files no index refers to: {sorted(data_files - referenced)}")
    return runs_read


def _blocks(path, attributes):
    header = " ".join(attributes)
    blocks = []
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if line == header:
                blocks.append([])
                continue
            if not blocks:
                raise Broken(f"{path}:{number}: rows before the first header")
            fields = line.split(" ")
            if len(fields) != len(attributes):
                raise Broken(f"{path}:{number}: {len(fields)} columns, header has {len(attributes)}")
            evaluations, value = int(fields[0]), float(fields[1])
            if float(fields[1]) != value or not (value == value) or value in (float("inf"), float("-inf")):
                raise Broken(f"{path}:{number}: not a finite number")
            block = blocks[-1]
            if block and evaluations <= block[-1][0]:
                raise Broken(f"{path}:{number}: evaluations must increase")
            block.append((evaluations, value))
    if any(not block for block in blocks):
        raise Broken(f"{path}: a run without rows")
    return blocks


def algorithms(root):
    """The algorithms IOHanalyzer sees in a folder: it tells them apart by the
    index files' algorithm name alone (the info is shown, not compared)."""
    names = set()
    for folder, _, files in os.walk(root):
        for name in files:
            if name.endswith(".json"):
                names.add(_strict_json(os.path.join(folder, name))["algorithm"]["name"])
    return names

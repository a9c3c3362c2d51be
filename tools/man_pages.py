"""The manual pages of the tolvex command, one per subcommand, made from
each one's --help (so they say what the tool says), gzipped reproducibly.

    python3 tools/man_pages.py TOOL OUT_DIR
"""
import gzip
import os
import subprocess
import sys

SUBCOMMANDS = ("list", "eval", "optimum", "run", "merge", "report", "reference")


def roff(text):
    """Text shown as it is: backslashes doubled, a leading dot or quote kept."""
    lines = []
    for line in text.replace("\\", "\\e").splitlines():
        lines.append("\\&" + line if line.startswith((".", "'")) else line)
    return "\n".join(lines)


def help_of(tool, words):
    # argv[0] "tolvex": the usage line names the command as a user types it.
    r = subprocess.run(["tolvex", *words, "--help"], executable=tool, capture_output=True, text=True,
                       env=dict(os.environ, TOLVEX_COMMAND="tolvex"))
    if r.returncode != 0:
        sys.exit(f"man_pages: tolvex {' '.join(words)} --help failed: {r.stderr.strip()}")
    return r.stdout


def page(name, summary, text, version, others):
    usage = next((line for line in text.splitlines() if line.lower().startswith("usage")), "")
    see = ", ".join(f"\\fB{o}\\fR(1)" for o in others if o != name)
    return (f'.TH {name.upper()} 1 "" "tolvex {version}" "User Commands"\n'
            f".SH NAME\n{name} \\- {roff(summary)}\n"
            f".SH SYNOPSIS\n.nf\n{roff(usage)}\n.fi\n"
            f".SH DESCRIPTION\n.nf\n{roff(text)}\n.fi\n"
            f".SH SEE ALSO\n{see}\n")


def main():
    tool, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    version = subprocess.run([tool, "--version"], capture_output=True, text=True, check=True).stdout.split()[1]
    names = ["tolvex"] + [f"tolvex-{s}" for s in SUBCOMMANDS]
    pages = {"tolvex": ("bit-exact benchmark objectives F1-F19, and an experiment driver", help_of(tool, []))}
    for s in SUBCOMMANDS:
        text = help_of(tool, [s])
        first = text.strip().splitlines()[0]
        summary = first if not first.lower().startswith("usage") else f"the tolvex {s} command"
        pages[f"tolvex-{s}"] = (summary, text)
    for name, (summary, text) in pages.items():
        data = page(name, summary, text, version, names).encode()
        # mtime 0 and no file name: the same bytes from every build.
        with open(os.path.join(out, f"{name}.1.gz"), "wb") as f:
            with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=0, compresslevel=9) as z:
                z.write(data)


if __name__ == "__main__":
    main()

"""Tables for papers: one table model, written as Markdown, LaTeX (booktabs,
ready to \\input) and CSV, and shown in the report as HTML.

    results_table(cells, algorithms, baseline="RS")    mean +- sd (median) per cell, best in bold, +/=/- marks
    checkpoint_table(cells, algorithms, (0.012, 0.12, 0.6, 1.0))   errors at fractions of the budget
"""
import csv
import html
import io
import unicodedata
from dataclasses import dataclass, field

import numpy as np

LATEX_SPECIAL = {"&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "'": r"\textquotesingle{}",
                 # The default OT1 text fonts have no glyph for these (< would
                 # print as ¡, ~ as an accent, _ as a rule): the typewriter
                 # font's own, so that the PDF shows, and copies, the character.
                 **{c: f"{{\\ttfamily\\char{ord(c)}}}" for c in "\\{}~^_<>|"}}
# The table's own non-ASCII signs, which the documented preamble sets.
LATEX_SIGNS = {"±": r"$\pm$", "−": "$-$", "–": "--"}
# Markdown's and HTML's own characters, and $ that renderers read as math:
# a name shows as written, never as markup.
MARKDOWN_SPECIAL = {"&": "&amp;", "<": "&lt;", ">": "&gt;", **{c: "\\" + c for c in "\\`*_[]|#!~$"}}


def _visible(t):
    """Control characters (a newline in a name) as \\xNN, so that one cell stays on one line."""
    return "".join(f"\\x{ord(ch):02X}" if unicodedata.category(ch) == "Cc" else ch for ch in t)


def latex_text(t):
    """Text for the documented preamble (pdflatex, booktabs): its special
    characters escaped, and any other character outside ASCII transliterated,
    since the default fonts have no glyph for it and the compile would fail:
    accents are dropped (é as e), and what is left is written U+XXXX."""
    out = []
    for ch in _visible(t):
        if ch in LATEX_SIGNS:
            out.append(LATEX_SIGNS[ch])
        elif ord(ch) < 128:
            out.append(LATEX_SPECIAL.get(ch, ch))
        else:
            bare = "".join(c for c in unicodedata.normalize("NFKD", ch) if not unicodedata.combining(c))
            out.append(bare if bare.isascii() and bare else f"U+{ord(ch):04X}")
    return "".join(out)


def markdown_text(t):
    return "".join(MARKDOWN_SPECIAL.get(ch, ch) for ch in _visible(t))


def csv_field(t):
    """A field that a spreadsheet would run as a formula (it starts with =, +,
    -, @, a tab or a carriage return) is written after a ', as spreadsheets
    expect; numbers are left as they are."""
    try:
        float(t)
        return t
    except ValueError:
        return "'" + t if t[:1] in ("=", "+", "-", "@", "\t", "\r") else t


@dataclass
class Cell:
    text: str
    bold: bool = False
    mark: str = ""  # written after the text, never bold: "+", "=" or "−" and the effect size, "+ (0.92)"

    def plain(self):
        return f"{self.text} {self.mark}" if self.mark else self.text


@dataclass
class Table:
    """A caption, column names, rows of cells (text, and whether it is
    bold), and notes under the table."""
    caption: str
    header: list
    rows: list
    notes: list = field(default_factory=list)
    labels: int = 2  # the leading columns that name a row (objective, n, ...): in every part of the LaTeX

    def csv(self):
        out = io.StringIO()
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow([csv_field(h) for h in self.header])
        writer.writerows([[csv_field(c.plain()) for c in row] for row in self.rows])
        return out.getvalue()

    def markdown(self):
        def text(c):
            t = markdown_text(c.text)
            return (f"**{t}**" if c.bold and t else t) + (f" {c.mark}" if c.mark else "")
        lines = [markdown_text(self.caption), "", "| " + " | ".join(markdown_text(h) for h in self.header) + " |",
                 "|" + "|".join([":---"] + ["---:"] * (len(self.header) - 1)) + "|"]
        lines += ["| " + " | ".join(text(c) for c in row) + " |" for row in self.rows]
        notes = [markdown_text(n) for n in self.notes]
        return "\n".join(lines + [""] + notes + ([""] if notes else [])) + "\n"

    # The LaTeX table fits an article page (A4 or US letter, 345 pt of text)
    # whatever the number of algorithms: at most this many value columns a
    # part, each a paragraph column that wraps its numbers at their spaces,
    # and a longtable that breaks across pages (a float as long as 190 rows
    # would be cut off at the page's foot without an error).
    VALUE_COLUMNS = 4
    VALUE_WIDTH = "5.6em"
    LABEL_WIDTH = "6em"

    def latex(self):
        """The table for the documented preamble (\\usepackage{booktabs} and
        \\usepackage{longtable}), in parts of at most VALUE_COLUMNS value
        columns, each a longtable whose head repeats on every page."""
        escape = latex_text

        def text(c):
            t = f"\\textbf{{{escape(c.text)}}}" if c.bold and c.text else escape(c.text)
            return t + (f" {escape(c.mark)}" if c.mark else "")
        values = list(range(self.labels, len(self.header)))
        parts = [values[k:k + self.VALUE_COLUMNS] for k in range(0, len(values), self.VALUE_COLUMNS)] or [[]]
        # The labels: objective and n as they are; a third (an algorithm's
        # name) in a paragraph column that wraps at its spaces.
        label_columns = "".join("l" if k == 0 else "r" if k == 1 else f"p{{{self.LABEL_WIDTH}}}" for k in range(self.labels))
        lines = []
        for number, part in enumerate(parts, start=1):
            columns = list(range(self.labels)) + part
            caption = escape(self.caption)
            if len(parts) > 1:
                caption += f" (part {number} of {len(parts)}: columns {part[0] - self.labels + 1} to " \
                           f"{part[-1] - self.labels + 1} of {len(values)})"
            head = " & ".join(escape(self.header[k]) for k in columns) + " \\\\"
            lines += ["{\\footnotesize\\setlength{\\tabcolsep}{4pt}", "\\begin{longtable}{" + label_columns + f"p{{{self.VALUE_WIDTH}}}" * len(part) + "}",
                      f"\\caption{{{caption}}}\\\\", "\\toprule", head, "\\midrule", "\\endfirsthead",
                      "\\toprule", head, "\\midrule", "\\endhead", "\\bottomrule", "\\endfoot"]
            lines += [" & ".join(text(row[k]) for k in columns) + " \\\\" for row in self.rows]
            lines += ["\\end{longtable}", "}"]
        lines += [f"{{\\footnotesize {escape(n)}\\par}}" for n in self.notes]
        return "\n".join(lines) + "\n"

    def html(self):
        head = "".join(f"<th>{html.escape(h)}</th>" for h in self.header)
        def text(c):
            t = f"<b>{html.escape(c.text)}</b>" if c.bold and c.text else html.escape(c.text)
            return t + (f" {html.escape(c.mark)}" if c.mark else "")
        body = "".join("<tr>" + "".join(f"<td>{text(c)}</td>" for c in row) + "</tr>\n" for row in self.rows)
        notes = "".join(f"<p>{html.escape(n)}</p>\n" for n in self.notes)
        return f"<table><thead><tr>{head}</tr></thead>\n<tbody>\n{body}</tbody></table>\n{notes}"

    def write(self, folder, name):
        """name.md, name.tex and name.csv in `folder`."""
        import os

        for suffix, text in (("md", self.markdown()), ("tex", self.latex()), ("csv", self.csv())):
            with open(os.path.join(folder, f"{name}.{suffix}"), "w", encoding="utf-8", newline="") as f:
                f.write(text)


def _sd(values):
    """The sample standard deviation, None for a single run (which has no
    spread); errors as large as the largest double (a NaN point's) are taken
    in longdouble, whose range holds their squares."""
    if len(values) < 2:
        return None
    with np.errstate(over="ignore", invalid="ignore"):
        sd = float(np.std(values, ddof=1))
    if not np.isfinite(sd) and np.all(np.isfinite(values)):
        sd = float(np.std(np.asarray(values, dtype=np.longdouble), ddof=1))
    return sd


def _g(v):
    return f"{v:.2e}" if v != 0 else "0"


def results_table(cells, algorithms, label, baseline=None):
    """Mean +- standard deviation (median) of the final error per objective
    and dimension (rows) and algorithm (columns), the best mean in bold; with
    a baseline, each other algorithm's cell is marked + (significantly better
    than the baseline), = (no significant difference) or - (worse), from the
    report's pairwise test of final errors, and a last row counts the marks."""
    from .measures import mean_of, median_of, comparable_floor, comparisons
    from .statistics import SIGNIFICANCE, holm, smallest_mann_whitney_p

    # The marks' family is one problem's comparisons with the baseline:
    # Holm's correction over the k - 1 tests of the cell.
    decided, unreachable = {}, []
    if baseline is not None:
        against = {}  # cell -> [(other, raw p, A12 of other against the baseline)]
        for cell, a, b, p, p_holm, effect, winner, floor in comparisons(cells):
            if baseline in (a, b):
                other = b if a == baseline else a
                against.setdefault(cell, []).append((other, p, effect if other == a else 1 - effect))
        for cell, tests in against.items():
            for (other, p, effect), corrected in zip(tests, holm([t[1] for t in tests])):
                mark = "=" if corrected >= SIGNIFICANCE or effect == 0.5 else "+" if effect > 0.5 else "−"
                decided[(cell, other)] = f"{mark} ({effect:.2f})"
            # Can any test of this family reach the level? The smallest p of
            # the exact test, times the family's size, is Holm's smallest.
            sizes = [(len(cells[cell][other]), len(cells[cell][baseline])) for other, _, _ in tests]
            best = min(smallest_mann_whitney_p(m, n) for m, n in sizes) * len(tests)
            if best >= SIGNIFICANCE:
                unreachable.append((cell, best, sizes[0], len(tests)))
    rows, counts = [], {a: {"+": 0, "=": 0, "−": 0} for a in algorithms}
    fewer = False
    for (number, n), by_algorithm in cells.items():
        floor = comparable_floor(*by_algorithm.values())
        most = max(len(runs) for runs in by_algorithm.values())
        means = {}
        texts = {}
        for a in algorithms:
            runs = by_algorithm.get(a)
            if not runs:
                continue
            values = np.maximum([r.final for r in runs], floor)
            means[a] = mean_of(values)
            sd = _sd(values)
            mark = decided.get(((number, n), a), "") if a != baseline else ""
            if mark:
                counts[a][mark[0]] += 1
            # A mean over fewer runs than the others' is flagged with its count.
            flag = f" [{len(runs)} of {most} runs]" if len(runs) < most else ""
            fewer = fewer or bool(flag)
            texts[a] = (f"{_g(means[a])} ± {'–' if sd is None else _g(sd)} ({_g(median_of(values))}){flag}", mark)
        best = min(means.values()) if means else None
        rows.append([Cell(label[number]), Cell(str(n))] +
                    [Cell(texts[a][0], means[a] == best, texts[a][1]) if a in texts else Cell("-")
                     for a in algorithms])
    if baseline is not None:
        rows.append([Cell("+/=/−"), Cell("")] + [Cell("" if a == baseline else
                                                     f"{counts[a]['+']}/{counts[a]['=']}/{counts[a]['−']}")
                                                for a in algorithms])
    notes = ["Mean ± standard deviation (median) of the final error over the runs (– for the spread of a single "
             "run); the best mean of each row in bold. Errors at or below the largest stopping target of a row count "
             "as that target."]
    if fewer:
        notes.append("[k of m runs]: the algorithm has fewer runs in this row than another, so its mean and rank "
                     "rest on fewer runs.")
    if baseline is not None:
        notes.append(f"+, = and −: significantly better than, not different from, or worse than {baseline} "
                     "(two-sided Mann-Whitney U test of the final errors at 0.05, with Holm's correction over the "
                     f"comparisons with {baseline} on the same objective and dimension), and in brackets the effect "
                     f"size A12, the probability that a run of the algorithm ends better than a run of {baseline} "
                     "(ties counting half).")
        if unreachable:
            (number, n), best, (m, r), family = unreachable[0]
            where = f"{label[number]} n={n}" + (f" and {len(unreachable) - 1} other row(s)" if len(unreachable) > 1
                                                else "")
            notes.append(f"On {where} no mark can be + or −: with {m} and {r} runs the smallest two-sided p of the "
                         f"exact test, over {family} comparison(s), is {best:.2g} after Holm's correction, not below "
                         "0.05. More repetitions are needed for a significant difference.")
    return Table("Final error per objective, dimension and algorithm", ["objective", "n"] + list(algorithms), rows,
                 notes)


def checkpoint_table(cells, algorithms, label, fractions):
    """The mean best error of each algorithm's runs at fractions of their
    budget (rows: objective, n and algorithm; columns: the fractions), the
    best of each column in a cell in bold. A run stopped at its target before
    a checkpoint keeps its final error there."""
    from .measures import mean_of

    header = ["objective", "n", "algorithm"] + [f"{100 * f:g}% of the budget" for f in fractions]
    rows = []
    for (number, n), by_algorithm in cells.items():
        block = {}
        for a in algorithms:
            runs = by_algorithm.get(a)
            if not runs:
                continue
            block[a] = [mean_of(np.array([float(r.best_at(min(max(1, round(f * r.budget)), r.evaluations)))
                                        for r in runs])) for f in fractions]
        for a, values in block.items():
            best = [min(v[k] for v in block.values()) for k in range(len(fractions))]
            rows.append([Cell(label[number]), Cell(str(n)), Cell(a)] +
                        [Cell(_g(v), v == b) for v, b in zip(values, best)])
    return Table("Mean best error at fractions of the budget", header, rows, labels=3, notes=
                 ["The mean over the runs of the best error within that fraction of each run's budget; the best "
                  "of each column within an objective and dimension in bold."])

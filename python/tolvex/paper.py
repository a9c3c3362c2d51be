"""Tables for papers: one table model, written as Markdown, LaTeX (booktabs,
ready to \\input) and CSV, and shown in the report as HTML.

    results_table(cells, algorithms, label, baseline="RS")    mean +- sd (median) per cell, best in bold, +/=/- marks
    checkpoint_table(cells, algorithms, label, (0.012, 0.12, 0.6, 1.0))   errors at fractions of the budget

The LaTeX is made to be \\input as it stands: one line per cell, column
heads that fit (a long name becomes a letter, spelled out under the table),
and as many parts as the page's width needs, the baseline's column in each.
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
    # The LaTeX cell, one line at most a column wide: its own shorter text
    # and mark where they differ (None: the text and mark themselves).
    short: str = None
    short_mark: str = None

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
        extra = [self.stated] if self.stated else []
        writer.writerow([csv_field(h) for h in self.header] + [name for name, _ in extra])
        writer.writerows([[csv_field(c.plain()) for c in row] + [value for _, value in extra] for row in self.rows])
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

    # The LaTeX table fits an article page (A4 or US letter, 345 pt of text
    # at 10 pt) whatever the number of algorithms: cells on one line in
    # \scriptsize, in as many parts (longtables whose head repeats on every
    # page) as the columns' widths need.
    TEXT_WIDTH = 345.0
    SEPARATION = 2.0  # pt: \tabcolsep, on each side of a column
    groups: list = None  # value columns' groups [(name, count)], one head over each; None: a column each
    keep: int = None  # the group (the baseline's) repeated in every part

    def _widths(self, texts):
        """The width in pt of a column holding these texts."""
        return max((_printed_width(t) for t in texts), default=0.0) + 2 * self.SEPARATION

    def latex(self):
        """The table for the documented preamble (\\usepackage{booktabs} and
        \\usepackage{longtable}), each cell on one line: in parts that fit the
        page's width, each a longtable whose head repeats on every page."""
        escape = latex_text

        def text(c):
            body = c.text if c.short is None else c.short
            mark = c.mark if c.short_mark is None else c.short_mark
            t = f"\\textbf{{{escape(body)}}}" if c.bold and body else escape(body)
            return t + (f" {escape(mark)}" if mark else "")

        def plain(c):  # its printed characters, for its width
            body = c.text if c.short is None else c.short
            mark = c.mark if c.short_mark is None else c.short_mark
            return body + (f" {mark}" if mark else "")

        values = list(range(self.labels, len(self.header)))
        groups = self.groups or [(self.header[k], 1) for k in values]
        spans, k = [], self.labels
        for name, count in groups:
            spans.append((name, list(range(k, k + count))))
            k += count
        width = {k: self._widths([plain(row[k]) for row in self.rows if k < len(row)] +
                                 ([(self.latex_header or self.header)[k]] if self.groups else [])) for k in values}
        # A group's head is its name when the name fits above its columns,
        # else a letter, spelled out under the table.
        codes, legend = {}, []
        for g, (name, columns) in enumerate(spans):
            room = sum(width[k] for k in columns)
            if self._widths([name]) <= room:
                codes[g] = name
            else:
                code = f"({_letters(len(legend))})"
                codes[g] = code
                legend.append(f"{code}: {name}")
                for k in columns:
                    width[k] = max(width[k], self._widths([code]) / len(columns))
        head = self.latex_header or self.header
        labels = sum(self._widths([head[k]] + [plain(row[k]) for row in self.rows]) for k in range(self.labels))
        kept = [self.keep] if self.keep is not None else []
        room = self.TEXT_WIDTH - labels - sum(width[k] for g in kept for k in spans[g][1])
        parts, part, used = [], [], 0.0
        for g, (name, columns) in enumerate(spans):
            if g in kept:
                continue
            need = sum(width[k] for k in columns)
            if part and used + need > room:
                parts.append(part)
                part, used = [], 0.0
            part.append(g)
            used += need
        parts.append(part)
        parts = [sorted(kept + p) for p in parts]
        lines = []
        for number, part in enumerate(parts, start=1):
            columns = list(range(self.labels)) + [k for g in part for k in spans[g][1]]
            caption = escape(self.caption)
            if len(parts) > 1:
                caption += f" (part {number} of {len(parts)})"
            heads = []
            if self.groups:
                heads.append(" & ".join([""] * self.labels + [
                    f"\\multicolumn{{{len(spans[g][1])}}}{{c}}{{{escape(codes[g])}}}" for g in part]) + " \\\\")
                rules, first = [], self.labels + 1
                for g in part:
                    rules.append(f"\\cmidrule(lr){{{first}-{first + len(spans[g][1]) - 1}}}")
                    first += len(spans[g][1])
                heads.append(" ".join(rules))
                heads.append(" & ".join(escape(head[k]) for k in columns) + " \\\\")
            else:
                heads.append(" & ".join([escape(head[k]) for k in range(self.labels)] +
                                        [escape(codes[g]) for g in part]) + " \\\\")
            lines += [f"{{\\scriptsize\\setlength{{\\tabcolsep}}{{{self.SEPARATION:g}pt}}",
                      "\\begin{longtable}{" + "l" * self.labels + "r" * (len(columns) - self.labels) + "}",
                      f"\\caption{{{caption}}}\\\\", "\\toprule", *heads, "\\midrule", "\\endfirsthead",
                      "\\toprule", *heads, "\\midrule", "\\endhead", "\\bottomrule", "\\endfoot"]
            lines += [" & ".join(text(row[k]) if k < len(row) else "" for k in columns) + " \\\\"
                      for row in self.rows]
            lines += ["\\end{longtable}", "}"]
        # (One line a column, the name last: nothing is glued to it.)
        notes = self.latex_notes + legend
        lines += [f"{{\\footnotesize {escape(n)}\\par}}" for n in notes]
        return "\n".join(lines) + "\n"

    latex_notes: list = field(default_factory=list)  # the LaTeX's own notes (what its shorter cells leave out)
    latex_header: list = None  # the LaTeX's column heads under the groups' (None: the header)
    stated: tuple = None  # (name, value): a column the CSV adds to every row (the tie level)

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


# Widths in pt of \scriptsize characters of a 10 pt article as TeX sets them
# in bold (cmbx7, a little wider than the plain cmr7), rounded up: the
# parts are cut so that none is wider than the page.
_WIDTH = {**{d: 4.55 for d in "0123456789"}, ".": 2.6, ",": 2.6, "e": 4.2, " ": 3.05, "-": 3.05, "(": 3.55,
          ")": 3.55, "+": 7.05, "=": 7.05, "−": 6.3, "±": 6.3, "–": 4.55, "*": 4.55, "%": 7.55, "/": 4.55, ":": 2.6,
          "[": 2.6, "]": 2.6, "m": 7.6, "w": 6.6, "M": 9.6, "W": 9.6}


def _printed_width(text):
    """The estimated width of a cell's text as latex_text prints it (a
    character outside ASCII may become U+XXXX: six wide ones)."""
    return sum(_WIDTH.get(ch, 7.1 if ch.isupper() else 5.0 if ch.isascii() else 6 * 7.1)
               for ch in _visible(text))


def _letters(k):
    """a, b, ..., z, aa, ab, ...: the k-th column code."""
    out = ""
    k += 1
    while k:
        k, r = divmod(k - 1, 26)
        out = chr(ord("a") + r) + out
    return out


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


def _tie(level):
    """The sentence that says which errors are one tie class, and the CSV's column."""
    if level is None:
        return None, None
    return (f"errors at or below {level:g} count as {level:g}" if level else "no tie level",
            ("equal below", f"{level:g}"))


def results_table(cells, algorithms, label, baseline=None, equal_below=None):
    """Mean +- standard deviation (median) of the final error per objective
    and dimension (rows) and algorithm (columns), each algorithm's errors
    clamped at its own stopping target only, the best mean in bold; with a
    baseline, each other algorithm's cell is marked + (significantly better
    than the baseline), = (no significant difference) or - (worse), from the
    report's pairwise test of final errors (which clamps the pair at the
    larger of its two targets), and a last row counts the marks.
    `equal_below`: the tie level the runs were read with, which the caption
    and the CSV state (None: not stated)."""
    from .measures import mean_of, median_of, comparable_floor, comparisons
    from .statistics import SIGNIFICANCE, holm, smallest_mann_whitney_p

    tie, stated = _tie(equal_below)

    # The marks' family is one problem's comparisons with the baseline:
    # Holm's correction over the k - 1 tests of the cell.
    decided, unreachable, hopeless = {}, [], {}
    if baseline is not None:
        against = {}  # cell -> [(other, raw p, A12 of other against the baseline)]
        for cell, a, b, p, p_holm, effect, winner, floor in comparisons(cells):
            if baseline in (a, b):
                other = b if a == baseline else a
                against.setdefault(cell, []).append((other, p, effect if other == a else 1 - effect))
        for cell, tests in against.items():
            for (other, p, effect), corrected in zip(tests, holm([t[1] for t in tests])):
                mark = "=" if corrected >= SIGNIFICANCE or effect == 0.5 else "+" if effect > 0.5 else "−"
                decided[(cell, other)] = (mark, effect)
                # A test whose least possible p is not below the level can
                # never mark + or −, whatever its runs.
                sizes = (len(cells[cell][other]), len(cells[cell][baseline]))
                if smallest_mann_whitney_p(*sizes) >= SIGNIFICANCE:
                    hopeless.setdefault(other, []).append(sizes)
            # Can any test of this family reach the level? The smallest p of
            # the exact test, times the family's size, is Holm's smallest.
            sizes = [(len(cells[cell][other]), len(cells[cell][baseline])) for other, _, _ in tests]
            best = min(smallest_mann_whitney_p(m, n) for m, n in sizes) * len(tests)
            if best >= SIGNIFICANCE:
                unreachable.append((cell, best, sizes[0], len(tests)))
    rows, counts = [], {a: {"+": 0, "=": 0, "−": 0} for a in algorithms}
    fewer = False
    for (number, n), by_algorithm in cells.items():
        most = max(len(runs) for runs in by_algorithm.values())
        means = {}
        cells_of = {}
        for a in algorithms:
            runs = by_algorithm.get(a)
            if not runs:
                continue
            # Its own errors, clamped at its own target only: a third
            # algorithm's coarser target changes no other column.
            values = np.maximum([r.final for r in runs], comparable_floor(runs))
            means[a] = mean_of(values)
            sd = _sd(values)
            mark, effect = decided.get(((number, n), a), ("", None)) if a != baseline else ("", None)
            if mark:
                counts[a][mark] += 1
            # A mean over fewer runs than the others' is flagged with its count.
            flag = f" [{len(runs)} of {most} runs]" if len(runs) < most else ""
            fewer = fewer or bool(flag)
            cells_of[a] = dict(text=f"{_g(means[a])} ± {'–' if sd is None else _g(sd)} ({_g(median_of(values))}){flag}",
                               mark=f"{mark} ({effect:.2f})" if mark else "",
                               short=f"{_g(means[a])} ± {'–' if sd is None else _g2(sd)}" + ("*" if flag else ""),
                               short_mark=mark)
        best = min(means.values()) if means else None
        rows.append([Cell(label[number]), Cell(str(n))] +
                    [Cell(bold=means[a] == best, **cells_of[a]) if a in cells_of else Cell("-")
                     for a in algorithms])
    if baseline is not None:
        rows.append([Cell("+/=/−"), Cell("")] + [Cell("" if a == baseline else
                                                     f"{counts[a]['+']}/{counts[a]['=']}/{counts[a]['−']}")
                                                for a in algorithms])
    notes = ["Mean ± standard deviation (median) of the final error over the runs (– for the spread of a single "
             "run); the best mean of each row in bold. Each algorithm's errors at or below its own stopping target "
             "count as that target."]
    latex_notes = ["Mean ± standard deviation of the final error (the median and the effect sizes are in the CSV "
                   "and Markdown tables); the best mean of each row in bold" +
                   ("; * fewer runs than another algorithm in the row." if fewer else ".")]
    if fewer:
        notes.append("[k of m runs]: the algorithm has fewer runs in this row than another, so its mean and rank "
                     "rest on fewer runs.")
    if baseline is not None:
        said = (f"+, = and −: significantly better than, not different from, or worse than {baseline} "
                "(two-sided Mann-Whitney U test of the final errors at 0.05, the pair's errors at or below the "
                f"larger of their two stopping targets counting as equal, with Holm's correction over the "
                f"comparisons with {baseline} on the same objective and dimension)")
        notes.append(said + f", and in brackets the effect size A12, the probability that a run of the algorithm "
                     f"ends better than a run of {baseline} (ties counting half).")
        latex_notes.append(said + ".")
        for name, sizes in hopeless.items():
            m, r = min(sizes)
            notes.append(f"{name}: on {len(sizes)} row(s) its marks cannot be + or −, whatever its runs: with {m} "
                         f"and {r} runs the smallest two-sided p of the exact test is "
                         f"{smallest_mann_whitney_p(m, r):.2g}, not below 0.05.")
        if unreachable:
            (number, n), best, (m, r), family = unreachable[0]
            where = f"{label[number]} n={n}" + (f" and {len(unreachable) - 1} other row(s)" if len(unreachable) > 1
                                                else "")
            notes.append(f"On {where} no mark can be + or −: with {m} and {r} runs the smallest two-sided p of the "
                         f"exact test, over {family} comparison(s), is {best:.2g} after Holm's correction, not below "
                         "0.05. More repetitions are needed for a significant difference.")
    keep = list(algorithms).index(baseline) if baseline in algorithms else None
    # (The LaTeX leaves the objectives' column unnamed: F1 ... F19 say what they are, and the
    # page's width goes to the values.)
    caption = "Final error per objective, dimension and algorithm" + (f" ({tie})" if tie else "")
    return Table(caption, ["objective", "n"] + list(algorithms), rows, notes, keep=keep, latex_notes=latex_notes,
                 latex_header=["", "n"] + list(algorithms), stated=stated)


def _g2(v):
    return f"{v:.1e}" if v != 0 else "0"


def checkpoint_table(cells, algorithms, label, fractions, equal_below=None):
    """The mean best error of each algorithm's runs at fractions of their
    budget: one row per objective and dimension, and for each algorithm one
    column per fraction; the best of each fraction in a row in bold. A run
    stopped at its target before a checkpoint keeps its final error there."""
    from .measures import mean_of

    tie, stated = _tie(equal_below)
    fractions_text = [f"{100 * f:g}%" for f in fractions]
    header = ["objective", "n"] + [f"{a}: {t}" for a in algorithms for t in fractions_text]
    rows = []
    for (number, n), by_algorithm in cells.items():
        block = {}
        for a in algorithms:
            runs = by_algorithm.get(a)
            if runs:
                # (None where a record knows no error that early: its trace starts later.)
                block[a] = [None if np.isnan(m) else m for m in (
                    mean_of(np.array([float(r.best_at(min(max(1, round(f * r.budget)), r.evaluations)))
                                      for r in runs])) for f in fractions)]
        best = [min((v[k] for v in block.values() if v[k] is not None), default=None) for k in range(len(fractions))]
        row = [Cell(label[number]), Cell(str(n))]
        for a in algorithms:
            if a in block:
                row += [Cell("n/a") if v is None else Cell(_g(v), v == b, short=_g2(v)) for v, b in zip(block[a], best)]
            else:
                row += [Cell("-") for _ in fractions]
        rows.append(row)
    table = Table("Mean best error at fractions of the budget" + (f" ({tie})" if tie else ""), header, rows, notes=[
        "The mean over the runs of the best error within that fraction of each run's budget; the best of each "
        "fraction within an objective and dimension in bold."], groups=[(a, len(fractions)) for a in algorithms],
        stated=stated)
    # The LaTeX heads each algorithm's columns with its name once, and each
    # column with its fraction only.
    table.latex_header = ["", "n"] + fractions_text * len(algorithms)
    return table

"""Pictures for papers: an objective's landscape, and convergence from a
`tolvex run` log. Needs matplotlib (an optional dependency)."""
import csv
import math
from collections import defaultdict

import numpy as np


def _pyplot():
    try:
        import matplotlib
    except ImportError:
        raise ImportError("tolvex.plot needs matplotlib (Debian: python3-matplotlib)") from None
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    return plt


def landscape(objective, path, n=None, axes=(0, 1), extent=None, resolution=301, style="contour",
              size=(6.4, 5.2), dpi=150):
    """A 2-D slice through the optimum: coordinates `axes` vary over `extent`
    (default: the search domain), the others stay at the optimum. The colour
    is log10 of the error f(x) - f(optimum). Saves a PNG at `path`."""
    from .objectives import get

    plt = _pyplot()
    o = get(objective)
    n = max(2, o.dimensions.start) if n is None else n
    i, j = axes
    if not (0 <= i < n and 0 <= j < n and i != j):
        raise ValueError(f"axes {axes} are not two different coordinates of a point of dimension {n}")
    lo, hi = extent if extent is not None else o.search_domain
    centre = o.optimum(n)
    f_star = o.value_at_optimum(n)
    u = np.linspace(lo, hi, resolution)
    grid_u, grid_v = np.meshgrid(u, u)
    points = np.repeat(centre[np.newaxis, :], grid_u.size, axis=0)
    points[:, i] = grid_u.ravel()
    points[:, j] = grid_v.ravel()
    error = np.asarray(o.extended(points) - f_star, dtype=np.float64).reshape(grid_u.shape)
    shade = np.log10(np.maximum(error, 1e-12))

    fig = plt.figure(figsize=size, dpi=dpi)
    if style == "surface":
        ax = fig.add_subplot(projection="3d")
        ax.plot_surface(grid_u, grid_v, shade, cmap="viridis", linewidth=0, antialiased=True, rcount=120, ccount=120)
        ax.set_zlabel(r"$\log_{10}(f - f^*)$")
    elif style == "contour":
        ax = fig.add_subplot()
        filled = ax.contourf(grid_u, grid_v, shade, levels=40, cmap="viridis")
        ax.contour(grid_u, grid_v, shade, levels=10, colors="white", linewidths=0.4, alpha=0.5)
        fig.colorbar(filled, ax=ax, label=r"$\log_{10}(f(x) - f^*)$")
        ax.plot(centre[i], centre[j], marker="*", color="white", markeredgecolor="black", markersize=12,
                label="optimum")
        ax.legend(loc="lower left", framealpha=0.85)
        ax.set_aspect("equal")
    else:
        raise ValueError(f"style is 'contour' or 'surface', not {style!r}")
    ax.set_xlabel(f"$x_{{{i}}}$")
    ax.set_ylabel(f"$x_{{{j}}}$")
    ax.set_title(f"{o.label} {o.name}, n = {n}: slice through the optimum")
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)
    return path


def read_log(path):
    """{(objective, dimension): {repetition: [(evaluations, best_error), ...]}} from a run log."""
    runs = defaultdict(lambda: defaultdict(list))
    with open(path, newline="") as f:
        rows = csv.reader(line for line in f if not line.startswith("#"))
        header = next(rows, None)
        if header is None or header[:3] != ["objective", "dimension", "repetition"]:
            raise ValueError(f"{path} is not a tolvex run log")
        optimisers = {}
        for number, row in enumerate(rows, start=3):
            optimisers.setdefault(row[3], number)
            runs[(row[0], int(row[1]))][int(row[2])].append((int(row[5]), float(row[6])))
    if len(optimisers) > 1:
        # One line per (objective, dimension) would join the runs of both.
        raise ValueError(f"{path} holds runs of several optimisers ({', '.join(sorted(optimisers))}); "
                         "plot the log of one optimiser at a time")
    return runs


def convergence(log, path, floor=1e-12, size=None, dpi=150):
    """Best error against evaluations, log-log, one panel per objective: the
    median over repetitions as a line and the range as a band, one colour per
    dimension. Errors below `floor` are drawn at the floor. Saves a PNG."""
    plt = _pyplot()
    runs = read_log(log)
    labels = sorted({label for label, _ in runs}, key=lambda s: int(s[1:]))
    dims = sorted({n for _, n in runs})
    columns = min(5, len(labels))
    rows = math.ceil(len(labels) / columns)
    size = size if size is not None else (3.0 * columns, 2.4 * rows + 0.6)
    fig, axes = plt.subplots(rows, columns, figsize=size, dpi=dpi, squeeze=False, sharex=True)
    colours = plt.get_cmap("viridis")(np.linspace(0.1, 0.85, max(1, len(dims))))
    for k, label in enumerate(labels):
        ax = axes[k // columns][k % columns]
        for colour, n in zip(colours, dims):
            reps = runs.get((label, n))
            if not reps:
                continue
            evals = np.array([e for e, _ in next(iter(reps.values()))], dtype=float)
            errors = np.array([[max(err, floor) for _, err in trace] for trace in reps.values()])
            ax.fill_between(evals, errors.min(axis=0), errors.max(axis=0), color=colour, alpha=0.2, linewidth=0)
            ax.plot(evals, np.median(errors, axis=0), color=colour, linewidth=1.4, label=f"n = {n}")
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_title(label, fontsize=10)
        ax.grid(True, which="major", linewidth=0.4, alpha=0.5)
        if k % columns == 0:
            ax.set_ylabel("best error")
        if k // columns == rows - 1:
            ax.set_xlabel("evaluations")
    for k in range(len(labels), rows * columns):
        axes[k // columns][k % columns].axis("off")
    handles, names = axes[0][0].get_legend_handles_labels()
    if handles:
        fig.legend(handles, names, loc="lower center", ncol=len(names), frameon=False)
    fig.tight_layout(rect=(0, 0.05 if handles else 0, 1, 1))
    fig.savefig(path)
    plt.close(fig)
    return path

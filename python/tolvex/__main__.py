"""python -m tolvex plot landscape OBJ --out FILE.png [...]
python -m tolvex plot convergence LOG.csv --out FILE.png"""
import argparse
import sys


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python -m tolvex", description="tolvex from Python")
    commands = parser.add_subparsers(dest="command", required=True)
    plot = commands.add_parser("plot", help="draw a picture").add_subparsers(dest="kind", required=True)
    land = plot.add_parser("landscape", help="a 2-D slice through an objective's optimum")
    land.add_argument("objective", help="F1..F19 or an exported name")
    land.add_argument("--out", required=True, help="PNG file to write")
    land.add_argument("--dim", type=int, default=None, help="dimension of the point (default: smallest >= 2)")
    land.add_argument("--axes", type=int, nargs=2, default=(0, 1), help="the two coordinates that vary")
    land.add_argument("--extent", type=float, nargs=2, default=None, help="range of both axes (default: search domain)")
    land.add_argument("--style", choices=("contour", "surface"), default="contour")
    conv = plot.add_parser("convergence", help="best error against evaluations from a tolvex run log")
    conv.add_argument("log", help="the CSV log of tolvex run")
    conv.add_argument("--out", required=True, help="PNG file to write")
    args = parser.parse_args(argv)

    from . import plot as pictures

    try:
        if args.kind == "landscape":
            pictures.landscape(args.objective, args.out, n=args.dim, axes=tuple(args.axes),
                               extent=args.extent, style=args.style)
        else:
            pictures.convergence(args.log, args.out)
    except (ValueError, OSError) as error:
        print(f"python -m tolvex: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""Runs per second of a campaign: the serial driver against Dask LocalClusters.

    TOLVEX_LIBRARY_DIR=build/release/lib PYTHONPATH=python /usr/bin/python3 python/bench/bench_campaign.py

The campaign: all 19 objectives at n = 10, 8 repetitions, 200,000 evaluations
per run (152 runs). Serial is `tolvex run --threads 1`'s work done in this
process by campaign.run_campaign without an executor.
"""
import os
import time

from tolvex import campaign


def main():
    runs = campaign.run_specs("all", [10], 8, budget=200000)
    start = time.perf_counter()
    serial = campaign.run_campaign(runs)
    one = time.perf_counter() - start
    print(f"serial          : {len(runs) / one:7.1f} runs/s")
    cores = os.cpu_count() or 1
    workers = sorted({w for w in (1, 2, 4, 8, cores) if w <= cores})
    for w in workers:
        with campaign.dask_executor(n_workers=w) as executor:
            campaign.run_campaign(runs[:w], executor)  # warm the workers: import tolvex, load the libraries
            start = time.perf_counter()
            records = campaign.run_campaign(runs, executor)
            took = time.perf_counter() - start
        assert records == serial
        print(f"Dask, {w:2d} workers: {len(runs) / took:7.1f} runs/s, speed-up {one / took:5.2f}, "
              f"per worker {one / took / w:4.2f}")


if __name__ == "__main__":
    main()

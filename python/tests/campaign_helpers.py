"""Task functions the campaign tests send to worker processes (importable by
module and name, as Dask requires)."""
import os

from tolvex import campaign


def die_once(run_spec, marker):
    """run_one, except that the first task for repetition 1 kills its worker."""
    if run_spec.repetition == 1:
        try:
            fd = os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY)
        except FileExistsError:
            pass
        else:
            os.close(fd)
            os._exit(1)
    return campaign.run_one(run_spec)

"""Memory that does not grow with the size of a directory: the entries are
handled one at a time as the search delivers them. The peak resident size of
a walk of a directory of 10,000 entries and of one of 1,000,000 must differ
by less than 2 MiB beyond the records of one listing that the walk keeps to
go over again (the layer's kept_listing_bytes, 4 MiB), and so must the peaks
of the owner census of /c, which keeps a tally per owner. With the
read-ahead's workers serving the walk of the directory's parent, the peak
stays within 16 MiB of the build without them (TVX_WITHOUT_READAHEAD names
that one)."""

import os
import shutil
import tempfile
import time

import faultlib as fl

SMALL, LARGE = 10_000, 1_000_000
GROWTH_KIB = 2048
WORKERS_KIB = 16 * 1024


def fill(directory, start, stop):
    for i in range(start, stop):
        path = os.path.join(directory, f"entry-{i:07}")
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))


def peak_kib(tarvex, args, cwd, out):
    """Runs tarvex to its end under peak_rss and returns its peak resident
    size in KiB."""
    with tempfile.NamedTemporaryFile("r") as peak:
        prefix = [os.environ["TVX_PEAK_RSS"], peak.name]
        # A million entries take a while, longer under a loaded machine.
        result = tarvex.run(*args, cwd=cwd, stdout=out, prefix=prefix, timeout=4 * fl.RUN_TIMEOUT)
        fl.expect(result.code == 0, "exit code", result)
        return int(peak.read())


def scratch_parent():
    """A tmpfs when one with room is at hand: a million files are made and
    removed far faster in memory."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.access(shm, os.W_OK) and shutil.disk_usage(shm).free > 2 << 30:
        return shm
    return None


def flat_memory(tarvex):
    if "TVX_PEAK_RSS" not in os.environ:
        raise fl.Skipped("TVX_PEAK_RSS does not name the peak_rss helper")
    if os.environ.get("TVX_SANITIZED"):
        raise fl.Skipped("the sanitizers' allocator keeps freed memory on purpose")
    allowed_kib = GROWTH_KIB + fl.kept_listing_bytes() // 1024
    owner = fl.user_name(os.getuid())
    with fl.temp_tree(scratch_parent()) as parent:
        directory = os.path.join(parent, "flat")
        os.mkdir(directory)
        peaks = {}
        census_peaks = {}
        made = 0
        for count in (SMALL, LARGE):
            started = time.monotonic()
            fill(directory, made, count)
            made = count
            filled = time.monotonic()
            with open(os.path.join(parent, f"out-{count}"), "w+b") as out:
                peaks[count] = peak_kib(tarvex, [f"/o:{owner}", "/s", directory], parent, out)
                out.seek(0)
                blocks = iter(lambda: out.read(1 << 20), b"")
                listed = sum(block.count(fl.LINE_END) for block in blocks)
            fl.expect(listed == count, f"{listed} lines for {count} entries")
            # The census keeps a tally per owner, none per entry.
            with open(os.devnull, "wb") as out:
                census_peaks[count] = peak_kib(tarvex, [f"/o:{owner}", "/s", "/c", directory],
                                               parent, out)
            print(f"{count} entries: peak {peaks[count]} KiB; made in {filled - started:.1f} s, "
                  f"scanned in {time.monotonic() - filled:.1f} s")
        served = workers_peaks(tarvex, owner, parent)
    growth = peaks[LARGE] - peaks[SMALL]
    fl.expect(growth < allowed_kib,
              f"the peak grew by {growth} KiB from {SMALL} to {LARGE} entries")
    census_growth = census_peaks[LARGE] - census_peaks[SMALL]
    print(f"census: peak {census_peaks[SMALL]} and {census_peaks[LARGE]} KiB")
    fl.expect(census_growth < allowed_kib,
              f"the census's peak grew by {census_growth} KiB from {SMALL} to {LARGE} entries")
    if served:
        with_workers, without = served
        fl.expect(with_workers - without < WORKERS_KIB,
                  f"with workers peak {with_workers} KiB, without {without} KiB")


def workers_peaks(tarvex, owner, parent):
    """The peaks of a walk of `parent`, the large directory's, with the
    read-ahead (which starts as the walk goes down into the directory) and
    without it; None when the build without it is not named."""
    path = os.environ.get("TVX_WITHOUT_READAHEAD")
    if not path:
        return None
    peaks = []
    for build in (tarvex, fl.Tarvex(path)):
        with open(os.devnull, "wb") as out:
            peaks.append(peak_kib(build, [f"/o:{owner}", "/s", parent], parent, out))
    print(f"{LARGE} entries from their parent: peak {peaks[0]} KiB with workers, "
          f"{peaks[1]} KiB without")
    return peaks


if __name__ == "__main__":
    fl.main({"flat_memory": flat_memory})

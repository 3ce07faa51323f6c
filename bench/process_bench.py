#!/usr/bin/python3
"""Whole-process benchmarks of approxia-fit and of the window, each printed with its
target and whether it is met. Run it on a quiet machine, from the source folder, after
`make programs bench` (or any build that has the programs and build/bench/approxia_bench):

    /usr/bin/python3 bench/process_bench.py [--build DIR] [NAME...]

NAME picks benchmarks (default: all):
  degree999       `approxia-fit --degree 999` on 1001 points (X evenly over -1 .. 1) as a
                  whole process, against numpy.polynomial.Polynomial.fit(x, y, 999) alone
                  on the same points, interleaved, median of 5 pairs: at least 5x faster
  degree999-busy  the same with 14 CPU-burning processes running beside both, median of
                  3 pairs: no target (bench/bench_threads.cpp --burners 14 compares the
                  default threads with one thread there)
  cores           `approxia-fit --degree 999` on all usable processors against the fastest
                  of 5 runs held to one processor (`taskset -c N`, another one each time),
                  interleaved: at least (processors / 2) times faster; and its CPU time
                  (user + system, median) at most 1.3 times that of the runs on one
                  processor (median); numpy's fit of the same points is printed beside, and
                  the CPU time of the one-processor run started on every processor at once
                  (what the machine gives a processor when all are busy)
  degree10        FitAtDegree/10 of the Google Benchmark (1001 points): at most 0.1 ms
  degree30        FitAtDegree/30: at most 0.12 ms
  degree100       FitAtDegree/100: at most 1.5 ms
  small           `approxia-fit --degree 2` on 16 points as a whole process against
                  `python3 -S -c pass`, interleaved, median of 21 pairs: at most 0.35 of its
                  time; the fit's peak resident memory at most 8 MiB
  window          the window started under Xvfb until it is mapped: under 0.2 s (median
                  of 5 starts)
  json100         `approxia-fit --json --degree 100` on those 1001 points against the text
                  fit of the same, interleaved, median of 9 pairs: at most 2x its time
  json300         `approxia-fit --json --degree 300`: at most 40 ms (median of 9)
  json999         `approxia-fit --json --degree 999`: at most 0.25 s (median of 7), and at
                  most 2x numpy's Polynomial.fit of the same points with OpenBLAS on one
                  thread, measured interleaved in the same run (bench/openblas_fit.py, with
                  Debian's libopenblas0-pthread loaded for it alone); its peak resident
                  memory at most 60 MiB

numpy is Debian's (/usr/bin/python3); the OpenBLAS tuning variables of the environment
are removed before numpy loads, as a plain session has none. This process's numpy uses
Debian's reference BLAS, whichever the system's alternatives name; json999 alone starts one
with OpenBLAS.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

BLAS_VARIABLES = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE", "OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS")
MULTIARCH = "/usr/lib/x86_64-linux-gnu"
REFERENCE_BLAS = f"{MULTIARCH}/blas:{MULTIARCH}/lapack"  # Debian's libblas3 and liblapack3
OPENBLAS = f"{MULTIARCH}/openblas-pthread"  # Debian's libopenblas0-pthread
if any(v in os.environ for v in BLAS_VARIABLES) or os.environ.get("LD_LIBRARY_PATH") != REFERENCE_BLAS:
    environment = {k: v for k, v in os.environ.items() if k not in BLAS_VARIABLES}
    environment["LD_LIBRARY_PATH"] = REFERENCE_BLAS
    os.execve(sys.executable, [sys.executable] + sys.argv, environment)

import numpy as np  # noqa: E402  (after the environment is clean)
from numpy.polynomial import Polynomial  # noqa: E402

from figures import shown  # noqa: E402  (bench/figures.py, beside this script)

BURNERS = 14
results = []  # (name, figure text, met)


def report(name, text, met):
    results.append((name, text, met))
    print(f"{name:15} {text}  [{'met' if met else 'NOT met'}]", flush=True)


def run_timed(arguments, **kwargs):
    """Wall time and CPU time (user + system) of one whole process."""
    start = time.perf_counter()
    process = subprocess.Popen(arguments, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(arguments)} failed with status {os.waitstatus_to_exitcode(status)}")
    return elapsed, usage.ru_utime + usage.ru_stime


def run_process(arguments, **kwargs):
    """Wall time of one whole process."""
    return run_timed(arguments, **kwargs)[0]


def peak_memory_kib(arguments):
    """Peak resident memory of a process, by /usr/bin/time: a child of this Python process
    would count Python's own pages, which it shares until it starts the program."""
    with tempfile.NamedTemporaryFile("r") as figure:
        subprocess.run(["/usr/bin/time", "-o", figure.name, "-f", "%M"] + arguments,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(figure.read().split()[-1])


def data_1001():
    i = np.arange(1001, dtype=float)
    x = -1 + 2.0 * i / 1000
    y = np.cos(5 * x) + 2 + 0.01 * np.sin(37.0 * i)
    return x, y


def write_points(path, x, y):
    with open(path, "w") as out:
        for a, b in zip(x, y):
            out.write(f"{a!r} {b!r}\n")


def numpy_fit_time(x, y, degree):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # RankWarning: ill-conditioned at this degree
        start = time.perf_counter()
        Polynomial.fit(x, y, degree)
        return time.perf_counter() - start


def degree999(program, folder, pairs, busy):
    x, y = data_1001()
    path = os.path.join(folder, "points1001.dat")
    write_points(path, x, y)
    burners = []
    if busy:
        burners = [subprocess.Popen([sys.executable, "-S", "-c", "while True: pass"]) for _ in range(BURNERS)]
        time.sleep(0.5)
    try:
        numpy_fit_time(x, y, 999)  # numpy's first call loads its libraries
        ours, theirs = [], []
        for _ in range(pairs):
            ours.append(run_process([program, "--degree", "999", path]))
            theirs.append(numpy_fit_time(x, y, 999))
    finally:
        for burner in burners:
            burner.kill()
        for burner in burners:
            burner.wait()
    a, n = statistics.median(ours), statistics.median(theirs)
    text = f"approxia-fit {a * 1000:.0f} ms, numpy {n * 1000:.0f} ms"
    ratio = shown(n / a, 2)
    if busy:
        print(f"{'degree999-busy':15} {text} beside {BURNERS} CPU burners (median of {pairs} pairs): "
              f"{ratio:.2f}x faster; no target", flush=True)
        return
    report("degree999", f"{text} (median of {pairs} pairs): {ratio:.2f}x faster, target >= 5x", ratio >= 5.0)


def all_at_once(arguments, processors):
    """CPU times of the one-processor run started on every processor at once, each process
    on its own processor, sharing nothing: what the machine gives a processor when all
    are busy."""
    children = [subprocess.Popen(["taskset", "-c", str(p)] + arguments, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL) for p in processors]
    times = []
    for child in children:
        _, _, usage = os.wait4(child.pid, 0)
        child.returncode = 0
        times.append(usage.ru_utime + usage.ru_stime)
    return times


def cores(program, folder, runs):
    x, y = data_1001()
    path = os.path.join(folder, "points1001.dat")
    write_points(path, x, y)
    processors = sorted(os.sched_getaffinity(0))
    arguments = [program, "--degree", "999", path]
    numpy_fit_time(x, y, 999)
    shared, alone, theirs = [], [], []
    for run in range(runs):
        shared.append(run_timed(arguments))
        cpu = processors[(run * 3 + 1) % len(processors)]
        alone.append(run_timed(["taskset", "-c", str(cpu)] + arguments))
        theirs.append(numpy_fit_time(x, y, 999))
    wall = statistics.median(t for t, _ in shared)
    fastest = min(t for t, _ in alone)
    # The default threads leave some processors out while they wait on each other (for the
    # CPU time below): about 10 of 15 processors' speed.
    target = len(processors) / 2
    speedup = shown(fastest / wall, 2)
    report("cores", f"approxia-fit {wall * 1000:.0f} ms on {len(processors)} processors (median of {runs}), "
           f"{fastest * 1000:.0f} ms on one (fastest of {runs}): {speedup:.2f}x faster, target >= {target:g}x "
           f"(numpy {statistics.median(theirs) * 1000:.0f} ms)", speedup >= target)
    cpu_shared = statistics.median(c for _, c in shared)
    cpu_alone = statistics.median(c for _, c in alone)
    cpu_ratio = shown(cpu_shared / cpu_alone, 2)
    report("cores-cpu", f"CPU time {cpu_shared:.2f} s on {len(processors)} processors, {cpu_alone:.2f} s on one "
           f"(medians of {runs}): {cpu_ratio:.2f}x, target <= 1.3x", cpu_ratio <= 1.3)
    # Afterwards, so that the figures above run as they would on their own.
    together = [t for _ in range(3) for t in all_at_once(arguments, processors)]
    cpu_together = statistics.median(together)
    print(f"{'(machine)':15} the one-processor run on all {len(processors)} processors at once: CPU time "
          f"{cpu_together:.2f} s each (median, {min(together):.2f} .. {max(together):.2f}), "
          f"{cpu_together / cpu_alone:.2f}x that of one run alone; no target", flush=True)


def google_benchmark(build, degree, target_ms):
    name = f"degree{degree}"
    bench = os.path.join(build, "bench", "approxia_bench")
    if not os.path.exists(bench):
        report(name, f"{bench} is not built", False)
        return
    output = subprocess.run([bench, f"--benchmark_filter=FitAtDegree/{degree}$", "--benchmark_repetitions=5",
                             "--benchmark_report_aggregates_only=true", "--benchmark_format=csv"],
                            capture_output=True, text=True, check=True).stdout
    for line in output.splitlines():
        if "_median" in line:
            fields = line.split(",")
            real, unit = float(fields[2]), fields[4].strip('"')
            ms = shown(real / {"ns": 1e6, "us": 1e3, "ms": 1.0, "s": 1e-3}[unit], 4)
            report(name, f"FitAtDegree/{degree} {ms:.4f} ms (median of 5 repetitions), target <= {target_ms:g} ms",
                   ms <= target_ms)
            return
    report(name, f"no FitAtDegree/{degree} in the benchmark's output", False)


def small(program, folder, pairs):
    path = os.path.join(folder, "points16.dat")
    x = np.linspace(0, 3, 16)
    write_points(path, x, 1 + 2 * x - 0.5 * x * x + 0.01 * np.sin(7 * x))
    python = ["/usr/bin/python3", "-S", "-c", "pass"]
    for _ in range(3):  # both binaries in the page cache
        run_process([program, "--degree", "2", path])
        run_process(python)
    ours, theirs = [], []
    for _ in range(pairs):
        ours.append(run_process([program, "--degree", "2", path]))
        theirs.append(run_process(python))
    a, p = statistics.median(ours), statistics.median(theirs)
    share = shown(a / p, 3)
    report("small", f"approxia-fit --degree 2 on 16 points {a * 1000:.2f} ms, python3 -S -c pass {p * 1000:.2f} ms "
           f"(median of {pairs} pairs): {share:.3f} of its time, target <= 0.35", share <= 0.35)
    if not os.access("/usr/bin/time", os.X_OK):
        report("small-memory", "/usr/bin/time is not installed", False)
        return
    peak = shown(max(peak_memory_kib([program, "--degree", "2", path]) for _ in range(3)) / 1024, 1)
    report("small-memory", f"peak resident memory {peak:.1f} MiB (by /usr/bin/time), target <= 8 MiB", peak <= 8)


def window(build, starts):
    program = os.path.join(build, "approxia")
    for tool in ("Xvfb", "xdotool"):
        if subprocess.run(["which", tool], capture_output=True).returncode != 0:
            report("window", f"{tool} is not installed", False)
            return
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    os.close(read)
    environment = dict(os.environ, DISPLAY=display)
    environment.pop("QT_QPA_PLATFORM", None)
    times = []
    try:
        for _ in range(starts + 1):  # the first start fills the caches
            start = time.perf_counter()
            app = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while True:
                found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Approxia"], env=environment,
                                       capture_output=True).stdout.strip()
                if found:
                    times.append(time.perf_counter() - start)
                    break
                if app.poll() is not None or time.perf_counter() - start > 20:
                    report("window", "the window did not appear", False)
                    return
                time.sleep(0.002)
            app.terminate()
            app.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()
    ms = shown(statistics.median(times[1:]) * 1000, 0)
    report("window", f"mapped {ms:.0f} ms after the start (median of {starts}), target < 200 ms", ms < 200)


def json_runs(program, folder):
    x, y = data_1001()
    path = os.path.join(folder, "points1001.dat")
    write_points(path, x, y)
    return path


def json100(program, folder, pairs):
    path = json_runs(program, folder)
    run_process([program, "--json", "--degree", "100", path])
    text, json_ = [], []
    for _ in range(pairs):
        text.append(run_process([program, "--degree", "100", path]))
        json_.append(run_process([program, "--json", "--degree", "100", path]))
    t, j = statistics.median(text), statistics.median(json_)
    ratio = shown(j / t, 2)
    report("json100", f"--json {j * 1000:.1f} ms, text {t * 1000:.1f} ms at degree 100 (median of {pairs} pairs): "
           f"{ratio:.2f}x, target <= 2x", ratio <= 2)


def json300(program, folder, runs):
    path = json_runs(program, folder)
    run_process([program, "--json", "--degree", "300", path])
    ms = shown(statistics.median(run_process([program, "--json", "--degree", "300", path]) for _ in range(runs)) * 1000, 1)
    report("json300", f"--json at degree 300 {ms:.1f} ms (median of {runs}), target <= 40 ms", ms <= 40)


def json999(program, folder, runs):
    path = json_runs(program, folder)
    environment = {k: v for k, v in os.environ.items() if k not in BLAS_VARIABLES}
    environment.update(LD_LIBRARY_PATH=OPENBLAS, OPENBLAS_NUM_THREADS="1")
    if not os.path.isdir(OPENBLAS):
        report("json999", f"{OPENBLAS} is missing: libopenblas0-pthread is not installed", False)
        return
    here = os.path.dirname(os.path.abspath(__file__))
    numpy = subprocess.Popen([sys.executable, os.path.join(here, "openblas_fit.py")], stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, text=True, env=environment)
    blas = numpy.stdout.readline().strip()

    def numpy_fit():
        numpy.stdin.write("999\n")
        numpy.stdin.flush()
        return float(numpy.stdout.readline())

    run_process([program, "--json", "--degree", "999", path])
    numpy_fit()
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(run_process([program, "--json", "--degree", "999", path]))
        theirs.append(numpy_fit())
    numpy.stdin.close()
    numpy.wait()
    a, n = statistics.median(ours), statistics.median(theirs)
    ms = shown(a * 1000, 0)
    report("json999", f"--json at degree 999 {ms:.0f} ms (median of {runs}), target <= 250 ms", ms <= 250)
    ratio = shown(a / n, 2)
    report("json999-numpy", f"numpy Polynomial.fit {n * 1000:.0f} ms with {blas}: --json takes {ratio:.2f}x its "
           f"time, target <= 2x", ratio <= 2)
    if os.access("/usr/bin/time", os.X_OK):
        peak = shown(max(peak_memory_kib([program, "--json", "--degree", "999", path]) for _ in range(3)) / 1024, 1)
        report("json999-memory", f"peak resident memory {peak:.1f} MiB (by /usr/bin/time), target <= 60 MiB",
               peak <= 60)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("names", nargs="*")
    options = parser.parse_args()
    names = options.names or ["degree999", "degree999-busy", "cores", "degree10", "degree30", "degree100", "small",
                              "window", "json100", "json300", "json999"]
    program = os.path.join(options.build, "approxia-fit")
    if not os.access(program, os.X_OK):
        sys.exit(f"{program} is not built")
    print(f"{os.cpu_count()} processors, load average {os.getloadavg()[0]:.1f}", flush=True)
    with tempfile.TemporaryDirectory() as folder:
        for name in names:
            if name == "degree999":
                degree999(program, folder, 5, busy=False)
            elif name == "degree999-busy":
                degree999(program, folder, 3, busy=True)
            elif name == "cores":
                cores(program, folder, 5)
            elif name == "degree10":
                google_benchmark(options.build, 10, 0.1)
            elif name == "degree30":
                google_benchmark(options.build, 30, 0.12)
            elif name == "degree100":
                google_benchmark(options.build, 100, 1.5)
            elif name == "small":
                small(program, folder, 21)
            elif name == "window":
                window(options.build, 5)
            elif name == "json100":
                json100(program, folder, 9)
            elif name == "json300":
                json300(program, folder, 9)
            elif name == "json999":
                json999(program, folder, 7)
            else:
                sys.exit(f"unknown benchmark {name}")
    print(f"{sum(met for _, _, met in results)} of {len(results)} targets met")


if __name__ == "__main__":
    main()

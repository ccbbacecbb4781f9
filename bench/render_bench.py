#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The renderer's speed and memory, as ratios side by side: a 3000-frame animated WebP on every
processor against one thread and against img2webp -lossless of the same frames (time and size),
with its peak resident set against the file's size, to a file and into a pipe, and that of a
100-frame one by the number of threads; a 1500-frame PNG sequence on every processor
against one thread (and against an earlier renderer given with --baseline); and the frames a
second of a PPM stream into ffmpeg. Each figure is the median of --runs runs."""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

WEBP_FRAMES = 3000
SEQUENCE_FRAMES = 1500
STREAM_FRAMES = 3000
SHORT_FRAMES = 100
BUSY_FIRST = "600"
SEED = "7"
QUIET = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def timed(command, **kwargs):
    """Runs command; returns its wall time in seconds and its peak resident set in MB."""
    start = time.monotonic()
    process = subprocess.Popen(command, **kwargs)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit("failed (%d): %s" % (process.returncode, " ".join(command)))
    return elapsed, usage.ru_maxrss / 1024


def median(values):
    return statistics.median(values)


def webp_figures(args, render, scratch, processors):
    """The animated WebP on every processor and on one, and the same frames by img2webp."""
    webp = os.path.join(scratch, "motion.webp")
    frames = os.path.join(scratch, "frames")
    os.mkdir(frames)
    subprocess.run(render + ["--count", str(WEBP_FRAMES), "-o",
                             os.path.join(frames, "f-%04d.png")], check=True)
    pictures = sorted(glob.glob(os.path.join(frames, "*.png")))
    reference = os.path.join(scratch, "img2webp.webp")
    every, one, peaks, img2webp = [], [], [], []
    for _ in range(args.runs):
        seconds, peak = timed(render + ["--count", str(WEBP_FRAMES), "-o", webp])
        every.append(seconds)
        peaks.append(peak)
        one.append(timed(render + ["--count", str(WEBP_FRAMES), "-j", "1", "-o", webp])[0])
        img2webp.append(timed(["img2webp", "-lossless", *pictures, "-o", reference], **QUIET)[0])
    size, reference_size = os.path.getsize(webp), os.path.getsize(reference)
    print("animated WebP, %d frames: every processor %.1f s, --jobs 1 %.1f s, "
          "img2webp -lossless %.1f s" % (WEBP_FRAMES, median(every), median(one),
                                         median(img2webp)))
    print("  speed-up on every processor: %.1f x (goal %.1f x = 0.6 x processors); run by run: "
          "%s" % (median(one) / median(every), 0.6 * processors,
                  ", ".join("%.1f x" % (o / e) for o, e in zip(one, every))))
    print("  against img2webp -lossless: %.1f x faster (goal 5 x); size %.1f MB against "
          "%.1f MB: %+.1f %% (goal at most +2 %%)"
          % (median(img2webp) / median(every), size / 1e6, reference_size / 1e6,
             100.0 * (size - reference_size) / reference_size))
    print("  peak resident set %.0f MB; the file plus 64 MB is %.0f MB (goal: at most that)"
          % (median(peaks), size / 2**20 + 64))
    shutil.rmtree(frames)


def memory_figures(args, render, scratch, processors):
    """Peak resident sets of the animated WebP: to a file and into a pipe (through its unnamed
    temporary file), and a short one by the number of encoding threads."""
    webp = os.path.join(scratch, "memory.webp")
    spool = os.path.join(scratch, "tmp")
    os.mkdir(spool)
    file_peaks, pipe_peaks = [], []
    for _ in range(args.runs):
        file_peaks.append(timed(render + ["--count", str(WEBP_FRAMES), "-o", webp])[1])
        with open(os.devnull, "wb") as sink:
            reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=sink)
            pipe_peaks.append(timed(render + ["--count", str(WEBP_FRAMES), "--format", "webp",
                                              "-o", "-"], stdout=reader.stdin,
                                    env=dict(os.environ, TMPDIR=spool))[1])
            reader.stdin.close()
            reader.wait()
    print("animated WebP, %d frames, %.0f MB: peak resident set to a file %.0f MB, into a pipe "
          "%.0f MB (goal: at most the file plus 64 MB, %.0f MB)"
          % (WEBP_FRAMES, os.path.getsize(webp) / 2**20, median(file_peaks), median(pipe_peaks),
             os.path.getsize(webp) / 2**20 + 64))
    for jobs in sorted({1, 4, 8, processors}):
        peaks = [timed(render + ["--count", str(SHORT_FRAMES), "-j", str(jobs), "-o", webp])[1]
                 for _ in range(args.runs)]
        print("  %d frames (%.1f MB), --jobs %d: peak resident set %.0f MB (goal %.0f MB)"
              % (SHORT_FRAMES, os.path.getsize(webp) / 2**20, jobs, median(peaks),
                 os.path.getsize(webp) / 2**20 + 64))
    # The same count from a later frame, whose pictures are busier: larger frames, and more of
    # libwebp's memory for each.
    later = render[:render.index("-n") + 1] + [BUSY_FIRST] + render[render.index("-n") + 2:]
    peaks = [timed(later + ["--count", str(SHORT_FRAMES), "-o", webp])[1] for _ in range(args.runs)]
    print("  %d frames from frame %s (%.1f MB), every processor: peak resident set %.0f MB "
          "(goal %.0f MB)" % (SHORT_FRAMES, BUSY_FIRST, os.path.getsize(webp) / 2**20,
                              median(peaks), os.path.getsize(webp) / 2**20 + 64))


def sequence_figures(args, scratch, processors):
    """The PNG sequence on every processor, on one, and by the baseline, run after run."""
    sequence = os.path.join(scratch, "sequence")
    os.mkdir(sequence)
    pattern = os.path.join(sequence, "f-%04d.png")
    programs = [("every processor", args.renderer, []), ("--jobs 1", args.renderer, ["-j", "1"])]
    if args.baseline:
        programs.append(("the baseline", args.baseline, []))
    figures = {}
    for _ in range(args.runs):
        for name, program, extra in programs:
            command = [program, "-q", "-n", "1", "-s", SEED, "--count", str(SEQUENCE_FRAMES),
                       *extra, "-o", pattern]
            figures.setdefault(name, []).append(timed(command)[0])
    print("PNG sequence, %d frames: %s" % (SEQUENCE_FRAMES, ", ".join(
        "%s %.1f s (%.1f ms a frame)" % (name, median(values),
                                         1000 * median(values) / SEQUENCE_FRAMES)
        for name, values in figures.items())))
    print("  speed-up on every processor: %.1f x (goal %.1f x); run by run: %s"
          % (median(figures["--jobs 1"]) / median(figures["every processor"]), 0.6 * processors,
             ", ".join("%.1f x" % (one / every) for one, every
                       in zip(figures["--jobs 1"], figures["every processor"]))))
    if args.baseline:
        print("  --jobs 1 against the baseline: %.2f x (goal 1.8 x)"
              % (median(figures["the baseline"]) / median(figures["--jobs 1"])))
    shutil.rmtree(sequence)


def stream_figures(args, render):
    """The PPM stream into ffmpeg, which decodes every frame and throws it away."""
    rates = []
    for _ in range(args.runs):
        ffmpeg = subprocess.Popen(["ffmpeg", "-nostdin", "-v", "error", "-f", "image2pipe",
                                   "-framerate", "50", "-i", "pipe:0", "-f", "null", "-"],
                                  stdin=subprocess.PIPE)
        seconds = timed(render + ["--count", str(STREAM_FRAMES), "--format", "ppm", "-o", "-"],
                        stdout=ffmpeg.stdin)[0]
        ffmpeg.stdin.close()
        if ffmpeg.wait() != 0:
            sys.exit("ffmpeg failed")
        rates.append(STREAM_FRAMES / seconds)
    print("PPM stream into ffmpeg, %d frames: %.0f frames a second written (goal 1000)"
          % (STREAM_FRAMES, median(rates)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("renderer")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--baseline", help="an earlier kelvarine-render, for the PNG sequence")
    parser.add_argument("--parts", default="webp,memory,sequence,stream",
                        help="which of webp, memory, sequence and stream to run (default: all)")
    args = parser.parse_args()
    parts = args.parts.split(",")
    processors = len(os.sched_getaffinity(0))
    render = [args.renderer, "-q", "-n", "1", "-s", SEED]
    scratch = tempfile.mkdtemp(prefix="kelvarine-render-bench-")
    try:
        print("processors: %d; medians of %d runs" % (processors, args.runs))
        for part, figures in (("webp", lambda: webp_figures(args, render, scratch, processors)),
                              ("memory", lambda: memory_figures(args, render, scratch, processors)),
                              ("sequence", lambda: sequence_figures(args, scratch, processors)),
                              ("stream", lambda: stream_figures(args, render))):
            if part in parts:
                # Others' work on the machine moves the figures: the load before and after.
                before = os.getloadavg()[0]
                start = time.strftime("%H:%M", time.gmtime())
                figures()
                print("  (%s to %s UTC, load average %.1f before, %.1f after)"
                      % (start, time.strftime("%H:%M", time.gmtime()), before,
                         os.getloadavg()[0]))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Plays the part of a sound card behind a sound server's pipe sink: takes the sink's frames at the
rate of a real device and appends them to a file. The sink renders only what is taken, so this
reader is its clock. A reader that was held up takes at most a few milliseconds at once and falls
behind instead of catching up in a burst: the streams behind the sink never have to run faster
than real time.

Usage: pipe_reader.py FIFO OUTPUT RATE FRAME_BYTES
"""
import os
import sys
import time

fifo, output, rate, frame_bytes = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
most = rate // 100  # frames taken at once at most: 10 ms

source = os.open(fifo, os.O_RDONLY)
with open(output, "wb", buffering=0) as out:
    start = time.monotonic()
    taken = 0
    while True:
        due = int((time.monotonic() - start) * rate)
        if due - taken > most:
            start += (due - taken - most) / rate
            due = taken + most
        want = (due - taken) * frame_bytes
        while want > 0:
            data = os.read(source, want)
            if not data:
                sys.exit(0)
            out.write(data)
            want -= len(data)
        taken = max(taken, due)
        time.sleep(0.002)

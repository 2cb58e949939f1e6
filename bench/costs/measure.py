#!/usr/bin/env python3
"""Measures what the helper itself costs on the machine it runs on.

Runs the helper on Qt's offscreen platform against the stand-in player on a private D-Bus session
bus, and reports:
  - the time from starting the process to the first complete answer to GET /health (several runs);
  - resident memory 30 s after the start, and what it is made of;
  - CPU used over the following 60 s with no requests (the one-second refresh only), per thread
    from schedstat (nanoseconds), with the kernel's 10 ms tick count of the process as a check;
  - with --part readings instead: how often the helper reads the player (counted by the stand-in)
    and how often its threads wake, with its window hidden and nothing asking, with the window
    hidden and one GET /playback a second, and with the window shown while the player changes
    track (the time from the change to the reading that follows it).

The helper listens on the fixed port 8375, so nothing else may hold that port while this runs.
"""

import argparse
import bisect
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from collections import defaultdict
from pathlib import Path

HELPER_PORT = 8375
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def health_answer(timeout=1.0):
    """One GET /health exchange; the full answer bytes, or None when nothing listens yet."""
    try:
        with socket.create_connection(("127.0.0.1", HELPER_PORT), timeout=timeout) as connection:
            connection.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            answer = b""
            while chunk := connection.recv(4096):
                answer += chunk
            return answer
    except (ConnectionRefusedError, ConnectionResetError):
        return None


def port_is_free():
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", HELPER_PORT)) != 0


class PrivateSession:
    """The stand-in player on a private D-Bus session bus of its own; stopped by PID on exit.

    The player starts that bus itself, prints its address as the first line and "ready" once it
    owns its name; stopping the player stops the bus."""

    def __init__(self, player_command, player_options=()):
        self.directory = tempfile.TemporaryDirectory(prefix="hummingtide-bench-")
        self.player = subprocess.Popen([*player_command, "--private-bus", *player_options],
                                       stdout=subprocess.PIPE, text=True)
        self.address = self.player.stdout.readline().strip()
        if not self.address.startswith("unix:") or self.player.stdout.readline().strip() != "ready":
            stop(self.player)
            sys.exit("the stand-in player did not start its bus and take its name")
        # With --report the player prints "read T" and "changed T" (CLOCK_MONOTONIC, ns).
        self.events = {"read": [], "changed": []}
        self.events_lock = threading.Lock()
        threading.Thread(target=self._collect, daemon=True).start()
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address,
                        QT_QPA_PLATFORM="offscreen",
                        XDG_CONFIG_HOME=f"{self.directory.name}/config",
                        XDG_RUNTIME_DIR=self.directory.name)

    def _collect(self):
        for line in self.player.stdout:
            event, _, stamp = line.strip().partition(" ")
            if event in self.events:
                with self.events_lock:
                    self.events[event].append(int(stamp))

    def times(self, event):
        with self.events_lock:
            return list(self.events[event])

    def close(self):
        stop(self.player)
        self.directory.cleanup()


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_helper(helper, session, controlled=False):
    started = time.monotonic()
    pipe = subprocess.PIPE if controlled else subprocess.DEVNULL
    process = subprocess.Popen([helper], env=session.env, stdin=pipe, stdout=pipe,
                               stderr=subprocess.DEVNULL, text=True)
    while True:
        if process.poll() is not None:
            sys.exit(f"the helper exited with {process.returncode} before answering")
        answer = health_answer()
        if answer is not None:
            if not answer.startswith(b"HTTP/1.1 200 "):
                sys.exit(f"unexpected first answer: {answer!r}")
            return process, (time.monotonic() - started) * 1000, started
        time.sleep(0.001)


def cpu_ticks(stat_path):
    # Fields after the command name, which is in parentheses and may hold spaces.
    fields = Path(stat_path).read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime


def thread_cpu_ns(pid):
    """CPU time per thread name in nanoseconds (schedstat), far finer than the 10 ms ticks."""
    used = defaultdict(int)
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            used[name] += int((task / "schedstat").read_text().split()[0])
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return used


def memory_status(pid):
    status = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        key, _, value = line.partition(":")
        if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile", "RssShmem"):
            status[key] = int(value.split()[0])
    return status


def resident_by_mapping(pid, top=10):
    """Resident kB per mapped file (anonymous and heap grouped), largest first."""
    resident = defaultdict(int)
    current = None
    for line in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        parts = line.split()
        if not parts[0].endswith(":"):
            current = parts[5] if len(parts) > 5 else "[anonymous]"
            current = os.path.basename(current) if current.startswith("/") else current
        elif parts[0] == "Rss:":
            resident[current] += int(parts[1])
    return sorted(resident.items(), key=lambda item: item[1], reverse=True)[:top]


def wakeups(pid):
    """Voluntary context switches per thread name: each is one sleep of that thread, so one wake."""
    woken = defaultdict(int)
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            for line in (task / "status").read_text().splitlines():
                if line.startswith("voluntary_ctxt_switches:"):
                    woken[name] += int(line.split()[1])
        except FileNotFoundError:
            pass
    return woken


def playback_answer():
    with socket.create_connection(("127.0.0.1", HELPER_PORT), timeout=5) as connection:
        connection.sendall(b"GET /playback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        answer = b""
        while chunk := connection.recv(4096):
            answer += chunk
    if not answer.startswith(b"HTTP/1.1 200 "):
        sys.exit(f"unexpected /playback answer: {answer!r}")


class ControlledHelper:
    """hummingtide-costs-helper with the stand-in player (--report) on a private bus."""

    def __init__(self, options, player_options=(), window="hide"):
        self.session = PrivateSession([str(options.player)], ["--report", *player_options])
        self.process = None
        self.window_state = "shown"
        try:
            self.process, _, _ = start_helper(str(options.costs_helper), self.session,
                                              controlled=True)
            if window != "show":
                self.process.stdin.write(window + "\n")
                self.process.stdin.flush()
                answer = self.process.stdout.readline().split()
                if not answer or answer[0] != "ok":
                    sys.exit(f"the helper did not take the command {window!r}")
                self.window_state = answer[1] if len(answer) > 1 else "unknown"
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.process is not None:
            stop(self.process)
        self.session.close()


def count_between(times, start_ns, end_ns):
    return bisect.bisect_left(times, end_ns) - bisect.bisect_left(times, start_ns)


def measure_readings(options):
    figures = {}
    settle, span = options.settle, options.readings_for

    # Hidden, nothing asking: whatever the helper does by itself.
    helper = ControlledHelper(options, window=options.hidden_by)
    try:
        time.sleep(settle)
        start_ns, woken_before = time.monotonic_ns(), wakeups(helper.process.pid)
        time.sleep(span)
        end_ns, woken_after = time.monotonic_ns(), wakeups(helper.process.pid)
        reads = count_between(helper.session.times("read"), start_ns, end_ns)
    finally:
        helper.close()
    by_thread = {name: woken_after[name] - woken_before.get(name, 0) for name in woken_after}
    figures["hidden_idle"] = {"seconds": span, "window": helper.window_state, "readings": reads,
                              "wakeups": sum(by_thread.values()),
                              "wakeups_by_thread": dict(sorted(by_thread.items()))}

    # Hidden, one GET /playback a second.
    helper = ControlledHelper(options, window=options.hidden_by)
    try:
        time.sleep(settle)
        polls = int(span)
        start_ns = time.monotonic_ns()
        next_poll = time.monotonic()
        for _ in range(polls):
            playback_answer()
            next_poll += 1.0
            time.sleep(max(0.0, next_poll - time.monotonic()))
        end_ns = time.monotonic_ns()
        reads = count_between(helper.session.times("read"), start_ns, end_ns)
    finally:
        helper.close()
    figures["hidden_polled"] = {"polls": polls, "readings": reads,
                                "readings_per_poll": round(reads / polls, 2)}

    # Shown, the player playing one track and announcing nothing new: the readings a minute the
    # window costs while it sits on screen.
    helper = ControlledHelper(options, window="show")
    try:
        time.sleep(settle)
        start_ns = time.monotonic_ns()
        time.sleep(60.0)
        end_ns = time.monotonic_ns()
        reads = count_between(helper.session.times("read"), start_ns, end_ns)
    finally:
        helper.close()
    figures["shown_idle"] = {"seconds": 60.0, "readings": reads}

    # Shown, the player changing track: the time from each change to the first reading after it.
    helper = ControlledHelper(options, ["--cycle", str(options.change_every)], window="show")
    try:
        time.sleep(settle)
        start_ns = time.monotonic_ns()
        while True:
            changes = [t for t in helper.session.times("changed") if t > start_ns]
            if len(changes) > options.changes:
                break
            time.sleep(0.2)
        reads = helper.session.times("read")
    finally:
        helper.close()
    delays = []
    for change in changes[:options.changes]:
        after = bisect.bisect_left(reads, change)
        if after < len(reads):
            delays.append((reads[after] - change) / 1e6)
    figures["shown_change_to_reading_ms"] = {"runs": [round(d, 1) for d in delays],
                                             "median": round(statistics.median(delays), 1)}
    return figures


def main():
    root = Path(__file__).resolve().parents[2]
    build = Path(os.environ.get("HUMMINGTIDE_BUILD_DIR", root / "build"))
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--helper", default=build / "src/app/hummingtide-helper")
    parser.add_argument("--player", default=build / "tests/support/hummingtide-fake-spotify")
    parser.add_argument("--start-runs", type=int, default=7)
    parser.add_argument("--memory-at", type=float, default=30.0, help="seconds after start")
    parser.add_argument("--idle-for", type=float, default=60.0, help="seconds of idle CPU")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--part", choices=["footprint", "readings"], default="footprint",
                        help="start-up, memory and idle CPU (default), or readings and wake-ups")
    parser.add_argument("--costs-helper", default=build / "bench/costs/hummingtide-costs-helper")
    parser.add_argument("--readings-for", type=float, default=30.0, help="seconds per phase")
    parser.add_argument("--settle", type=float, default=3.0,
                        help="seconds between putting the window in place and counting")
    parser.add_argument("--hidden-by", choices=["hide", "minimize"], default="hide")
    parser.add_argument("--changes", type=int, default=5, help="track changes timed when shown")
    parser.add_argument("--change-every", type=float, default=1.7, help="seconds between changes")
    options = parser.parse_args()

    if not port_is_free():
        sys.exit(f"port {HELPER_PORT} is taken: stop whatever holds it first")

    if options.part == "readings":
        readings(options)
        return

    session = PrivateSession([str(options.player)])
    helper = None
    try:
        first_answers = []
        for _ in range(options.start_runs):
            helper, first_answer_ms, started = start_helper(str(options.helper), session)
            first_answers.append(first_answer_ms)
            stop(helper)
            while not port_is_free():
                time.sleep(0.01)

        # The long run: memory once the helper has settled, then CPU with no requests at all.
        helper, first_answer_ms, started = start_helper(str(options.helper), session)
        time.sleep(max(0.0, started + options.memory_at - time.monotonic()))
        memory = memory_status(helper.pid)
        mappings = resident_by_mapping(helper.pid)
        ticks_before, threads_before = cpu_ticks(f"/proc/{helper.pid}/stat"), thread_cpu_ns(helper.pid)
        idle_started = time.monotonic()
        time.sleep(options.idle_for)
        ticks_after, threads_after = cpu_ticks(f"/proc/{helper.pid}/stat"), thread_cpu_ns(helper.pid)
        idle_seconds = time.monotonic() - idle_started
    finally:
        if helper is not None:
            stop(helper)
        session.close()

    per_thread = {name: 100.0 * (threads_after[name] - threads_before.get(name, 0)) / 1e9
                  / idle_seconds for name in threads_after}
    cpu_percent = sum(per_thread.values())
    tick_percent = 100.0 * (ticks_after - ticks_before) / CLOCK_TICKS / idle_seconds
    figures = {
        "first_health_answer_ms": {"runs": [round(v, 1) for v in first_answers],
                                   "median": round(statistics.median(first_answers), 1),
                                   "max": round(max(first_answers), 1)},
        "memory_kB_at_%gs" % options.memory_at: memory,
        "largest_resident_mappings_kB": dict(mappings),
        "idle_cpu_percent_of_one_core": round(cpu_percent, 3),
        "idle_cpu_percent_by_thread": {k: round(v, 3) for k, v in sorted(per_thread.items())},
        # The kernel's own user + system ticks for the whole process, as a cross-check.
        "idle_cpu_percent_in_ticks": round(tick_percent, 3),
        "idle_seconds": round(idle_seconds, 1),
    }
    print(json.dumps(figures, indent=2))
    if options.json:
        Path(options.json).write_text(json.dumps(figures, indent=2) + "\n")

    goals = [("first /health answer (median)", statistics.median(first_answers), 200, "ms"),
             ("resident memory", memory["VmRSS"] * 1024 / 1e6, 40, "MB"),
             ("idle CPU", cpu_percent, 0.5, "% of one core")]
    for name, value, goal, unit in goals:
        verdict = "met" if value <= goal else "NOT met"
        print(f"{name}: {value:.2f} {unit} (goal <= {goal} {unit}: {verdict})")


def readings(options):
    figures = measure_readings(options)
    print(json.dumps(figures, indent=2))
    if options.json:
        Path(options.json).write_text(json.dumps(figures, indent=2) + "\n")
    hidden, polled = figures["hidden_idle"], figures["hidden_polled"]
    shown = figures["shown_idle"]
    delay = figures["shown_change_to_reading_ms"]["median"]
    goals = [("readings in %gs hidden" % hidden["seconds"], hidden["readings"], 0, ""),
             ("wake-ups in %gs hidden" % hidden["seconds"], hidden["wakeups"], 6, ""),
             ("readings per poll, hidden", polled["readings_per_poll"], 1, ""),
             ("readings a minute shown, nothing changing", shown["readings"], 13, ""),
             ("change to reading, shown (median)", delay, 100, " ms")]
    for name, value, goal, unit in goals:
        verdict = "met" if value <= goal else "NOT met"
        print(f"{name}: {value}{unit} (goal <= {goal}{unit}: {verdict})")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Measures what the helper itself costs on the machine it runs on.

Runs the helper on Qt's offscreen platform against the stand-in player on a private D-Bus session
bus, and reports:
  - the time from starting the process to the first complete answer to GET /health (several runs);
  - resident memory 30 s after the start, and what it is made of;
  - CPU used over the following 60 s with no requests (the one-second refresh only), per thread
    from schedstat (nanoseconds), with the kernel's 10 ms tick count of the process as a check.

The helper listens on the fixed port 8375, so nothing else may hold that port while this runs.
"""

import argparse
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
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

    def __init__(self, player_command):
        self.directory = tempfile.TemporaryDirectory(prefix="hummingtide-bench-")
        self.player = subprocess.Popen([*player_command, "--private-bus"], stdout=subprocess.PIPE,
                                       text=True)
        self.address = self.player.stdout.readline().strip()
        if not self.address.startswith("unix:") or self.player.stdout.readline().strip() != "ready":
            stop(self.player)
            sys.exit("the stand-in player did not start its bus and take its name")
        self.env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.address,
                        QT_QPA_PLATFORM="offscreen",
                        XDG_CONFIG_HOME=f"{self.directory.name}/config",
                        XDG_RUNTIME_DIR=self.directory.name)

    def close(self):
        stop(self.player)
        self.player.stdout.close()
        self.directory.cleanup()


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_helper(helper, session):
    started = time.monotonic()
    process = subprocess.Popen([helper], env=session.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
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
    options = parser.parse_args()

    if not port_is_free():
        sys.exit(f"port {HELPER_PORT} is taken: stop whatever holds it first")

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


if __name__ == "__main__":
    main()

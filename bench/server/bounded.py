#!/usr/bin/env python3
"""Checks that the helper's server stays bounded when the player freezes and when idle
connections pile up.

Starts the stand-in player (hummingtide-fake-spotify) on a private D-Bus session bus of its own and
the helper's server alone (hummingtide-bench-server, the helper's core with the platform's MPRIS
player access), then:

  freeze  a page-like client sends GET /playback once a second (each with a 4 s timeout, not
          waiting for the previous one); after a warm-up the player is frozen (SIGUSR1: it answers
          nothing, as if stopped) for --freeze-seconds, then thawed (SIGUSR2). Reports how many
          polls were answered, the slowest answer, and the server's open descriptors and resident
          memory sampled every second.
  idle    opens --idle connections that send nothing, then times GET /health exchanges while they
          are held, and counts how many of the idle connections the server has closed 11 s later.
  flood   at a descriptor limit of --flood-limit for the server (8192), opens --flood-idle
          connections that send nothing, then --flood-unfinished that each send 16,383 bytes of a
          head without its end, holds them 2 s and closes them; a GET /health every 50 ms all
          along. Reports the slowest /health (goal: 100 ms) and the server's resident memory at
          the start, at the peak and 2 s after the flood.

With --streams N, N event streams are held open (and read) through each part, as listening pages
would, and the part reports how many are still open at its end.

Usage: bench/server/bounded.py [--build-dir build] [--port 18375] [--freeze-seconds 60]
                               [--idle 1500] [--server PATH] [--parts freeze,idle,flood]
                               [--streams 16] [--flood-idle 9000] [--flood-unfinished 8150]
                               [--flood-limit 8192]
"""

import argparse
import os
import resource
import signal
import socket
import statistics
import subprocess
import tempfile
import threading
import time
from pathlib import Path

from hold_streams import HeldStreams

PLAYBACK_REQUEST = b"GET /playback HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"
HEALTH_REQUEST = b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def exchange(port, request, timeout):
    """One request over a fresh connection: (seconds, answer bytes), or (seconds, None) when the
    answer did not come within `timeout`."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as connection:
            connection.sendall(request)
            answer = b""
            while chunk := connection.recv(4096):
                answer += chunk
            return time.monotonic() - start, answer
    except OSError:
        return time.monotonic() - start, None


def open_descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def resident_kib(pid):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


class Session:
    """The stand-in player on its private bus, and the server; stopped by PID, last started first.

    The player starts that bus itself and prints its address as the first line; stopping the
    player stops the bus."""

    def __init__(self, build_dir, server_path, port):
        self.directory = tempfile.TemporaryDirectory(prefix="hummingtide-bounded-")
        self.processes = []
        self.player = self._start(
            [str(build_dir / "tests/support/hummingtide-fake-spotify"), "--private-bus"],
            stdout=subprocess.PIPE, text=True)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.player.stdout.readline().strip())
        if self.player.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in player did not start its bus and take its name")
        self.server = self._start([str(server_path), str(port)], env=env,
                                  stdout=subprocess.PIPE, text=True)
        if not self.server.stdout.readline().startswith("ready"):
            raise RuntimeError("the benchmark server did not start")
        self.port = port

    def _start(self, command, **options):
        process = subprocess.Popen(command, **options)
        self.processes.append(process)
        return process

    def close(self):
        self.player.send_signal(signal.SIGUSR2)  # a frozen player would not hear SIGTERM at once
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.directory.cleanup()


def freeze(session, freeze_seconds, warm_seconds=5):
    polls = []  # (phase, seconds, answer)
    lock = threading.Lock()
    samples = []  # (phase, descriptors, resident KiB)
    phase = "before"

    def poll(phase_at_start):
        seconds, answer = exchange(session.port, PLAYBACK_REQUEST, timeout=4.0)
        with lock:
            polls.append((phase_at_start, seconds, answer))

    workers = []
    end = warm_seconds + freeze_seconds + warm_seconds
    start = time.monotonic()
    for second in range(end):
        if second == warm_seconds:
            session.player.send_signal(signal.SIGUSR1)
            phase = "frozen"
        elif second == warm_seconds + freeze_seconds:
            session.player.send_signal(signal.SIGUSR2)
            phase = "after"
        worker = threading.Thread(target=poll, args=(phase,))
        worker.start()
        workers.append(worker)
        samples.append((phase, open_descriptors(session.server.pid),
                        resident_kib(session.server.pid)))
        time.sleep(max(0.0, start + second + 1 - time.monotonic()))
    for worker in workers:
        worker.join()

    print(f"== player frozen for {freeze_seconds} s, one GET /playback a second (4 s timeout)")
    for name in ("before", "frozen", "after"):
        mine = [p for p in polls if p[0] == name]
        answered = [p for p in mine if p[2] is not None and p[2].startswith(b"HTTP/1.1 200")]
        null = [p for p in answered if b'"playback":null' in p[2]]
        slowest = max((p[1] for p in answered), default=0.0)
        median = statistics.median(p[1] for p in answered) if answered else 0.0
        print(f"{name:7} polls {len(mine):3}  answered {len(answered):3}  "
              f"(null {len(null):3})  median {median * 1000:7.1f} ms  "
              f"slowest {slowest * 1000:7.1f} ms")
    for name in ("before", "frozen", "after"):
        descriptors = [s[1] for s in samples if s[0] == name]
        memory = [s[2] for s in samples if s[0] == name]
        print(f"{name:7} open descriptors {min(descriptors)}-{max(descriptors)}  "
              f"resident {min(memory)}-{max(memory)} KiB")


def idle(session, count, health_requests=200):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 256)), hard))
    held = []
    refused = 0
    for _ in range(count):
        try:
            held.append(socket.create_connection(("127.0.0.1", session.port), timeout=2.0))
        except OSError:
            refused += 1
    opened_at = time.monotonic()
    time.sleep(0.5)  # let the server accept what it can
    descriptors_held = open_descriptors(session.server.pid)

    latencies = []
    failed = 0
    for _ in range(health_requests):
        seconds, answer = exchange(session.port, HEALTH_REQUEST, timeout=2.0)
        if answer is not None and answer.startswith(b"HTTP/1.1 200"):
            latencies.append(seconds)
        else:
            failed += 1
    latencies.sort()

    time.sleep(max(0.0, opened_at + 11.0 - time.monotonic()))
    closed = 0
    for connection in held:
        connection.setblocking(False)
        try:
            if connection.recv(1) == b"":
                closed += 1
        except BlockingIOError:
            pass
        except OSError:
            closed += 1
        connection.close()

    print(f"== {count} idle connections held ({refused} could not connect)")
    print(f"server descriptors while held: {descriptors_held}")
    if latencies:
        p99 = latencies[min(len(latencies) - 1, int(0.99 * len(latencies)))]
        print(f"GET /health while held: {len(latencies)}/{health_requests} answered, "
              f"median {statistics.median(latencies) * 1000:.2f} ms, p99 {p99 * 1000:.2f} ms")
    else:
        print(f"GET /health while held: 0/{health_requests} answered")
    print(f"idle connections closed by the server 11 s after they were opened: {closed}/{len(held)}")
    print(f"server descriptors afterwards: {open_descriptors(session.server.pid)}")


# A head that never ends, one byte short of the size at which the server gives up on it at once.
UNFINISHED_HEAD = b"GET /health HTTP/1.1\r\nX-Padding: " + b"a" * (16383 - 33)
FLOOD_HEALTH_GOAL_MS = 100.0


def flood(session, idle_count, unfinished_count, limit):
    pid = session.server.pid
    resource.prlimit(pid, resource.RLIMIT_NOFILE, (limit, limit))
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = idle_count + unfinished_count + 512
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, wanted)), hard))

    health = []  # (phase, seconds or None)
    peak = {"rss": resident_kib(pid), "descriptors": open_descriptors(pid)}
    rss_start = peak["rss"]
    phase = ["idle"]
    running = threading.Event()
    running.set()

    def sample():
        while running.is_set():
            seconds, answer = exchange(session.port, HEALTH_REQUEST, timeout=5.0)
            ok = answer is not None and answer.startswith(b"HTTP/1.1 200")
            health.append((phase[0], seconds if ok else None))
            peak["rss"] = max(peak["rss"], resident_kib(pid))
            peak["descriptors"] = max(peak["descriptors"], open_descriptors(pid))
            time.sleep(0.05)

    sampler = threading.Thread(target=sample)
    sampler.start()
    held = []
    refused = 0
    try:
        for count, payload, name in ((idle_count, b"", "idle"),
                                     (unfinished_count, UNFINISHED_HEAD, "unfinished")):
            phase[0] = name
            for _ in range(count):
                try:
                    connection = socket.create_connection(("127.0.0.1", session.port),
                                                          timeout=2.0)
                    if payload:
                        connection.sendall(payload)
                    held.append(connection)
                except OSError:
                    refused += 1
        phase[0] = "held"
        time.sleep(2.0)
    finally:
        for connection in held:
            connection.close()
    phase[0] = "after"
    time.sleep(2.0)
    running.clear()
    sampler.join()
    rss_after = resident_kib(pid)

    print(f"== flood at a server descriptor limit of {limit}: {idle_count} idle connections, "
          f"then {unfinished_count} unfinished 16 KiB heads ({refused} could not connect)")
    for name in ("idle", "unfinished", "held", "after"):
        mine = [seconds for p, seconds in health if p == name]
        answered = sorted(seconds for seconds in mine if seconds is not None)
        slowest = answered[-1] * 1000 if answered else float("nan")
        median = statistics.median(answered) * 1000 if answered else float("nan")
        print(f"GET /health during {name:10} {len(answered):4}/{len(mine):<4} answered  "
              f"median {median:7.2f} ms  slowest {slowest:8.2f} ms")
    answered = [seconds for _, seconds in health if seconds is not None]
    slowest = max(answered, default=float("inf")) * 1000
    met = len(answered) == len(health) and slowest <= FLOOD_HEALTH_GOAL_MS
    print(f"slowest GET /health throughout {slowest:.2f} ms "
          f"(goal: every one answered within {FLOOD_HEALTH_GOAL_MS:.0f} ms: "
          f"{'met' if met else 'missed'})")
    print(f"server resident memory: start {rss_start} KiB, peak {peak['rss']} KiB, "
          f"2 s after {rss_after} KiB; descriptors at the peak {peak['descriptors']}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build-dir", type=Path, default=Path("build"))
    parser.add_argument("--server", type=Path,
                        help="the server program (default: BUILD/bench/server/"
                             "hummingtide-bench-server)")
    parser.add_argument("--port", type=int, default=18375)
    parser.add_argument("--freeze-seconds", type=int, default=60)
    parser.add_argument("--idle", type=int, default=1500)
    parser.add_argument("--parts", default="freeze,idle,flood", help="which checks to run")
    parser.add_argument("--flood-idle", type=int, default=9000)
    parser.add_argument("--flood-unfinished", type=int, default=8150)
    parser.add_argument("--flood-limit", type=int, default=8192,
                        help="the server's descriptor limit during the flood")
    parser.add_argument("--streams", type=int, default=0,
                        help="event streams held open through each part")
    arguments = parser.parse_args()
    server = arguments.server or arguments.build_dir / "bench/server/hummingtide-bench-server"

    print(f"load average at start: {os.getloadavg()[0]:.1f}")
    parts = {"freeze": lambda s: freeze(s, arguments.freeze_seconds),
             "idle": lambda s: idle(s, arguments.idle),
             "flood": lambda s: flood(s, arguments.flood_idle, arguments.flood_unfinished,
                                      arguments.flood_limit)}
    for name in arguments.parts.split(","):
        part = parts[name]
        session = Session(arguments.build_dir, server, arguments.port)
        streams = HeldStreams(arguments.port, arguments.streams) if arguments.streams else None
        try:
            part(session)
            if streams:
                print(f"event streams still open at the end: {streams.still_open()}/"
                      f"{arguments.streams} ({streams.received} events read)")
        finally:
            if streams:
                streams.close()
            session.close()


if __name__ == "__main__":
    main()

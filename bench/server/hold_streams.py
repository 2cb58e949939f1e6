#!/usr/bin/env python3
"""Holds event streams of the helper's server open, as pages that listen would, reading every event.

Usage: bench/server/hold_streams.py PORT COUNT
Prints "holding COUNT" once every stream has sent its opening, then reads until stopped (SIGTERM);
bench/server/run.sh runs it beside its measurements (BENCH_STREAMS). bounded.py imports it.
"""

import selectors
import socket
import sys
import threading

STREAM_REQUEST = b"GET /playback/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


class HeldStreams:
    """COUNT open streams on PORT, drained by a thread of their own."""

    def __init__(self, port, count):
        self.sockets = []
        self.received = 0
        self.ended = 0
        for _ in range(count):
            connection = socket.create_connection(("127.0.0.1", port), timeout=5.0)
            connection.sendall(STREAM_REQUEST)
            opening = b""
            while b"retry: 2000\n\n" not in opening:
                chunk = connection.recv(4096)
                if not chunk:
                    raise RuntimeError("a stream was refused: " + opening.decode(errors="replace"))
                opening += chunk
            connection.setblocking(False)
            self.sockets.append(connection)
        self._selector = selectors.DefaultSelector()
        for connection in self.sockets:
            self._selector.register(connection, selectors.EVENT_READ)
        self._stopped = threading.Event()
        self._thread = threading.Thread(target=self._drain, daemon=True)
        self._thread.start()

    def _drain(self):
        while not self._stopped.is_set():
            for key, _ in self._selector.select(timeout=0.2):
                try:
                    chunk = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                except OSError:
                    chunk = b""
                if chunk:
                    self.received += chunk.count(b"\n\n")
                else:
                    self.ended += 1
                    self._selector.unregister(key.fileobj)

    def still_open(self):
        return len(self.sockets) - self.ended

    def close(self):
        self._stopped.set()
        self._thread.join()
        for connection in self.sockets:
            connection.close()


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    held = HeldStreams(port, count)
    print(f"holding {count}", flush=True)
    try:
        threading.Event().wait()
    finally:
        held.close()


if __name__ == "__main__":
    main()

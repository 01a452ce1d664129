"""A stand-in for the server side of the sender's protocol, written only on
Python's own socket and json modules so that the product is never tested
against its own framing or JSON code.

It accepts connections on a loopback port, reads one framed request per
connection ("ORVD", version byte 1, body length as 8 bytes little-endian,
body), records it, answers as told and closes the connection.
"""

import json
import socket
import threading
import time

from framing import frame, recv_frame
from ports import accept, listener

# Every blocking step of the server ends after this many seconds.
DEADLINE = 60


def success_answer(values):
    return json.dumps({"response": "success",
                       "info": "processed: %d; failed: 0; total: %d; seconds spent: 0.000042" % (values, values)},
                      separators=(",", ":"))


def partial_answer(values):
    return json.dumps({"response": "success",
                       "info": "processed: %d; failed: 1; total: %d; seconds spent: 0.000042" % (values - 1, values)},
                      separators=(",", ":"))


# What the server does with a request: a function of the number of values in
# it giving the framed answer body, or one of these words.
CLOSE = "close"          # close the connection without answering
GARBAGE = "garbage"      # answer a framed text that is not JSON


class Request:
    """One connection: the raw header and body, the body as JSON."""

    def __init__(self, header, body):
        self.header = header
        self.body = body
        self.text = body.decode("utf-8", "surrogateescape")
        self.json = json.loads(self.text)

    @property
    def values(self):
        return [item["value"] for item in self.json["data"]]


class FakeServer:
    """answers: list of what to do, one per request in order; the last one is
    repeated for all further requests."""

    def __init__(self, answers=(success_answer,), family=socket.AF_INET, host="127.0.0.1"):
        self.answers = list(answers)
        self.requests = []
        self.errors = []
        self.silent_connections = 0  # connections that closed without a request
        self.lock = threading.Condition()
        self.listener = listener(host=host, family=family)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        self.stopping = True
        self.thread.join(DEADLINE)
        self.listener.close()
        if self.errors:
            raise AssertionError("fake server: " + "; ".join(self.errors))

    def wait_requests(self, count, deadline=DEADLINE):
        """Waits until count requests have arrived; False when the deadline
        passed first."""
        end = time.monotonic() + deadline
        with self.lock:
            while len(self.requests) < count:
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.lock.wait(left)
        return True

    def _serve(self):
        while True:
            conn = accept(self.listener, lambda: self.stopping)
            if conn is None:
                return
            with conn:
                conn.settimeout(DEADLINE)
                try:
                    self._exchange(conn)
                except Exception as e:  # recorded, reported by stop()
                    self.errors.append("%s: %s" % (type(e).__name__, e))

    def _exchange(self, conn):
        header, body = recv_frame(conn)
        if not header:
            with self.lock:
                self.silent_connections += 1
                self.lock.notify_all()
            return
        request = Request(header, body)
        with self.lock:
            index = len(self.requests)
        answer = self.answers[min(index, len(self.answers) - 1)]
        if answer == GARBAGE:
            conn.sendall(frame("this is no JSON"))
        elif answer != CLOSE:
            conn.sendall(frame(answer(len(request.json["data"])) if callable(answer) else answer))
        conn.shutdown(socket.SHUT_WR)
        with self.lock:
            self.requests.append(request)
            self.lock.notify_all()

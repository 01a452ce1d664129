"""A stand-in for an active server, written only on Python's own socket,
struct and json modules so that the agent is never tested against its own
framing or JSON code.

Each connection carries one framed request ("ORVD", version byte 1, body
length as 8 bytes little-endian, body). An "active checks" request gets the
list the test set; an "agent data" request is recorded and answered, or left
without an answer while the test says so. Every connection is served in a
thread of its own, so one that is never answered holds up nothing else.
"""

import json
import socket
import threading
import time

from framing import frame, recv_frame
from ports import accept, listener

# Every blocking step of the server ends after this many seconds.
DEADLINE = 60

# What the server does with a request.
ANSWER = "answer"    # answer it and close the connection
SILENT = "silent"    # never answer; keep the connection until the peer closes it
HANG_UP = "hang_up"  # read the request and close the connection without a word


def compact(obj):
    return json.dumps(obj, separators=(",", ":"), ensure_ascii=False)


def item(key, delay=1, lastlogsize=0, mtime=0):
    return {"key": key, "delay": delay, "lastlogsize": lastlogsize, "mtime": mtime}


def list_answer(items, regexps=None):
    answer = {"response": "success", "data": items}
    if regexps is not None:
        answer["regexp"] = regexps
    return compact(answer)


class Request:
    """One request: its raw body, the body as a list of JSON pairs (order and
    repetitions kept) and as a dictionary."""

    def __init__(self, body, answered):
        self.body = body
        self.text = body.decode("utf-8")
        self.pairs = json.loads(self.text, object_pairs_hook=lambda pairs: pairs)
        self.json = json.loads(self.text)
        self.answered = answered
        self.peer_closed = False

    @property
    def kind(self):
        return self.json.get("request")


class ActiveServer:
    """list_answer: body (text) of the answer to every "active checks"
    request. data_mode: ANSWER or SILENT for "agent data" requests; it may be
    changed while the server runs."""

    def __init__(self, list_body, port=0, data_mode=ANSWER, list_mode=ANSWER):
        self.list_body = list_body
        self.data_mode = data_mode
        self.list_mode = list_mode
        self.requests = []
        self.errors = []
        self.cond = threading.Condition()
        self.connections = set()
        self.listener = listener(port)
        self.port = self.listener.getsockname()[1]
        self.stopping = False
        self.handlers = []
        self.thread = threading.Thread(target=self._accept_loop, daemon=True)
        self.thread.start()

    # -------------------------------------------------------------- queries

    def uploads(self, answered_only=True):
        with self.cond:
            return [r for r in self.requests if r.kind == "agent data" and (r.answered or not answered_only)]

    def list_requests(self):
        with self.cond:
            return [r for r in self.requests if r.kind == "active checks"]

    def wait_for(self, predicate, seconds):
        """Waits until predicate(self) holds; False when the time ran out."""
        end = time.monotonic() + seconds
        with self.cond:
            while not predicate(self):
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(min(left, 0.5))
        return True

    # -------------------------------------------------------------- life

    def stop(self):
        """Stops accepting and waits for the exchanges in progress; connections
        that are never answered are closed. Stopping twice does nothing."""
        if self.stopping:
            return
        self.stopping = True
        self.thread.join(DEADLINE)
        self.listener.close()
        with self.cond:
            self.cond.notify_all()
        for handler in list(self.handlers):
            handler.join(DEADLINE)
        if self.errors:
            raise AssertionError("fake server: " + "; ".join(self.errors))

    def _accept_loop(self):
        while True:
            conn = accept(self.listener, lambda: self.stopping)
            if conn is None:
                return
            handler = threading.Thread(target=self._serve, args=(conn,), daemon=True)
            self.handlers.append(handler)
            handler.start()

    def _serve(self, conn):
        with conn:
            conn.settimeout(DEADLINE)
            try:
                self._exchange(conn)
            except Exception as e:  # reported by stop()
                with self.cond:
                    self.errors.append("%s: %s" % (type(e).__name__, e))
                    self.cond.notify_all()

    def _exchange(self, conn):
        header, body = recv_frame(conn)
        if not header:
            raise AssertionError("bad header %r" % header)

        kind = json.loads(body.decode("utf-8")).get("request")
        with self.cond:
            mode = self.data_mode if kind == "agent data" else self.list_mode
        request = Request(body, mode == ANSWER)

        if mode == ANSWER:
            if kind == "agent data":
                count = len(request.json["data"])
                answer = compact({"response": "success", "info": "processed: %d; failed: 0; total: %d;"
                                  " seconds spent: 0.000100" % (count, count)})
            elif kind == "active checks":
                answer = self.list_body
            else:
                raise AssertionError("unknown request %r" % request.text)
            conn.sendall(frame(answer))
            conn.shutdown(socket.SHUT_WR)
            with self.cond:
                self.requests.append(request)
                self.cond.notify_all()
            return

        if mode == HANG_UP:
            with self.cond:
                self.requests.append(request)
                self.cond.notify_all()
            return

        # Never answered: wait for the agent to give up and close.
        with self.cond:
            self.requests.append(request)
            self.cond.notify_all()
        conn.settimeout(0.2)
        while not self.stopping:
            try:
                if not conn.recv(1):
                    with self.cond:
                        request.peer_closed = True
                        self.cond.notify_all()
                    return
            except socket.timeout:
                continue

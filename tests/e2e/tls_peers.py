"""Peers and credentials for the TLS end-to-end tests.

Everything here is built on tools independent of the product: certificates,
keys and revocation lists are made with the openssl command-line tool into the
test's own folder (nothing secret is kept in the source tree); the TLS fake
servers are `openssl s_server` (PSK and certificates) and Python's ssl module
(certificates); framing and JSON are Python's own.
"""

import json
import os
import ssl
import subprocess
import threading

from expect import Failure, wait_until
from framing import HEADER, HEADER_SIZE, body_length, frame
from ports import accept, listener, listening, port_taken, start_on_free_port
from programs import read_text, stop, write_file

DEADLINE = 60


def frame_complete(data):
    """The body of a complete framed message at the start of data, or None."""
    if len(data) < HEADER_SIZE or not data.startswith(HEADER):
        return None
    size = body_length(data)
    return data[HEADER_SIZE:HEADER_SIZE + size] if len(data) >= HEADER_SIZE + size else None


# ---------------------------------------------------------------- credentials

CA_SUBJECT = "/C=LV/O=Example, Inc./CN=Orvane Test CA"
CA_NAME = "CN=Orvane Test CA,O=Example\\, Inc.,C=LV"


class Pki:
    """A CA with certificates for the agent and its clients, a revoked
    certificate and its revocation list, and a second CA that the first does
    not vouch for."""

    def __init__(self, folder):
        self.dir = os.path.join(folder, "pki")
        os.makedirs(self.dir, exist_ok=True)
        self._ca("ca", CA_SUBJECT)
        self._ca("other_ca", "/C=LV/O=Elsewhere/CN=Other CA")
        self.serial = 100
        self.agent = self.leaf("agent", "/O=Example, Inc./OU=Monitoring/CN=agent.example")
        self.client = self.leaf("client", "/O=Example, Inc./CN=client.example")
        self.intruder = self.leaf("intruder", "/O=Example, Inc./CN=intruder.example")
        self.revoked = self.leaf("revoked", "/O=Example, Inc./CN=client.example")
        self.stranger = self.leaf("stranger", "/O=Example, Inc./CN=client.example", ca="other_ca")
        self.ca_cert = self.path("ca.crt")
        self.crl = self._crl("revoked")

    def path(self, name):
        return os.path.join(self.dir, name)

    def _openssl(self, *args):
        subprocess.run(["openssl"] + list(args), cwd=self.dir, check=True, capture_output=True, timeout=DEADLINE)

    def _ca(self, name, subject):
        self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out",
                      name + ".crt", "-days", "3650", "-subj", subject,
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def leaf(self, name, subject, ca="ca"):
        """(certificate path, key path) of a new certificate signed by ca."""
        self.serial += 1
        with open(self.path("leaf.ext"), "w") as f:
            f.write("basicConstraints=CA:FALSE\n")
        self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key", "-out", name + ".csr",
                      "-subj", subject)
        self._openssl("x509", "-req", "-in", name + ".csr", "-CA", ca + ".crt", "-CAkey", ca + ".key",
                      "-set_serial", str(self.serial), "-days", "3650", "-extfile", "leaf.ext", "-out",
                      name + ".crt")
        return self.path(name + ".crt"), self.path(name + ".key")

    def _crl(self, revoked):
        with open(self.path("ca.cnf"), "w") as f:
            f.write("[ca]\ndefault_ca=ca_default\n[ca_default]\ndatabase=index.txt\ncrlnumber=crlnumber\n"
                    "default_md=sha256\ndefault_crl_days=3650\n")
        open(self.path("index.txt"), "w").close()
        with open(self.path("crlnumber"), "w") as f:
            f.write("01\n")
        self._openssl("ca", "-config", "ca.cnf", "-keyfile", "ca.key", "-cert", "ca.crt", "-revoke",
                      revoked + ".crt")
        self._openssl("ca", "-config", "ca.cnf", "-keyfile", "ca.key", "-cert", "ca.crt", "-gencrl", "-out",
                      "ca.crl")
        return self.path("ca.crl")


# ---------------------------------------------------------------- fake servers

class OpenSslServer:
    """A TLS server made of `openssl s_server`, one run per connection, in a
    thread. handler(read) gets a function that returns the bytes received so
    far (waiting for more when called with more=True) and returns the bytes to
    answer; the connection is closed after the answer. Every request body is
    kept in requests."""

    def __init__(self, tls_args, handler, connections=1):
        self.port = None
        self.first = None
        self.tls_args = tls_args
        self.handler = handler
        self.connections = connections
        self.requests = []
        self.errors = []
        self.stopping = False
        self.current = None
        self.thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        # s_server takes the port it is told and cannot report one the
        # system gave: should that port be taken before it binds it, it says
        # so and ends, and another is tried.
        self.port, self.first = start_on_free_port(self._listen)
        self.thread.start()
        return self

    def _listen(self, port):
        """The first s_server, listening on port; None when it could not bind
        the port."""
        proc = self._spawn(port)
        try:
            wait_until(lambda: listening(port, proc.pid) or proc.poll() is not None, DEADLINE,
                       "openssl s_server to listen")
        except Failure:
            proc.kill()
            proc.wait()
            raise
        if proc.poll() is None:
            return proc
        error = proc.stderr.read().decode("utf-8", "replace")
        if "unable to bind socket" in error:
            return None
        raise Failure("openssl s_server ended: " + error)

    def _spawn(self, port):
        return subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-naccept", "1",
                                 "-quiet", "-no_ign_eof", "-tls1_2"] + self.tls_args,
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def __exit__(self, *exc):
        self.stopping = True
        for proc in (self.first, self.current):
            if proc is not None and proc.poll() is None:
                proc.kill()
        self.thread.join(timeout=DEADLINE)

    def _run(self):
        for n in range(self.connections):
            if self.stopping:
                return
            try:
                self._serve_one(self.first if n == 0 else self._spawn(self.port))
            except Exception as e:  # reported by the test
                self.errors.append(repr(e))
                return

    def _serve_one(self, proc):
        self.current = proc
        received = bytearray()

        def read(more=True):
            if more:
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    raise EOFError("the peer closed")
                received.extend(chunk)
            return bytes(received)

        try:
            answer = self.handler(read)
            self.requests.append(bytes(received))
            if answer is not None:
                proc.stdin.write(answer)
            proc.stdin.close()
            proc.wait(timeout=DEADLINE)
        except EOFError:
            self.requests.append(bytes(received))
            proc.kill()
            proc.wait()


def read_frame(read):
    """Waits for one complete framed message; its body."""
    data = read(False)
    while frame_complete(data) is None:
        data = read()
    return frame_complete(data)


def read_line(read):
    data = read(False)
    while b"\n" not in data:
        data = read()
    return data[:data.index(b"\n")]


class PythonCertServer:
    """A TLS server with certificates on Python's ssl module: it requires a
    client certificate from the CA, reads one framed request per connection
    and answers with what handler(body) returns."""

    def __init__(self, pki, handler, connections=1):
        self.handler = handler
        self.connections = connections
        self.requests = []
        self.errors = []
        self.ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.ctx.minimum_version = ssl.TLSVersion.TLSv1_2
        self.ctx.load_cert_chain(pki.agent[0], pki.agent[1])
        self.ctx.load_verify_locations(pki.ca_cert)
        self.ctx.verify_mode = ssl.CERT_REQUIRED
        self.sock = listener(backlog=8, timeout=0.1)
        self.port = self.sock.getsockname()[1]
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping = True
        self.thread.join(timeout=DEADLINE)
        self.sock.close()

    def _run(self):
        for _ in range(self.connections):
            conn = accept(self.sock, lambda: self.stopping)
            if conn is None:
                return
            conn.settimeout(None)
            try:
                with self.ctx.wrap_socket(conn, server_side=True) as tls:
                    tls.settimeout(DEADLINE)
                    data = b""
                    while frame_complete(data) is None:
                        chunk = tls.recv(65536)
                        if not chunk:
                            break
                        data += chunk
                    body = frame_complete(data)
                    self.requests.append(body)
                    if body is not None:
                        tls.sendall(self.handler(body))
                    tls.unwrap()
            except (ssl.SSLError, OSError) as e:
                self.errors.append(repr(e))


def sender_answer(body):
    values = len(json.loads(body)["data"])
    return frame(json.dumps({"response": "success",
                             "info": "processed: %d; failed: 0; total: %d; seconds spent: 0.000042" % (values,
                                                                                                      values)}))


# ---------------------------------------------------------------- the agent

class Agent:
    """The agent in the foreground with a file log, in its own folder."""

    def __init__(self, program, emulator, folder, config):
        self.folder = folder
        self.log = os.path.join(folder, "agent.log")
        os.makedirs(folder, exist_ok=True)
        if os.path.exists(self.log):
            os.remove(self.log)
        self.conf = os.path.join(folder, "agent.conf")
        self.port = None
        write_file(self.conf, config + "LogType=file\nLogFile=%s\n" % self.log)
        self.cmd = emulator + [program, "-c", "agent.conf", "-f"]
        self.proc = None

    def log_text(self):
        return read_text(self.log)

    def start(self, port=None, started="started [main process]"):
        """Starts the agent; with port (its ListenPort), waits for it to
        listen there. Should that port be taken by the time the agent binds
        it, the agent is started again on another free port: self.port is
        where it listens."""
        if port is None:
            self._start(started)
            return self
        self.port = port
        if self._start(started) is None:
            self.port, _ = start_on_free_port(lambda new: self._start(started, new))
        return self

    def _start(self, started, new_port=None):
        if new_port is not None:
            write_file(self.conf, read_text(self.conf).replace("ListenPort=%d\n" % self.port,
                                                               "ListenPort=%d\n" % new_port))
            self.port = new_port
            os.remove(self.log)
        self.proc = subprocess.Popen(self.cmd, cwd=self.folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT)
        wait_until(lambda: started in self.log_text() or self.proc.poll() is not None, 120, "the agent to start")
        if self.port is not None:
            wait_until(lambda: listening(self.port) or self.proc.poll() is not None, 120, "the agent to listen")
        if self.proc.poll() is not None:
            output = self.proc.stdout.read().decode("utf-8", "replace")
            if self.port is not None and port_taken(self.log_text()):
                return None
            raise Failure("the agent ended:\n" + output + self.log_text())
        return self

    def stop(self):
        if self.proc is not None:
            stop(self.proc, 60)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

#!/usr/bin/env python3
"""TLS end to end: the three programs with PSK and certificates, against each
other and against peers that are not the product (openssl s_server and
s_client, Python's ssl module).

    tls_e2e.py --case <name> --work-dir <dir> [--agent <path>] [--agent-emulator <cmd|arg|...>]
               [--get <path>] [--get-emulator ...] [--sender <path>] [--sender-emulator ...]

Credentials are made by the test in its work folder with the openssl tool.
Output is compared without carriage returns; the "<program> [<thread>]: "
prefix of standard error lines is not compared. Exit status 77 means the
case cannot run here (a program it needs is missing).
"""

import argparse
import json
import os
import subprocess
import sys

from expect import check, wait_until
from framing import frame
from ports import free_port
from programs import Program, emulator_for, fresh_dir
from tls_peers import CA_NAME, Agent, OpenSslServer, PythonCertServer, Pki, read_frame, read_line, sender_answer

RUN_TIMEOUT = 120
PSK = "6d9f2c4b8a1e3f5d7c9b0a2e4f6d8c1b3a5f7e9d0c2b4a6f8e1d3c5b7a9f0e2d"
WRONG_PSK = "0d9f2c4b8a1e3f5d7c9b0a2e4f6d8c1b3a5f7e9d0c2b4a6f8e1d3c5b7a9f0e2d"
IDENTITY = "orvane agent 1"
HINT = "Check access restrictions in Orvane agent configuration"
AGENT_NAME = "CN=agent.example,OU=Monitoring,O=Example\\, Inc."
CLIENT_NAME = "CN=client.example,O=Example\\, Inc."


class Skip(Exception):
    pass


class Context:
    def __init__(self, a):
        self.a = a
        self.work_dir = a.work_dir
        self._pki = None

    def program(self, name):
        path = getattr(self.a, name)
        if not path or not os.path.exists(path):
            raise Skip("program not built: %s" % path)
        path = os.path.abspath(path)
        return Program(path, emulator_for(path, getattr(self.a, name + "_emulator")), self.work_dir, RUN_TIMEOUT)

    def write(self, name, text):
        path = os.path.join(self.work_dir, name)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        return path

    @property
    def pki(self):
        if self._pki is None:
            self._pki = Pki(self.work_dir)
        return self._pki

    def agent(self, config, name="agent"):
        return Agent(self.a.agent, emulator_for(self.a.agent, self.a.agent_emulator),
                     os.path.join(self.work_dir, name), config)


def psk_options(identity=IDENTITY, psk_file="agent.psk"):
    return ["--tls-connect", "psk", "--tls-psk-identity", identity, "--tls-psk-file", psk_file]


def cert_options(pki, cert, issuer=None, subject=None):
    options = ["--tls-connect", "cert", "--tls-ca-file", pki.ca_cert, "--tls-cert-file", cert[0],
               "--tls-key-file", cert[1]]
    if issuer is not None:
        options += ["--tls-agent-cert-issuer", issuer]
    if subject is not None:
        options += ["--tls-agent-cert-subject", subject]
    return options


def passive_config(port, tls):
    return "Hostname=test\nServer=127.0.0.1\nListenIP=127.0.0.1\nListenPort=%d\nStartAgents=2\n%s" % (port, tls)


def query(get, port, options):
    return get.run(["-s", "127.0.0.1", "-p", port, "-k", "agent.ping"] + options)


def expect_value(result, value="1"):
    check(result.code == 0 and result.stdout == value + "\n" and result.stderr == [], "value %r expected" % value,
          result)


def expect_refused(result, *texts):
    check(result.code == 1 and result.stdout == "", "a refusal expected", result)
    joined = "\n".join(result.stderr)
    for text in texts:
        check(text in joined, "%r expected on standard error" % text, result)


def tls_failure(port, reason=""):
    return "Get value error: TCP successful, cannot establish TLS to [[127.0.0.1]:%d]: %s" % (port, reason)


# ---------------------------------------------------------------- get and the agent

def case_get_agent_psk(ctx):
    get = ctx.program("get")
    ctx.write("agent.psk", PSK + "\n")
    ctx.write("wrong.psk", WRONG_PSK + "\n")
    port = free_port()
    conf = passive_config(port, "TLSAccept=psk\nTLSPSKIdentity=%s\nTLSPSKFile=%s\n"
                          % (IDENTITY, os.path.join(ctx.work_dir, "agent.psk")))

    with ctx.agent(conf).start(port) as agent:
        port = agent.port
        expect_value(query(get, port, psk_options()))
        # An unencrypted peer: the agent closes without a word.
        expect_refused(query(get, port, []), HINT)
        expect_refused(query(get, port, psk_options(psk_file="wrong.psk")), tls_failure(port, "mbedtls_ssl_handshake(): "))
        expect_refused(query(get, port, psk_options(identity="someone else")),
                       tls_failure(port, "mbedtls_ssl_handshake(): "))
        # The agent keeps serving.
        expect_value(query(get, port, psk_options()))
        agent.stop()
        log = agent.log_text()

    for reason in ("from 127.0.0.1: unencrypted connections are not allowed",
                   "from 127.0.0.1: mbedtls_ssl_handshake(): SSL - Unknown identity received"):
        check("failed to accept an incoming connection: " + reason in log, "agent log: " + reason, log)


def case_get_agent_cert(ctx):
    get = ctx.program("get")
    pki = ctx.pki
    port = free_port()
    conf = passive_config(port, "TLSAccept=cert\nTLSCAFile=%s\nTLSCRLFile=%s\nTLSCertFile=%s\nTLSKeyFile=%s\n"
                          "TLSServerCertIssuer=%s\nTLSServerCertSubject=%s\n"
                          % (pki.ca_cert, pki.crl, pki.agent[0], pki.agent[1], CA_NAME, CLIENT_NAME))

    with ctx.agent(conf).start(port) as agent:
        port = agent.port
        expect_value(query(get, port, cert_options(pki, pki.client, CA_NAME, AGENT_NAME)))
        expect_refused(query(get, port, []), HINT)
        # Another subject from the trusted CA: the handshake succeeds, the
        # agent then refuses the peer.
        expect_refused(query(get, port, cert_options(pki, pki.intruder)), HINT)
        # Revoked, and from a CA the agent does not trust: the agent ends
        # the handshake.
        expect_refused(query(get, port, cert_options(pki, pki.revoked)), tls_failure(port))
        expect_refused(query(get, port, cert_options(pki, pki.stranger)), tls_failure(port))
        # The get program checks the agent's names too.
        expect_refused(query(get, port, cert_options(pki, pki.client, issuer="CN=Other CA")),
                       tls_failure(port, 'issuer: peer: "%s", required: "CN=Other CA"' % CA_NAME))
        expect_refused(query(get, port, cert_options(pki, pki.client, subject=CLIENT_NAME)),
                       tls_failure(port, 'subject: peer: "%s", required: "%s"' % (AGENT_NAME, CLIENT_NAME)))
        expect_value(query(get, port, cert_options(pki, pki.client)))
        agent.stop()
        log = agent.log_text()

    for reason in ("certificate subject does not match for 127.0.0.1",
                   "from 127.0.0.1: invalid peer certificate: revoked",
                   "from 127.0.0.1: invalid peer certificate: self-signed or not signed by trusted CA"):
        check("failed to accept an incoming connection: " + reason in log, "agent log: " + reason, log)


def case_agent_trace_log(ctx):
    """A trace-level log of PSK handshakes holds library lines, never the key."""
    get = ctx.program("get")
    ctx.write("agent.psk", PSK + "\n")
    port = free_port()
    conf = passive_config(port, "DebugLevel=5\nTLSAccept=psk\nTLSPSKIdentity=%s\nTLSPSKFile=%s\n"
                          % (IDENTITY, os.path.join(ctx.work_dir, "agent.psk")))

    with ctx.agent(conf).start(port) as agent:
        port = agent.port
        expect_value(query(get, port, psk_options()))
        agent.stop()
        log = agent.log_text()

    check("PolarSSL debug: level=" in log, "library debug lines in the trace log", log[-2000:])
    # Between two ends of this product the key exchange takes the fast curve.
    check('ECDHE curve: x25519"' in log, "x25519 negotiated", log[-4000:])
    spaced = " ".join(PSK[i:i + 2] for i in range(0, len(PSK), 2))
    for i in range(0, len(PSK), 16):
        check(PSK[i:i + 16].lower() not in log.lower(), "key bytes in the log")
        check(spaced[i // 2 * 3:i // 2 * 3 + 23].lower() not in log.lower(), "key bytes in the log")


def case_agent_bad_key(ctx):
    """A key file that cannot be used ends the agent at start, once, before any
    listener runs."""
    pki = ctx.pki
    bad_key = ctx.write("bad.key", "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n")
    port = free_port()
    agent = ctx.agent(passive_config(port, "TLSAccept=cert\nTLSCAFile=%s\nTLSCertFile=%s\n"
                                     "TLSKeyFile=%s\n" % (pki.ca_cert, pki.agent[0], bad_key)))
    p = subprocess.run(agent.cmd, cwd=agent.folder, stdin=subprocess.DEVNULL, capture_output=True,
                       timeout=RUN_TIMEOUT)
    log = agent.log_text()
    message = 'cannot parse the private key in file "%s": ' % bad_key
    check(p.returncode == 1, "exit status 1", "exit %s\n%s" % (p.returncode, log))
    check(log.count(message) == 1, "the message once", log)
    check("started [listener" not in log, "no listener started", log)


# ---------------------------------------------------------------- openssl as the peer

def case_interop_openssl(ctx):
    get = ctx.program("get")
    pki = ctx.pki
    ctx.write("agent.psk", PSK + "\n")

    # The get program against openssl s_server.
    def answer(read):
        check(read_line(read) == b"agent.ping", "the key on one line")
        return b"42\n"

    with OpenSslServer(["-nocert", "-psk", PSK, "-psk_identity", IDENTITY], answer) as server:
        expect_value(query(get, server.port, psk_options()), "42")
    with OpenSslServer(["-cert", pki.agent[0], "-key", pki.agent[1], "-CAfile", pki.ca_cert, "-Verify", "1",
                        "-verify_return_error"], answer) as server:
        expect_value(query(get, server.port, cert_options(pki, pki.client, CA_NAME, AGENT_NAME)), "42")

    # The agent against openssl s_client.
    port = free_port()
    conf = passive_config(port, "TLSAccept=psk,cert\nTLSCAFile=%s\nTLSCertFile=%s\nTLSKeyFile=%s\n"
                          "TLSPSKIdentity=%s\nTLSPSKFile=%s\n"
                          % (pki.ca_cert, pki.agent[0], pki.agent[1], IDENTITY,
                             os.path.join(ctx.work_dir, "agent.psk")))

    def s_client(options):
        p = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % port, "-tls1_2", "-quiet"] +
                           options, input=b"agent.ping\n", capture_output=True, timeout=RUN_TIMEOUT)
        return p.stdout

    with ctx.agent(conf).start(port) as agent:
        port = agent.port
        # With both kinds accepted the agent prefers certificate suites: a
        # PSK client offers PSK suites only, as the product's own do.
        for options in (["-psk", PSK, "-psk_identity", IDENTITY, "-cipher", "PSK"],
                        ["-cert", pki.client[0], "-key", pki.client[1], "-CAfile", pki.ca_cert,
                         "-verify_return_error"]):
            out = s_client(options)
            check(out == frame("1"), "a framed answer to s_client %s" % options[0], out)
        # A key the agent does not know gets no answer.
        check(s_client(["-psk", WRONG_PSK, "-psk_identity", IDENTITY, "-cipher", "PSK"]) == b"",
              "no answer to a wrong key")


# ---------------------------------------------------------------- the sender

def sender_args(port):
    return ["-z", "127.0.0.1", "-p", port, "-s", "host", "-k", "key", "-o", "value"]


SENT = 'info from server: "processed: 1; failed: 0; total: 1; seconds spent: 0.000042"\nsent: 1; skipped: 0; total: 1\n'
FAILED = "Sending failed. Use option -vv for more detailed output.\n"


def sent_values(server):
    return [json.loads(body[13:])["data"] for body in server.requests if body]


def case_sender_psk(ctx):
    sender = ctx.program("sender")
    ctx.write("agent.psk", PSK + "\n")
    ctx.write("wrong.psk", WRONG_PSK + "\n")

    def answer(read):
        return sender_answer(read_frame(read))

    with OpenSslServer(["-nocert", "-psk", PSK, "-psk_identity", IDENTITY], answer) as server:
        r = sender.run(sender_args(server.port) + psk_options())
        check(r.code == 0 and r.stdout == SENT, "sent over PSK", r)
    check(sent_values(server) == [[{"host": "host", "key": "key", "value": "value"}]], "the value arrived",
          server.requests)

    with OpenSslServer(["-nocert", "-psk", PSK, "-psk_identity", IDENTITY], answer) as server:
        r = sender.run(sender_args(server.port) + psk_options(psk_file="wrong.psk"))
        check(r.code == 1 and r.stdout == FAILED, "a wrong key fails", r)
    check(all(b"value" not in body for body in server.requests), "nothing readable reached the server")

    # The same settings from the configuration file.
    conf = ctx.write("sender.conf", "TLSConnect=psk\nTLSPSKIdentity=%s\nTLSPSKFile=%s\n"
                     % (IDENTITY, os.path.join(ctx.work_dir, "agent.psk")))
    with OpenSslServer(["-nocert", "-psk", PSK, "-psk_identity", IDENTITY], answer) as server:
        r = sender.run(["-c", conf] + sender_args(server.port))
        check(r.code == 0 and r.stdout == SENT, "sent with settings from the file", r)


def case_sender_cert(ctx):
    sender = ctx.program("sender")
    pki = ctx.pki

    def options(cert, issuer=None, subject=None):
        o = ["--tls-connect", "cert", "--tls-ca-file", pki.ca_cert, "--tls-cert-file", cert[0], "--tls-key-file",
             cert[1]]
        if issuer:
            o += ["--tls-server-cert-issuer", issuer]
        if subject:
            o += ["--tls-server-cert-subject", subject]
        return o

    with PythonCertServer(pki, sender_answer) as server:
        r = sender.run(sender_args(server.port) + options(pki.client, CA_NAME, AGENT_NAME))
        check(r.code == 0 and r.stdout == SENT, "sent with certificates", r)
    check(len(server.requests) == 1, "one request", server.requests)

    with PythonCertServer(pki, sender_answer) as server:
        r = sender.run(sender_args(server.port) + options(pki.client, subject="CN=elsewhere") + ["-vv"])
        check(r.code == 1 and r.stdout == "Sending failed.\n", "the server's subject is checked", r)
        check(any('subject: peer: "%s", required: "CN=elsewhere"' % AGENT_NAME in line for line in r.stderr),
              "the subject mismatch is reported", r)
    check(server.requests in ([], [None]), "no request after a mismatch", server.requests)

    with PythonCertServer(pki, sender_answer) as server:
        r = sender.run(sender_args(server.port) + options(pki.stranger))
        check(r.code == 1 and r.stdout == FAILED, "a certificate of another CA is refused by the server", r)
    check(server.requests == [] and server.errors, "the server refused the handshake", server.errors)


def case_sender_settings(ctx):
    sender = ctx.program("sender")
    ctx.write("long.psk", PSK + "ab\n")
    cases = [
        (["--tls-connect", "cert"], 'parameter "TLSConnect" or "--tls-connect" value requires "TLSCertFile" or'
                                    ' "--tls-cert-file", but neither of them is defined'),
        (["--tls-connect", ""], 'configuration parameter "TLSConnect" or "--tls-connect" is defined but empty'),
        (["--tls-connect", "PSK"], 'invalid value of "TLSConnect" or "--tls-connect" parameter'),
        (psk_options(psk_file="missing.psk"), 'cannot open file "missing.psk": '),
        (psk_options(psk_file="long.psk"), 'PSK in file "long.psk" is too long for the TLS library. Maximum is 64'
                                           ' hex-digits'),
    ]
    for options, message in cases:
        r = sender.run(sender_args(10051) + options)
        check(r.code == 1 and len(r.stderr) == 1 and r.stderr[0].startswith("ERROR: " + message),
              "message %r" % message, r)


# ---------------------------------------------------------------- active checks

def case_active_checks(ctx):
    """The agent's active checks over PSK, then over certificates, to fakes
    that answer the list request and take the data."""
    pki = ctx.pki
    ctx.write("agent.psk", PSK + "\n")
    checks = json.dumps({"response": "success", "data": [
        {"key": "agent.ping", "delay": 1, "lastlogsize": 0, "mtime": 0}]})
    data_answer = json.dumps({"response": "success", "info": "processed: 1; failed: 0; total: 1;"
                                                             " seconds spent: 0.000042"})

    def answer_body(body):
        request = json.loads(body)
        return frame(checks if request["request"] == "active checks" else data_answer)

    def data_arrived(requests):
        for body in requests:
            if body and b'"agent data"' in body:
                return True
        return False

    settings = {
        "psk": "TLSConnect=psk\nTLSPSKIdentity=%s\nTLSPSKFile=%s\n" % (IDENTITY,
                                                                      os.path.join(ctx.work_dir, "agent.psk")),
        "cert": "TLSConnect=cert\nTLSCAFile=%s\nTLSCertFile=%s\nTLSKeyFile=%s\nTLSServerCertIssuer=%s\n"
                "TLSServerCertSubject=%s\n" % (pki.ca_cert, pki.client[0], pki.client[1], CA_NAME, AGENT_NAME),
    }
    for kind, tls in settings.items():
        if kind == "psk":
            server = OpenSslServer(["-nocert", "-psk", PSK, "-psk_identity", IDENTITY],
                                   lambda read: answer_body(read_frame(read)), connections=3)
        else:
            server = PythonCertServer(pki, answer_body, connections=3)
        with server:
            conf = "Hostname=test\nStartAgents=0\nServerActive=127.0.0.1:%d\nBufferSend=1\n%s" % (server.port, tls)
            with ctx.agent(conf, "agent_" + kind).start():
                bodies = lambda: [b[13:] if b and b.startswith(b"ORVD") else b for b in server.requests]
                wait_until(lambda: data_arrived(bodies()), 120, "agent data over %s" % kind)
        request = next(json.loads(b) for b in bodies() if b and b'"agent data"' in b)
        check(request["data"][0]["key"] == "agent.ping" and request["data"][0]["value"] == "1",
              "the value of agent.ping arrived over " + kind, request)


CASES = {name[len("case_"):]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--work-dir", required=True)
    for name in ("agent", "get", "sender"):
        parser.add_argument("--" + name, default="")
        parser.add_argument("--%s-emulator" % name, default="")
    a = parser.parse_args()
    fresh_dir(a.work_dir)
    a.work_dir = os.path.abspath(a.work_dir)
    try:
        CASES[a.case](Context(a))
    except Skip as e:
        print("skipped: " + str(e))
        sys.exit(77)
    print("ok: " + a.case)


if __name__ == "__main__":
    main()

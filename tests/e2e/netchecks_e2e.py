#!/usr/bin/env python3
"""Network and service checks end to end: the real agent on a loopback port
asked for net.tcp.port, net.tcp.service, net.udp.service, net.dns and
web.page items (framed requests built byte by byte, as in passive_e2e.py),
each check pointed at a fake service that the test runs on loopback
(netcheck_peers.py, on Python's own sockets).

    netchecks_e2e.py --agent <path> [--agent-emulator <cmd|arg|...>]
                     --work-dir <dir> --case <name>

The DNS case runs the agent in a mount namespace of its own where
/etc/resolv.conf names a fake DNS server on a loopback address; where that
cannot be set up (no unshare, no right to mount or to bind port 53) the case
says why and exits with 77 ("skipped")."""

import argparse
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time

from expect import Failure, check, wait_until
from framing import HEADER, HEADER_SIZE, body_length, frame
from netcheck_peers import (TcpPeer, NtpPeer, DnsPeer, greeting, silent, trickle, ntp_packet,
                            dns_name, dns_rr, dns_reply, parse_question, QUESTION_NAME)
from passive_e2e import Agent, ask
from ports import closed_port
from programs import emulator_for, fresh_dir

SKIPPED = 77
NOT_SUPPORTED = "ORV_NOTSUPPORTED\0"
IN_NAMESPACE = "ORV_NETCHECKS_NAMESPACE"


def query(agent, key):
    answer = ask(agent.port, frame(key))
    check(answer[:5] == HEADER, "%s: not a framed answer: %r" % (key, answer))
    length = body_length(answer)
    check(len(answer) == HEADER_SIZE + length, "%s: answer length %d does not match %r" % (key, length, answer))
    return answer[HEADER_SIZE:].decode("utf-8", "replace")


def expect(agent, key, value):
    actual = query(agent, key)
    check(actual == value, "%s: expected %r, got %r" % (key, value, actual))
    return actual


def unsupported(agent, key, message):
    expect(agent, key, NOT_SUPPORTED + message)


def timed(agent, key):
    start = time.monotonic()
    answer = query(agent, key)
    return answer, time.monotonic() - start


# How long a fake service may take to see what the agent sent it.
PEER_DEADLINE = 10


# ---------------------------------------------------------------- TCP services

def case_services(args):
    """Every service of the table against good and bad greeting servers: the
    value, and what the agent said to the server before closing."""
    q = lambda s, p: "net.tcp.service[%s,127.0.0.1,%d]" % (s, p)  # noqa: E731
    cases = [
        # service, what the server sends, value, what the agent must send back
        ("smtp", [b"220-first\r\n", b"220 second\r\n"], "1", b"QUIT\r\n"),
        ("smtp", [b"220\r\n"], "1", b"QUIT\r\n"),
        ("smtp", [b"554 no\r\n"], "0", b""),
        ("smtp", [b"220x\r\n"], "0", b""),
        ("smtp", [b"220-only a first line\r\n"], "0", b""),
        ("ftp", [b"220-Welcome\r\n", b"hello\r\n", b"220 Ready\r\n"], "1", b"QUIT\r\n"),
        ("ftp", [b"421 busy\r\n"], "0", b""),
        ("pop", [b"+OK ready\r\n"], "1", b"QUIT\r\n"),
        ("pop", [b"-ERR go away\r\n", b"+OK\r\n"], "0", b""),
        ("nntp", [b"200 news\r\n"], "1", b"QUIT\r\n"),
        ("nntp", [b"201 read only\r\n"], "1", b"QUIT\r\n"),
        ("nntp", [b"502 no\r\n"], "0", b""),
        ("imap", [b"* OK IMAP ready\r\n"], "1", b"a1 LOGOUT\r\n"),
        ("imap", [b"* BYE\r\n"], "0", b""),
        ("http", [], "1", b""),
        ("ssh", [b"SSH-2.0-Server_9.2\r\n"], "1", b"SSH-2.0-orvane_agent\r\n"),
        ("ssh", [b"banner first\r\nSSH-1.99-old\n"], "1", b"SSH-1.99-orvane_agent\r\n"),
        ("ssh", [b"HTTP/1.0 400 Bad\r\n"], "0", b"0\n"),
        ("ssh", [b"SSH-2.0-no line end"], "0", b"0\n"),
        # a version number past int's range is none; nothing after the minor
        # number is needed
        ("ssh", [b"SSH-99999999999999999999.0-x\r\n"], "0", b"0\n"),
        ("ssh", [b"SSH-2.4294967296-x\r\n"], "0", b"0\n"),
        ("ssh", [b"SSH-2.0\r\n"], "1", b"SSH-2.0-orvane_agent\r\n"),
    ]
    with Agent(args, timeout=2) as agent:
        for service, lines, value, reply in cases:
            with TcpPeer(greeting(*lines)) as peer:
                expect(agent, q(service, peer.port), value)
                wait_until(lambda: peer.received and peer.received[0] == reply, PEER_DEADLINE,
                           "%s %r: the agent to send %r (got %r)" % (service, lines, reply, peer.received))

        # A slow greeting within Timeout still counts; silence does not.
        with TcpPeer(greeting(b"+OK late\r\n", delay=0.5)) as peer:
            expect(agent, q("pop", peer.port), "1")
        with TcpPeer(silent) as peer:
            expect(agent, q("smtp", peer.port), "0")
            expect(agent, q("ssh", peer.port), "0")

        telnet(agent)

        with TcpPeer(silent) as peer:
            expect(agent, "net.tcp.service[tcp,,%d]" % peer.port, "1")
            expect(agent, "net.tcp.port[,%d]" % peer.port, "1")
            expect(agent, "net.tcp.port[127.0.0.1,%d]" % peer.port, "1")
            perf = float(query(agent, "net.tcp.service.perf[tcp,,%d]" % peer.port))
            check(0.0001 <= perf < 2, "perf of a good check: %r" % perf)
        port = closed_port()
        expect(agent, "net.tcp.port[,%d]" % port, "0")
        expect(agent, "net.tcp.service[ssh,,%d]" % port, "0")
        expect(agent, "net.tcp.service.perf[tcp,,%d]" % port, "0.000000")
        expect(agent, "net.tcp.service.perf[telnet,127.0.0.1,%d]" % port, "0.000000")

        for key, message in [
            ("net.tcp.service[tcp]", "Invalid third parameter."),
            ("net.tcp.service[]", "Invalid first parameter."),
            ("net.tcp.service[gopher]", "Invalid first parameter."),
            ("net.tcp.service[ntp]", "Invalid first parameter."),
            ("net.tcp.service[ssh,,65536]", "Invalid third parameter."),
            ("net.tcp.service[ssh,,-1]", "Invalid third parameter."),
            ("net.tcp.service[ssh,,22,x]", "Too many parameters."),
            ("net.tcp.service.perf[ssh,,x]", "Invalid third parameter."),
            ("net.tcp.service[ldap]", "Support for LDAP check was not compiled in."),
            ("net.tcp.service[https,,443]", "Support for HTTPS check was not compiled in."),
            ("net.udp.service[ssh]", "Invalid first parameter."),
            ("net.udp.service.perf[]", "Invalid first parameter."),
            ("net.tcp.port", "Invalid second parameter."),
            ("net.tcp.port[127.0.0.1]", "Invalid second parameter."),
            ("net.tcp.port[,http]", "Invalid second parameter."),
            ("net.tcp.port[,70000]", "Invalid second parameter."),
            ("net.tcp.port[a,1,2]", "Too many parameters."),
        ]:
            unsupported(agent, key, message)


IAC, DONT, DO, WONT, WILL, SB, SE, NOP = 255, 254, 253, 252, 251, 250, 240, 241


def telnet(agent):
    """Options asked by the server are answered; the prompt ends the wait."""
    offer = bytes([IAC, DO, 31, IAC, DO, 3, IAC, WILL, 1, IAC, DO, 24, IAC, WILL, 3, IAC, WONT, 5, IAC, DONT, 6,
                   IAC, NOP])
    answers = bytes([IAC, WILL, 31, IAC, SB, 31, 0x05, 0x00, 0x00, 0x78, IAC, SE, IAC, WILL, 3, IAC, DONT, 1,
                     IAC, WONT, 24, IAC, DO, 3, IAC, DONT, 5, IAC, WONT, 6])
    with TcpPeer(greeting(offer, b"Debian 12\r\nhost ", bytes([IAC, IAC]), b" login: \t ")) as peer:
        expect(agent, "net.tcp.service[telnet,,%d]" % peer.port, "1")
        wait_until(lambda: peer.received and peer.received[0] == answers, PEER_DEADLINE,
                   "the telnet answers (got %r)" % peer.received)
    # Text without a ':' at its end before the server closes is no prompt.
    with TcpPeer(greeting(b"Welcome\r\nlogin\r\n", then_read=False)) as peer:
        expect(agent, "net.tcp.service[telnet,127.0.0.1,%d]" % peer.port, "0")


# ---------------------------------------------------------------- NTP

def ntp_answer(**fields):
    def answer(request):
        return ntp_packet(originate=request[40:48], **fields)
    return answer


def case_ntp(args):
    """net.udp.service[ntp] against an NTP responder: the request's bytes, a
    good answer and each answer that the checks refuse."""
    cases = [
        ("good", ntp_answer(), "1"),
        ("stratum 15", ntp_answer(stratum=15), "1"),
        ("stratum 0", ntp_answer(stratum=0), "1"),
        ("stratum 16", ntp_answer(stratum=16), "0"),
        ("client mode", ntp_answer(first_byte=0x1B), "0"),
        ("version 4", ntp_answer(first_byte=0x24), "0"),
        ("zero transmit time", ntp_answer(transmit=b"\0" * 8), "0"),
        ("originate not ours", lambda r: ntp_packet(originate=b"\x01" * 8), "0"),
        ("47 bytes", ntp_answer(size=47), "0"),
        ("49 bytes", ntp_answer(size=49), "0"),
        ("no answer", lambda r: None, "0"),
    ]
    with Agent(args, timeout=2, debug_level=4) as agent:
        for what, answer, value in cases:
            with NtpPeer(answer) as peer:
                actual = query(agent, "net.udp.service[ntp,127.0.0.1,%d]" % peer.port)
                check(actual == value, "ntp %s: expected %s, got %r" % (what, value, actual))
                if what == "good":
                    check(len(peer.requests) == 1, "one request expected, got %r" % peer.requests)
                    req = peer.requests[0]
                    check(len(req) == 48 and req[0] == 0x1B and req[1:40] == b"\0" * 39,
                          "request bytes: %r" % req)
                    seconds, fraction = struct.unpack(">II", req[40:48])
                    now = time.time() + 2208988800
                    check(abs(seconds + fraction / 2 ** 32 - now) < 5, "transmit time %r, now %r" % (seconds, now))
                    perf = float(query(agent, "net.udp.service.perf[ntp,127.0.0.1,%d]" % peer.port))
                    check(0.0001 <= perf < 2, "perf of a good check: %r" % perf)
                if what == "stratum 16":
                    expect(agent, "net.udp.service.perf[ntp,127.0.0.1,%d]" % peer.port, "0.000000")
        for message in ["invalid stratum in the response: 16", "invalid mode in the response: 3",
                        "invalid NTP version in the response: 4", "invalid response size: 47",
                        "invalid response size: 49", "invalid transmit timestamp in the response: 0.000000"]:
            agent.wait_for_message(message)
        agent.wait_for_message("originate timestamp in the response does not match transmit timestamp in the "
                               "request: 0x10101011010101 0x", whole=False)
        unsupported(agent, "net.udp.service[ntp,,123,x]", "Too many parameters.")
        unsupported(agent, "net.udp.service[ntp,,123456]", "Invalid third parameter.")


# ---------------------------------------------------------------- HTTP

def http_page(response, read_request=True):
    def script(conn, rec):
        if read_request:
            rec.read_until(conn, b"\r\n\r\n")
        conn.sendall(response)
    return script


def reset_after_request(conn, rec):
    rec.read_until(conn, b"\r\n\r\n")
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


def request_bytes(path, host="127.0.0.1"):
    return ("GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n" % (path, host)).encode()


def case_http(args):
    """web.page.get, .perf and .regexp against HTTP servers: the request's
    bytes, raw answers of several forms, bounds and failures."""
    plain = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n\r\n<p>hello</p>\n\r\n\r\n"
    chunked = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"
    redirect = b"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"
    early = b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\npart of it"
    with Agent(args, timeout=2) as agent:
        for path, sent in [("index.html", "/index.html"), ("/index.html", "/index.html"), ("", "/"),
                           ("a/b?c=d", "/a/b?c=d")]:
            with TcpPeer(http_page(plain)) as peer:
                key = "web.page.get[127.0.0.1,%s,%d]" % (path, peer.port)
                expect(agent, key, plain.decode().rstrip("\r\n"))
                check(peer.received == [request_bytes(sent)], "%s: request %r" % (key, peer.received))
        for response in [chunked, redirect, early]:
            with TcpPeer(http_page(response)) as peer:
                expect(agent, "web.page.get[127.0.0.1,,%d]" % peer.port, response.decode().rstrip("\r\n"))
                check(len(peer.received) == 1, "one connection expected: %r" % peer.received)
        with TcpPeer(http_page(b"", read_request=True)) as peer:
            expect(agent, "web.page.get[127.0.0.1,,%d]" % peer.port, "")

        # What is kept: 65535 bytes for get, 1 MB for regexp.
        body = b"".join(b"line %07d\n" % i for i in range(120000))  # 1.44 MB
        big = b"HTTP/1.1 200 OK\r\n\r\n" + body
        with TcpPeer(http_page(big)) as peer:
            expect(agent, "web.page.get[127.0.0.1,,%d]" % peer.port, big[:65535].decode())
            expect(agent, "web.page.regexp[127.0.0.1,,%d,line (005999[0-9])]" % peer.port, "line 0059990")
            last_kept = big[:1048575].split(b"\n")[-2].decode()
            expect(agent, "web.page.regexp[127.0.0.1,,%d,^%s$]" % (peer.port, last_kept), last_kept)
            first_cut = big[:1048575].split(b"\n")[-1].decode()
            expect(agent, "web.page.regexp[127.0.0.1,,%d,^%s$]" % (peer.port, first_cut), first_cut)
            expect(agent, "web.page.regexp[127.0.0.1,,%d,^line 0110000$]" % peer.port, "")
            perf = float(query(agent, "web.page.perf[127.0.0.1,,%d]" % peer.port))
            check(0 < perf < 2, "web.page.perf: %r" % perf)

        with TcpPeer(http_page(plain)) as peer:
            p = peer.port
            expect(agent, "web.page.regexp[127.0.0.1,,%d,HTTP/1\\.[01] ([0-9]+)]" % p, "HTTP/1.1 200")
            expect(agent, "web.page.regexp[127.0.0.1,,%d,HTTP/1\\.[01] ([0-9]+),,\\1]" % p, "200")
            expect(agent, "web.page.regexp[127.0.0.1,,%d,\"Length: (.*)$\",100,<\\1>]" % p, "<13>")
            expect(agent, "web.page.regexp[127.0.0.1,,%d,nowhere]" % p, "")
            for key, message in [
                ("web.page.regexp[127.0.0.1,,%d]" % p, "Invalid number of parameters."),
                ("web.page.regexp[127.0.0.1,,%d,a,1,b,c]" % p, "Too many parameters."),
                ("web.page.regexp[,,%d,a]" % p, "Invalid first parameter."),
                ("web.page.regexp[127.0.0.1,,x,a]", "Invalid third parameter."),
                ("web.page.regexp[127.0.0.1,,%d,a,-1]" % p, "Invalid fifth parameter."),
                ("web.page.regexp[127.0.0.1,,%d,a,2147483647]" % p, "Invalid fifth parameter."),
                ("web.page.get", "Invalid first parameter."),
                ("web.page.get[127.0.0.1,,65536]", "Invalid third parameter."),
                ("web.page.get[127.0.0.1,,80,x]", "Too many parameters."),
                ("web.page.perf[,/]", "Invalid first parameter."),
                ("web.page.get[\"local\thost\",,%d]" % p,
                 "Incorrect hostname expression. Check hostname part after: local."),
                ("web.page.perf[127.0.0.1,\"/a\x7fb\",%d]" % p, "Incorrect path expression. Check path part after: /a."),
            ]:
                unsupported(agent, key, message)

        http_failures(agent)


def http_failures(agent):
    port = closed_port()
    for key in ["web.page.get[127.0.0.1,,%d]", "web.page.perf[127.0.0.1,,%d]", "web.page.regexp[127.0.0.1,,%d,.]"]:
        answer = query(agent, key % port)
        check(answer.startswith(NOT_SUPPORTED + "HTTP get error: cannot connect to [[127.0.0.1]:%d]: " % port),
              "%s: %r" % (key, answer))
    # Wine reports a connection reset as an orderly close: natively only.
    if not agent.args.agent_emulator:
        with TcpPeer(reset_after_request) as peer:
            answer = query(agent, "web.page.get[127.0.0.1,,%d]" % peer.port)
            check(answer.startswith(NOT_SUPPORTED + "HTTP get error: "), "reset: %r" % answer)
    with TcpPeer(silent) as peer:
        answer, seconds = timed(agent, "web.page.get[127.0.0.1,,%d]" % peer.port)
        check(answer == NOT_SUPPORTED + "HTTP get error: ORV_TCP_READ() timed out", "silent: %r" % answer)


# ---------------------------------------------------------------- time bounds

def black_hole():
    """A listener whose accept queue is full: further connects are never
    answered. Returns the listener and the sockets that fill it."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    fillers = []
    for _ in range(4):
        s = socket.socket()
        s.setblocking(False)
        try:
            s.connect(("127.0.0.1", port))
        except BlockingIOError:
            pass
        fillers.append(s)
    return listener, fillers


def case_bounds(args):
    """Peers that trickle bytes for ever or never answer a connect hold a
    check no longer than Timeout as a whole."""
    limit = 2
    slack = 1.5
    with Agent(args, timeout=limit) as agent:
        keys = []
        peers = [TcpPeer(trickle(b"220-more\r\n")), TcpPeer(trickle(b"x")), TcpPeer(trickle(b"HTTP/1.1 200 OK\r\n")),
                 TcpPeer(trickle(b"+")),
                 # a prompt at the very end of a full buffer of blanks; a
                 # prompt that comes once the buffer is full is not seen
                 TcpPeer(greeting(b" " * 65535 + b":")),
                 TcpPeer(greeting(b"x" * 65536, b" " * (8 << 20), b":"))]
        try:
            keys = [("net.tcp.service[smtp,,%d]" % peers[0].port, "0"),
                    ("net.tcp.service[telnet,,%d]" % peers[1].port, "0"),
                    ("web.page.get[127.0.0.1,,%d]" % peers[2].port,
                     NOT_SUPPORTED + "HTTP get error: ORV_TCP_READ() timed out"),
                    ("net.tcp.service.perf[pop,,%d]" % peers[3].port, "0.000000"),
                    ("net.tcp.service[telnet,,%d]" % peers[4].port, "1"),
                    ("net.tcp.service[telnet,,%d]" % peers[5].port, "0")]
            listener, fillers = black_hole()
            keys.append(("net.tcp.port[,%d]" % listener.getsockname()[1], "0"))
            keys.append(("net.tcp.service[ftp,127.0.0.1,%d]" % listener.getsockname()[1], "0"))
            for key, value in keys:
                answer, seconds = timed(agent, key)
                check(answer == value, "%s: expected %r, got %r" % (key, value, answer))
                check(seconds < limit + slack, "%s took %.2f s with Timeout=%d" % (key, seconds, limit))
            listener.close()
            for s in fillers:
                s.close()
        finally:
            for p in peers:
                p.close()


# ---------------------------------------------------------------- DNS

def dns_answers(query, over_tcp):
    """The fake zone. Owner names point at the question; names inside the
    data point back into earlier records."""
    _, _, name, qtype, end = parse_question(query)
    rr = dns_rr
    if name == "a.test" and qtype in (1, 255):
        return dns_reply(query, [rr(QUESTION_NAME, 1, bytes([192, 0, 2, 1])), rr(QUESTION_NAME, 1, bytes([192, 0, 2, 2]))])
    if name == "ns.test" and qtype == 2:
        # "ns1" followed by a pointer to the question's name.
        return dns_reply(query, [rr(QUESTION_NAME, 2, b"\x03ns1\xc0\x0c"), rr(QUESTION_NAME, 2, dns_name("ns2.other"))])
    if name == "cname.test" and qtype == 5:
        return dns_reply(query, [rr(QUESTION_NAME, 5, dns_name("a.test"))])
    if name == "soa.test" and qtype == 6:
        data = b"\x02ns\xc0\x0c" + dns_name("hostmaster.soa.test") + struct.pack(">IIIII", 2024010101, 7200, 900,
                                                                              1209600, 300)
        return dns_reply(query, [rr(QUESTION_NAME, 6, data)])
    if name == "1.2.0.192.in-addr.arpa" and qtype == 12:
        return dns_reply(query, [rr(QUESTION_NAME, 12, dns_name("host.test"))])
    if name == "mx.test" and qtype == 15:
        return dns_reply(query, [rr(QUESTION_NAME, 15, struct.pack(">H", 10) + b"\x04mail\xc0\x0c"),
                                 rr(QUESTION_NAME, 15, struct.pack(">H", 20) + dns_name("backup.mx.test"))])
    if name == "txt.test" and qtype == 16:
        return dns_reply(query, [rr(QUESTION_NAME, 16, b"\x05hello\x05world"), rr(QUESTION_NAME, 16, b"\x00")])
    if name == "_x._tcp.test" and qtype == 33:
        return dns_reply(query, [rr(QUESTION_NAME, 33, struct.pack(">HHH", 1, 5, 389) + dns_name("dc.test"))])
    if name == "tcp.test" and qtype == 1:
        return dns_reply(query, [rr(QUESTION_NAME, 1, bytes([192, 0, 2, 7 if over_tcp else 8]))])
    if name == "trunc.test" and qtype == 1:
        if not over_tcp:
            return dns_reply(query, [], truncated=True)
        return dns_reply(query, [rr(QUESTION_NAME, 1, bytes([192, 0, 2, 9]))])
    if name == "long.test" and qtype == 16:
        return dns_reply(query, [rr(QUESTION_NAME, 16, b"\x3c" + b"%02d" % i + b"t" * 58) for i in range(60)])
    if name == "loop.test" and qtype == 1:
        # An answer whose owner name points at itself.
        return dns_reply(query, [], raw_answer=struct.pack(">H", 0xC000 | end) + struct.pack(">HHIH", 1, 1, 300, 4)
                         + bytes(4), count=1)
    if name == "past.test" and qtype == 1:
        # The data length runs past the end of the message.
        return dns_reply(query, [], raw_answer=QUESTION_NAME + struct.pack(">HHIH", 1, 1, 300, 200) + bytes(4),
                         count=1)
    if name == "far.test" and qtype == 2:
        # A name pointer past the end of the message.
        return dns_reply(query, [rr(QUESTION_NAME, 2, b"\x01x\xcf\xff")])
    if name == "orvane.com" and qtype == 6:
        return dns_reply(query, [rr(QUESTION_NAME, 6, dns_name("ns.orvane.com") + dns_name("admin.orvane.com")
                                    + struct.pack(">IIIII", 1, 2, 3, 4, 5))])
    return dns_reply(query, [], rcode=3)


def line(owner, rtype, data):
    return "%-20s %-8s%s" % (owner, rtype, data)


def case_dns(args):
    """net.dns and net.dns.record through the system resolver, which the
    mount namespace points at the fake DNS server."""
    if os.environ.get(IN_NAMESPACE):
        return dns_in_namespace(args)
    if shutil.which("unshare") is None:
        return skip("no unshare command to run the agent in a mount namespace with its own resolv.conf")
    probe = subprocess.run(["unshare", "--mount", "--", "true"], capture_output=True)
    if probe.returncode != 0:
        return skip("cannot make a mount namespace (needs root): %s" % probe.stderr.decode().strip())
    ip = "127.53.%d.%d" % ((os.getpid() >> 8) % 250 + 1, os.getpid() % 250 + 1)
    conf = os.path.join(args.work_dir, "resolv.conf")
    with open(conf, "w") as f:
        f.write("nameserver %s\noptions timeout:2 attempts:1\n" % ip)
    env = dict(os.environ, **{IN_NAMESPACE: ip})
    script = 'mount --bind "$0" /etc/resolv.conf && exec "$@"'
    p = subprocess.run(["unshare", "--mount", "--", "sh", "-c", script, conf, sys.executable] + sys.argv,
                       env=env)
    if p.returncode in (0, 1, SKIPPED):
        return p.returncode
    raise Failure("the case in its namespace ended with %d" % p.returncode)


class Skipped(Exception):
    pass


def skip(why):
    raise Skipped(why)


def dns_in_namespace(args):
    ip = os.environ[IN_NAMESPACE]
    try:
        peer = DnsPeer(ip, dns_answers)
    except OSError as e:
        return skip("cannot run the fake DNS server on %s:53: %s" % (ip, e))
    # Wine's DNS client refuses answers whose data is a single name (NS,
    # CNAME, PTR, MX, SRV) and long TCP answers with a status of its own:
    # under the emulator those are left to the native run, which shows the
    # same formatting code.
    emulated = bool(args.agent_emulator)
    records = [
        (True, "net.dns.record[,a.test,A]", line("a.test", "A", " 192.0.2.1") + "\n" +
         line("a.test", "A", " 192.0.2.2")),
        (False, "net.tcp.dns.query[192.0.2.53,ns.test,NS,1,2,udp]",
         line("ns.test", "NS", " ns1.ns.test") + "\n" + line("ns.test", "NS", " ns2.other")),
        (False, "net.dns.record[,cname.test,cname]", line("cname.test", "CNAME", " a.test")),
        (True, "net.dns.record[,soa.test]",
         line("soa.test", "SOA", " ns.soa.test hostmaster.soa.test 2024010101 7200 900 1209600 300")),
        (False, "net.dns.record[,1.2.0.192.in-addr.arpa,PTR]", line("1.2.0.192.in-addr.arpa", "PTR", " host.test")),
        (False, "net.dns.record[,mx.test,mx]", line("mx.test", "MX", " 10 mail.mx.test") + "\n" +
         line("mx.test", "MX", " 20 backup.mx.test")),
        (True, "net.dns.record[,txt.test,TXT]", line("txt.test", "TXT", ' "hello world"') + "\n" +
         line("txt.test", "TXT", ' ""')),
        (False, "net.dns.record[,_x._tcp.test,SRV]", line("_x._tcp.test", "SRV", " 1 5 389 dc.test")),
    ]
    with peer, Agent(args, timeout=3) as agent:
        expect(agent, "net.dns[,a.test,A]", "1")
        for wine_ok, key, value in records:
            if wine_ok or not emulated:
                expect(agent, key, value)
        expect(agent, "net.tcp.dns[,a.test,ANY]", "1")

        # Protocol: udp asks over UDP, tcp over TCP only.
        expect(agent, "net.dns.record[,tcp.test,A,,,udp]", line("tcp.test", "A", " 192.0.2.8"))
        expect(agent, "net.dns.record[,tcp.test,A,5,3,tcp]", line("tcp.test", "A", " 192.0.2.7"))
        # A truncated answer over UDP is asked again over TCP.
        expect(agent, "net.dns.record[,trunc.test,A]", line("trunc.test", "A", " 192.0.2.9"))
        check(("trunc.test", 1, True) in peer.queries, "no TCP query after the truncated answer: %r" % peer.queries)

        # The answer text is cut to 2047 bytes.
        if not emulated:
            long_text = query(agent, "net.dns.record[,long.test,TXT]")
            full = "\n".join(line("long.test", "TXT", ' "%02d%s"' % (i, "t" * 58)) for i in range(60))
            check(long_text == full[:2047], "long answer: %d bytes %r" % (len(long_text), long_text[-40:]))

        # The default zone and type.
        expect(agent, "net.dns[]", "1")
        expect(agent, "net.dns.record", line("orvane.com", "SOA", " ns.orvane.com admin.orvane.com 1 2 3 4 5"))

        # Failures: no such name, and malformed answers.
        for name in ["nothing.test", "loop.test", "past.test"]:
            expect(agent, "net.dns[,%s,A]" % name, "0")
            answer = query(agent, "net.dns.record[,%s,A]" % name)
            check(re.fullmatch(NOT_SUPPORTED + r"Cannot perform DNS query: \[-?\d+\]", answer),
                  "%s: %r" % (name, answer))
        answer = query(agent, "net.dns.record[,far.test,NS]")
        check(answer.startswith(NOT_SUPPORTED + "Cannot perform DNS query: ["), "far.test: %r" % answer)

        for key, message in [
            ("net.dns.record[,x,AAAA]", "Invalid third parameter."),
            ("net.dns[,x,A,1,2,udp,7]", "Too many parameters."),
            ("net.dns[,x,A,0]", "Invalid fourth parameter."),
            ("net.dns[,x,A,2147483648]", "Invalid fourth parameter."),
            ("net.dns[,x,A,1,x]", "Invalid fifth parameter."),
            ("net.dns.record[,x,A,1,2,sctp]", "Invalid sixth parameter."),
            ("net.dns.record[,x,A,1,2,TCP]", "Invalid sixth parameter."),
        ]:
            unsupported(agent, key, message)
    print("the fake DNS server answered %d queries" % len(peer.queries))
    return 0


CASES = {
    "services": case_services,
    "ntp": case_ntp,
    "http": case_http,
    "bounds": case_bounds,
    "dns": case_dns,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--agent-emulator", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    args = parser.parse_args()

    args.agent = os.path.abspath(args.agent)
    args.agent_emulator = emulator_for(args.agent, args.agent_emulator)
    if not os.environ.get(IN_NAMESPACE):
        fresh_dir(args.work_dir)

    try:
        rc = CASES[args.case](args) or 0
    except Skipped as e:
        print("skipped: %s: %s" % (args.case, e))
        return SKIPPED
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print("FAILED: %s: %s" % (args.case, e))
        return 1
    if rc == 0 and not os.environ.get(IN_NAMESPACE):
        print("passed: %s" % args.case)
    return rc


if __name__ == "__main__":
    sys.exit(main())

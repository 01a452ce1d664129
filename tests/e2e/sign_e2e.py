#!/usr/bin/env python3
"""Authenticode signing of the Windows programs and the .msi by the build's
signing script, with a throwaway self-signed certificate made here.

    sign_e2e.py --sign-script <cmake/orv_sign.cmake> --work-dir <dir> <file>...

Each file is copied, signed (the programs with a PKCS#12 file whose password
is in a file, the packages with a PEM certificate and key), and checked with
"osslsigncode verify" against the certificate; the unsigned copy fails that
check. A signing with the wrong password fails and leaves the file as it was,
and the password is never printed.
"""

import argparse
import os
import shutil
import subprocess
import sys

from expect import Failure, check
from programs import fresh_dir

PASSWORD = "throwaway-signing-password"


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")


def make_certificate(work):
    rc, out = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem", "-out",
                   "cert.pem", "-days", "2", "-subj", "/CN=Orvane test signing",
                   "-addext", "extendedKeyUsage=codeSigning", "-addext", "keyUsage=digitalSignature"], work)
    check(rc == 0, "openssl req: " + out)
    with open(os.path.join(work, "password.txt"), "w") as f:
        f.write(PASSWORD + "\n")
    rc, out = run(["openssl", "pkcs12", "-export", "-out", "cert.p12", "-inkey", "key.pem", "-in", "cert.pem",
                   "-passout", "file:password.txt"], work)
    check(rc == 0, "openssl pkcs12: " + out)


def verify(work, path):
    return run(["osslsigncode", "verify", "-CAfile", "cert.pem", "-in", path], work)


def sign(args, work, files, key_args):
    return run(["cmake", "-DFILES=" + ";".join(files)] + key_args + ["-P", args.sign_script], work)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sign-script", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    work = os.path.abspath(args.work_dir)
    fresh_dir(work)
    try:
        make_certificate(work)
        copies = []
        for path in args.files:
            copy = os.path.join(work, os.path.basename(path))
            shutil.copyfile(path, copy)
            copies.append(copy)
            rc, out = verify(work, copy)
            check(rc != 0, "the unsigned %s passes verification:\n%s" % (copy, out))

        programs = [c for c in copies if not c.endswith(".msi")]
        packages = [c for c in copies if c.endswith(".msi")]
        check(programs and packages, "give at least one program and one package")

        # The wrong password: the signing fails and the file is as it was.
        with open(os.path.join(work, "wrong.txt"), "w") as f:
            f.write("not-the-password\n")
        before = read_bytes(programs[0])
        rc, out = sign(args, work, programs[:1], ["-DPKCS12=cert.p12", "-DPASSWORD_FILE=wrong.txt"])
        check(rc != 0, "a signing with the wrong password succeeded")
        check(read_bytes(programs[0]) == before, "a failed signing changed the file")

        for files, key_args in ((programs, ["-DPKCS12=cert.p12", "-DPASSWORD_FILE=password.txt"]),
                                (packages, ["-DCERT=cert.pem", "-DKEY=key.pem"])):
            rc, out = sign(args, work, files, key_args)
            check(rc == 0, "signing %s:\n%s" % (files, out))
            check(PASSWORD not in out, "the signing printed the password")
            for path in files:
                rc, out = verify(work, path)
                check(rc == 0 and "Signature verification: ok" in out, "%s:\n%s" % (path, out))
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The buffer file's torture run of the suite with a longer outage.

    bench_buffer_torture.py --agent <orvane_duvure[.exe]> [--emulator <cmd|arg|...>]
                            [--terminator <orv_terminate_child.exe>] --work-dir <dir> [--outage 240] [--rounds 3]

Runs tests/e2e/buffer_torture_e2e.py --rounds times with the given outage
(and a new random seed each time): two kills at random moments, a normal stop
and a restart of the host while the server is down. Prints each round's
figures (lines, ordinary values, kills, lines that came twice) and PASS when
every round lost nothing and kept the order, MISS otherwise. For the Windows
agent pass --emulator with the build's wine-run and --terminator with the
build's bin/orv_terminate_child.exe, which kills it with TerminateProcess.
"""

import argparse
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "tests", "e2e", "buffer_torture_e2e.py")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--emulator", default="")
    parser.add_argument("--terminator", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--outage", type=float, default=240)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    passed = 0
    for n in range(args.rounds):
        seed = random.randrange(1 << 30)
        cmd = [sys.executable, SCRIPT, "--program", args.agent, "--emulator=" + args.emulator,
               "--work-dir", os.path.join(args.work_dir, "round%d" % n), "--outage", str(args.outage),
               "--seed", str(seed)] + (["--terminator", args.terminator] if args.terminator else [])
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        last = result.stdout.strip().splitlines()[-1:] or ["(no output)"]
        print("round %d (seed %d): %s" % (n, seed, last[0] if result.returncode == 0 else result.stdout))
        passed += result.returncode == 0

    print("buffer file torture: %d of %d rounds with %d s of outage lost nothing %s"
          % (passed, args.rounds, args.outage, "PASS" if passed == args.rounds else "MISS"))
    return 0 if passed == args.rounds else 1


if __name__ == "__main__":
    sys.exit(main())

"""The failed expectation of an end-to-end script: check() raises Failure,
which the script reports before it exits with status 1. Waits for a
condition with a deadline, for what nothing signals."""

import time


class Failure(Exception):
    pass


def check(condition, what, detail=None):
    """Failure with what (and detail on a line of its own, when there is one)
    unless condition holds."""
    if not condition:
        raise Failure(what + ("\n" + str(detail) if detail else ""))


def poll_until(predicate, seconds, every=0.05):
    """Asks predicate() every few hundredths of a second until it holds (True)
    or seconds have passed (False)."""
    end = time.monotonic() + seconds
    while not predicate():
        if time.monotonic() > end:
            return False
        time.sleep(every)
    return True


def wait_until(predicate, seconds, what):
    """poll_until(), a Failure naming what when the time ran out."""
    if not poll_until(predicate, seconds):
        raise Failure("timed out waiting for " + what)

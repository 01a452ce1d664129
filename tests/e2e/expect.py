"""The failed expectation of an end-to-end script: check() raises Failure,
which the script reports before it exits with status 1."""


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)

#!/usr/bin/env python3
"""The .msi package installed, upgraded, used and removed by Windows
Installer under Wine, in a prefix of the test's own.

    msi_e2e.py --msi <package> --next-msi <package of a later version>
               --version <a.b.c.d> --next-version <a.b.c.d> --product-version <text>
               --agent <exe> --bin-dir <dir> --package-text <dir> --native-get <path>
               --work-dir <dir>

An administrator's configuration is in place before the installation (the
package must leave it as it is) and listens on a free loopback port, so that
the installed service can be asked there by the native get program. The
administrator edits it, and the later package upgrades the installation:
the edit stays and the service reads it. After the removal only that
configuration is left, with the edit; the service and its event-log source
are gone.

The prefix's wineserver is stopped at the end, whatever happened, and a
service left behind goes with the prefix.
"""

import argparse
import os
import subprocess
import sys

from expect import Failure, check
from ports import free_port
from programs import fresh_dir, windows_path
from service_e2e import SERVICE, START_DEADLINE, Wine, agent_conf, check_stopped, wait_started

INSTALL_DIR = "C:\\Program Files\\Orvane"
SERVICE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\" + SERVICE
SOURCE_KEY = "HKLM\\System\\CurrentControlSet\\Services\\EventLog\\System\\" + SERVICE
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
PROGRAMS = ("orvane_duvure.exe", "orvane_sender.exe", "orvane_get.exe")
EXAMPLES = ("orvane_duvure.conf", "orvane_sender.conf")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def msi_table(msi, table):
    """The rows of one table of the package, read by msitools."""
    p = subprocess.run(["msiinfo", "export", msi, table], capture_output=True, check=True, timeout=60)
    lines = p.stdout.decode("utf-8").replace("\r", "").split("\n")
    # Three header lines: column names, column types, table name and keys.
    return [line.split("\t") for line in lines[3:] if line]


def files_under(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def check_package(msi, version):
    """What a package says about itself: its version, and that it refuses a
    32-bit Windows (which a 64-bit prefix cannot show by running it). Returns
    its product code."""
    properties = dict(row[:2] for row in msi_table(msi, "Property"))
    check(properties.get("ProductVersion") == version, "ProductVersion: %r" % properties.get("ProductVersion"))
    conditions = msi_table(msi, "LaunchCondition")
    check(["VersionNT64", "Orvane Agent needs a 64-bit edition of Windows."] in conditions,
          "no 64-bit launch condition: %r" % conditions)
    return properties["ProductCode"]


def msiexec(wine, args, action, msi):
    rc, out, err = wine.run(["msiexec", action, windows_path(msi), "/qn"], args.work_dir)
    check(rc == 0, "msiexec %s %s: status %d\n%s%s" % (action, msi, rc, out, err))


def registry_values(wine, args, key):
    """{name: (type, data)} of a registry key's values, or None without the
    key: one query for every value of the key."""
    rc, out, _ = wine.run(["reg", "query", key], args.work_dir)
    if rc != 0:
        return None
    values = {}
    for line in out.splitlines():
        if line.startswith("    "):
            parts = line.strip().split(None, 2)
            values[parts[0]] = (parts[1], parts[2] if len(parts) == 3 else "")
    return values


def check_installed(args, wine, root, conf_text, product_code, version):
    for name in PROGRAMS:
        check(read_bytes(os.path.join(root, "bin", name)) == read_bytes(os.path.join(args.bin_dir, name)),
              "bin\\%s differs from the build's" % name)
    for name in EXAMPLES:
        check(read_bytes(os.path.join(root, "conf", name)) == read_bytes(os.path.join(args.package_text, name)),
              "conf\\%s differs from the example" % name)
    check(read_bytes(os.path.join(root, "orvane_duvure.conf")) == conf_text,
          "the installation changed the administrator's configuration")

    exe = INSTALL_DIR + "\\bin\\orvane_duvure.exe"
    arguments = ' --config "%s\\orvane_duvure.conf"' % INSTALL_DIR
    # The command line the agent's own -i writes. Windows Installer puts the
    # program's path in quotes; Wine's leaves them out.
    service = registry_values(wine, args, SERVICE_KEY) or {}
    image = service.get("ImagePath", ("", ""))[1]
    check(image in ('"%s"%s' % (exe, arguments), exe + arguments), "service command line: %r" % image)
    expected = {"DisplayName": ("REG_SZ", SERVICE), "Description": ("REG_SZ", "Provides system monitoring"),
                "Start": ("REG_DWORD", "0x2"), "Type": ("REG_DWORD", "0x10"), "ErrorControl": ("REG_DWORD", "0x1"),
                "ObjectName": ("REG_SZ", "LocalSystem")}
    actual = {name: service.get(name) for name in expected}
    check(actual == expected, "service: %r" % actual)
    source = registry_values(wine, args, SOURCE_KEY)
    check(source == {"TypesSupported": ("REG_DWORD", "0x7"), "EventMessageFile": ("REG_EXPAND_SZ", exe)},
          "event-log source: %r" % source)
    product = registry_values(wine, args, UNINSTALL_KEY + product_code) or {}
    check(product.get("DisplayVersion") == ("REG_SZ", version), "installed version: %r" % product)


def query(args, port, key):
    p = subprocess.run([args.native_get, "-s", "127.0.0.1", "-p", str(port), "-k", key],
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def stop_service(args, wine, log, port):
    """Wine's Windows Installer sends the service the stop but does not wait
    for it to end, and then cannot replace or remove the running program:
    the installed agent's own task stops it first."""
    rc, _, err = wine.run([INSTALL_DIR + "\\bin\\orvane_duvure.exe", "-c", INSTALL_DIR + "\\orvane_duvure.conf",
                           "-x"], args.work_dir)
    check(rc == 0 and err.endswith("service [%s] stopped successfully\n" % SERVICE), "-x: %d %r" % (rc, err))
    check_stopped(log, port, START_DEADLINE)
    # The next start writes a log of its own.
    os.remove(log)


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run(args, wine):
    product_code = check_package(args.msi, args.version)
    next_code = check_package(args.next_msi, args.next_version)
    root = os.path.join(args.work_dir, "wineprefix", "drive_c", "Program Files", "Orvane")
    conf = os.path.join(root, "orvane_duvure.conf")
    port = free_port()
    log = os.path.join(args.work_dir, "agent.log")

    # The administrator's configuration, in Windows' line ends as an editor
    # there writes them.
    conf_text = agent_conf(args.work_dir, port, "msi-test").replace("\n", "\r\n").encode("utf-8")
    os.makedirs(root)
    write_bytes(conf, conf_text)

    msiexec(wine, args, "/i", args.msi)
    check_installed(args, wine, root, conf_text, product_code, args.version)

    # Windows Installer started the service: it answers on its port.
    wait_started(log, port)
    check(query(args, port, "agent.version") == (0, args.product_version + "\n"), "agent.version")
    check(query(args, port, "agent.hostname") == (0, "msi-test\n"), "agent.hostname")

    # An edit, then an upgrade to a newer package: the edit stays, and the
    # service started again reads it.
    edited = conf_text.replace(b"Hostname=msi-test", b"Hostname=msi-edited") + b"# Edited after installation.\r\n"
    write_bytes(conf, edited)
    stop_service(args, wine, log, port)
    msiexec(wine, args, "/i", args.next_msi)
    check_installed(args, wine, root, edited, next_code, args.next_version)
    check(registry_values(wine, args, UNINSTALL_KEY + product_code) is None, "the older package is still installed")
    wait_started(log, port)
    check(query(args, port, "agent.hostname") == (0, "msi-edited\n"), "agent.hostname after the upgrade")

    stop_service(args, wine, log, port)
    msiexec(wine, args, "/x", args.next_msi)
    left = files_under(root)
    check(left == {"orvane_duvure.conf"}, "left after removal: %r" % sorted(left))
    check(read_bytes(conf) == edited, "the kept configuration lost its edits")
    for key in (SERVICE_KEY, SOURCE_KEY, UNINSTALL_KEY + next_code):
        check(registry_values(wine, args, key) is None, "%s is still there" % key)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--msi", required=True)
    parser.add_argument("--agent", required=True)
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--package-text", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--product-version", required=True)
    parser.add_argument("--next-msi", required=True)
    parser.add_argument("--next-version", required=True)
    parser.add_argument("--native-get", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    for name in ("msi", "next_msi", "agent", "bin_dir", "package_text", "native_get", "work_dir"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    args.wine_run = None
    if not os.path.exists(args.native_get):
        print("the native get program %s is missing: build the native build first" % args.native_get)
        return 1

    prefix = os.path.join(args.work_dir, "wineprefix")
    if os.path.isdir(prefix):
        Wine(args, prefix).stop_server()
    fresh_dir(args.work_dir)
    wine = Wine(args, prefix)
    try:
        wine.prepare()
        run(args, wine)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    except subprocess.TimeoutExpired as e:
        print("FAILED: a program did not end: %s" % e)
        return 1
    finally:
        wine.stop_server()

    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())

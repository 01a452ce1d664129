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

With --case properties, the package is driven by properties on the msiexec
command line instead, on a prefix without any configuration: a refused value
fails the installation with the agent's message and installs nothing; a
first installation writes the properties into the service's configuration,
the key given as a value into a file of its own, and the firewall command
into the log; a later run with one changed property changes only that line
and keeps the administrator's own, and the service reads it; an upgrade
without properties leaves the file as it is; the removal takes the rule
away.

The prefix's wineserver is stopped at the end, whatever happened, and a
service left behind goes with the prefix.
"""

import argparse
import os
import subprocess
import sys

from expect import Failure, check
from ports import free_port, port_taken, start_on_free_port
from programs import fresh_dir, prefixed_stderr, read_text, strip_cr, windows_path
from service_e2e import (SERVICE, START_DEADLINE, TIMEOUT, Wine, agent_conf, check_stopped, serve, set_aside,
                         start_service)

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


def msiexec(wine, args, action, msi, properties=(), log=None, status=0, agent_log=None, port=None):
    """Runs msiexec silently with properties ("NAME=value"), its verbose log
    in log when given; returns the log's text. With the service's log
    agent_log, an installation that failed because the service found its
    port taken returns None instead."""
    argv = ["msiexec", action, windows_path(msi), "/qn"] + list(properties)
    if log:
        argv += ["/l*v", windows_path(log)]
    rc, out, err = wine.run(argv, args.work_dir)
    text = read_log(log) if log else ""
    # Wine's installer ends part-way when the service it started ends at
    # once because its port was taken.
    if rc != 0 and status == 0 and agent_log and port_taken(read_text(agent_log)):
        set_aside(agent_log, port)
        return None
    check(rc == status if status == 0 else rc != 0,
          "msiexec %s %s: status %d\n%s%s%s" % (action, msi, rc, out, err, text[-3000:]))
    return text


def read_log(path):
    """Windows Installer's log, in UTF-16 or in the ANSI code page."""
    data = read_bytes(path)
    if data[:2] == b"\xff\xfe":
        return strip_cr(data.decode("utf-16"))
    return strip_cr(data.decode("cp1252", "replace"))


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
    rc, lines = installed_task(args, wine, "-x")
    check(rc == 0 and lines[-1:] == ["service [%s] stopped successfully" % SERVICE], "-x: %d %r" % (rc, lines))
    check_stopped(log, port, START_DEADLINE)
    # The next start writes a log of its own.
    os.remove(log)


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def with_port(data, old, new):
    """A configuration's text with its ListenPort line naming new, not old."""
    line = b"\nListenPort=%d\r\n"
    check(line % old in data, "no ListenPort=%d line in:\n%s" % (old, data.decode("utf-8", "replace")))
    return data.replace(line % old, line % new)


def serve_installed(args, wine, log, conf, port, expected):
    """Waits until the service that Windows Installer started answers on
    port. Should another program have taken the port meanwhile, the service
    is started again with another one in its configuration conf, whose text
    the test expects to be expected. Returns the port it answers on and
    expected with that port."""
    current = [port]

    def start(new):
        write_bytes(conf, with_port(read_bytes(conf), current[0], new))
        current[0] = new
        rc, lines = start_service(lambda: installed_task(args, wine, "-s"))
        check((rc, lines) == (0, ["service [%s] started successfully" % SERVICE]), "-s: %r" % ((rc, lines),))

    served = serve(log, start, first=port)
    return served, with_port(expected, port, served)


def installed_task(args, wine, task):
    """Status and standard error lines of a task of the installed agent."""
    rc, _, err = wine.run([INSTALL_DIR + "\\bin\\orvane_duvure.exe", "-c", INSTALL_DIR + "\\orvane_duvure.conf",
                           task], args.work_dir)
    return rc, prefixed_stderr(err)


def run(args, wine):
    product_code = check_package(args.msi, args.version)
    next_code = check_package(args.next_msi, args.next_version)
    root = os.path.join(args.work_dir, "wineprefix", "drive_c", "Program Files", "Orvane")
    conf = os.path.join(root, "orvane_duvure.conf")
    log = os.path.join(args.work_dir, "agent.log")

    # The administrator's configuration, in Windows' line ends as an editor
    # there writes them.
    def administrator_conf(port):
        return agent_conf(args.work_dir, port, "msi-test").replace("\n", "\r\n").encode("utf-8")

    def install(port):
        write_bytes(conf, administrator_conf(port))
        return msiexec(wine, args, "/i", args.msi, agent_log=log, port=port)

    os.makedirs(root)
    port, _ = start_on_free_port(install)
    conf_text = administrator_conf(port)
    check_installed(args, wine, root, conf_text, product_code, args.version)

    # Windows Installer started the service: it answers on its port.
    port, conf_text = serve_installed(args, wine, log, conf, port, conf_text)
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
    port, edited = serve_installed(args, wine, log, conf, port, edited)
    check(query(args, port, "agent.hostname") == (0, "msi-edited\n"), "agent.hostname after the upgrade")

    stop_service(args, wine, log, port)
    msiexec(wine, args, "/x", args.next_msi)
    left = files_under(root)
    check(left == {"orvane_duvure.conf"}, "left after removal: %r" % sorted(left))
    check(read_bytes(conf) == edited, "the kept configuration lost its edits")
    for key in (SERVICE_KEY, SOURCE_KEY, UNINSTALL_KEY + next_code):
        check(registry_values(wine, args, key) is None, "%s is still there" % key)


PSK = "1f0e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0"
FIREWALL_ADD = ('advfirewall firewall add rule name="Orvane Agent" dir=in action=allow enable=yes profile=any'
                ' protocol=TCP localport=%d program="C:\\Program Files\\Orvane\\bin\\orvane_duvure.exe"'
                ' remoteip=%s')
FIREWALL_DELETE = 'advfirewall firewall delete rule name="Orvane Agent"'


def conf_lines(data):
    return data.decode("utf-8").split("\r\n")


def active_values(data):
    """{name: [values]} of the active lines of a configuration."""
    found = {}
    for line in conf_lines(data):
        if line and not line.startswith("#") and "=" in line:
            name, value = line.split("=", 1)
            found.setdefault(name.strip(), []).append(value.strip())
    return found


def run_properties(args, wine):
    root = os.path.join(args.work_dir, "wineprefix", "drive_c", "Program Files", "Orvane")
    conf = os.path.join(root, "orvane_duvure.conf")
    psk_file = os.path.join(root, "orvane_duvure.psk")
    agent_log = os.path.join(args.work_dir, "agent.log")
    product_code = check_package(args.msi, args.version)
    # What Wine's installer does not apply, the package's rows show: the
    # service starts delayed-automatic and restarts three times after 60 s,
    # failures counted afresh after a day; every property is secure.
    check(msi_table(args.msi, "MsiServiceConfig") == [["AgentDelayedStart", SERVICE, "5", "3", "1", "AgentProgram"]],
          "delayed start: %r" % msi_table(args.msi, "MsiServiceConfig"))
    check(msi_table(args.msi, "MsiServiceConfigFailureActions") ==
          [["AgentRecovery", SERVICE, "5", "86400", "", "", "1[~]1[~]1", "60000[~]60000[~]60000", "AgentProgram"]],
          "recovery: %r" % msi_table(args.msi, "MsiServiceConfigFailureActions"))
    check(["MsiConfigureServices", "", "5850"] in msi_table(args.msi, "InstallExecuteSequence"),
          "the service configuration is not applied")
    package_properties = dict(row[:2] for row in msi_table(args.msi, "Property"))
    secure = package_properties.get("SecureCustomProperties", "").split(";")
    check(all(name in secure for name in ("SERVER", "HOSTNAME", "TLSPSKVALUE", "FIREWALL", "INSTALLFOLDER")),
          "SecureCustomProperties: %r" % secure)
    check(package_properties.get("MsiHiddenProperties", "").split(";") == ["TLSPSKVALUE", "OrvApplyConfig"],
          "MsiHiddenProperties: %r" % package_properties.get("MsiHiddenProperties"))

    def properties(port):
        return ["SERVER=127.0.0.1", "HOSTNAME=msi-props", "LISTENPORT=%d" % port, "LISTENIP=127.0.0.1",
                "STARTAGENTS=2", "TIMEOUT=%d" % TIMEOUT, "LOGTYPE=file", "LOGFILE=" + windows_path(agent_log),
                "TLSACCEPT=unencrypted,psk", "TLSPSKIDENTITY=msi-psk", "TLSPSKVALUE=" + PSK, "FIREWALL=1"]

    # A value the agent refuses: the installation fails with the agent's
    # message, and nothing is installed.
    log = msiexec(wine, args, "/i", args.msi, properties(free_port()) + ["TIMEOUT=99"],
                  os.path.join(args.work_dir, "refused.log"), status=1)
    check('wrong value of "Timeout" in config file "C:\\Program Files\\Orvane\\orvane_duvure.conf", line' in log,
          "the refusal's message is not in the log:\n" + log[-3000:])
    check(not os.path.exists(root) or not files_under(root), "installed after a refusal: %r" % files_under(root))
    check(registry_values(wine, args, SERVICE_KEY) is None, "a service after a refusal")
    check(registry_values(wine, args, UNINSTALL_KEY + product_code) is None, "a product after a refusal")

    # The first installation: the properties are the service's configuration.
    port, log = start_on_free_port(lambda port: msiexec(wine, args, "/i", args.msi, properties(port),
                                                        os.path.join(args.work_dir, "install.log"), agent_log=agent_log,
                                                        port=port))
    installed = read_bytes(conf)
    values = active_values(installed)
    expected = {"Server": ["127.0.0.1"], "Hostname": ["msi-props"], "ListenPort": [str(port)],
                "ListenIP": ["127.0.0.1"], "StartAgents": ["2"], "Timeout": [str(TIMEOUT)], "LogType": ["file"],
                "LogFile": [windows_path(agent_log)], "TLSAccept": ["unencrypted,psk"],
                "TLSPSKIdentity": ["msi-psk"], "TLSPSKFile": [INSTALL_DIR + "\\orvane_duvure.psk"]}
    check(values == expected, "configuration after the installation: %r" % values)
    # Every comment of the package's own file is still there.
    package_conf = read_bytes(os.path.join(args.package_text, "service", "orvane_duvure.conf"))
    comments = [line for line in conf_lines(package_conf) if line.startswith("#")]
    check([line for line in conf_lines(installed) if line.startswith("#")] == comments, "comments changed")
    check(read_bytes(psk_file) == (PSK + "\r\n").encode(), "key file: %r" % read_bytes(psk_file))
    check(PSK.encode() not in installed, "the key is in the configuration")
    check(PSK not in log, "the key is in the installer's log")
    check(FIREWALL_ADD % (port, "127.0.0.1") in log, "no firewall rule in the log:\n" + log[-3000:])
    port, installed = serve_installed(args, wine, agent_log, conf, port, installed)
    check(query(args, port, "agent.hostname") == (0, "msi-props\n"), "agent.hostname")

    # The administrator adds lines of their own; a later run with a changed
    # SERVER changes only that line, and the service, started again, reads
    # the administrator's line too.
    # Windows Installer restarts nothing on such a run, so the package's own
    # step restarts a running service. Wine's reinstalls every component
    # and starts the service itself, failing when it runs: there the test
    # stops it first, as for the upgrade.
    edited = installed + b"# Added by the administrator.\r\nUserParameter=msi.admin,echo admin\r\n"
    write_bytes(conf, edited)
    stop_service(args, wine, agent_log, port)
    log = msiexec(wine, args, "/i", args.msi, ["SERVER=127.0.0.1,::1"], os.path.join(args.work_dir, "rerun.log"))
    check(b"\r\nServer=127.0.0.1\r\n" in edited, "the installed file has no Server line to change")
    rerun = read_bytes(conf)
    check(rerun == edited.replace(b"\r\nServer=127.0.0.1\r\n", b"\r\nServer=127.0.0.1,::1\r\n"),
          "the re-run changed more than Server:\n%s" % rerun.decode("utf-8"))
    port, rerun = serve_installed(args, wine, agent_log, conf, port, rerun)
    check(query(args, port, "msi.admin") == (0, "admin\n"), "msi.admin after the re-run")

    # An upgrade without properties leaves the file as it is.
    stop_service(args, wine, agent_log, port)
    msiexec(wine, args, "/i", args.next_msi, (), os.path.join(args.work_dir, "upgrade.log"))
    check(read_bytes(conf) == rerun, "the upgrade changed the configuration")
    port, rerun = serve_installed(args, wine, agent_log, conf, port, rerun)
    check(query(args, port, "msi.admin") == (0, "admin\n"), "msi.admin after the upgrade")

    # The removal takes the firewall rule away; the configuration and the
    # key stay, as every file the administrator's settings live in.
    stop_service(args, wine, agent_log, port)
    log = msiexec(wine, args, "/x", args.next_msi, (), os.path.join(args.work_dir, "remove.log"))
    check(FIREWALL_DELETE in log, "the removal did not remove the firewall rule")
    left = files_under(root)
    check(left == {"orvane_duvure.conf", "orvane_duvure.psk"}, "left after removal: %r" % sorted(left))
    check(registry_values(wine, args, SERVICE_KEY) is None, "the service is still there")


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
    parser.add_argument("--case", choices=("upgrade", "properties"), default="upgrade")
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
        (run_properties if args.case == "properties" else run)(args, wine)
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

"""Where the caller is, as real hosts start doors (played by hingeway-host,
whose profiles are those hosts' arrangements): a pseudo-terminal that is the
caller's with a DOOR32.SYS handle of -1 (and, by hand, one not open), a
socket handed over beside the host's console or beside its relay to the same
caller (and, by hand, beside pipes or a log), a drop file that says local on
a caller's terminal, a bare DORINFO speed, start-up errors and lines that
cannot be opened. The caller never gets the sysop's side: no screen of his,
no key of his, no shell."""
import os
import re
import select
import socket
import subprocess
import tempfile
import time
import unittest

from doorgame import drop_file
from harness import Sysop, door_pid, faketime_speed
from hosting_support import (BUILD, HOST_GREETING, HostCalls, PtyCaller, Site, TelnetCaller, finish, lose,
                             run_on_pty, unwrap_check)

# Text for the sysop alone: his screen, the status line, the correct numbers.
LOCAL_ONLY = (b"\x1b[?1049h", b"Correct Numbers", b"Local Screen Only", b"System Information",
              b"Tumblerock v1.3 - Node", b"Opening \"DOOR32.SYS\"")


def open_devices(pid):
    """What the process has open, by path."""
    targets = []
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            targets.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            pass
    return targets


class Relay:
    """The master side of a pseudo-terminal that is the door's standard input
    and output while its caller is elsewhere: what a host relays to him."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.received = b""

    def pump(self):
        while select.select([self.master], [], [], 0)[0]:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.received += data

    def send(self, data):
        os.write(self.master, data)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


class PlacementTest(HostCalls, unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)
        self.site.use_guide_control_file()
        # The sysop's shell, when his hot key reaches the door, leaves a mark.
        self.shell, self.marker = self.site.marking_shell()

    def argv(self):
        return [os.path.join(self.site.bin, "tumblerock"), "/N1", "/P" + os.path.join(self.site.root, "node1")]

    def env(self, **extra):
        return self.site.env(COMSPEC=self.shell, SHELL=self.shell, **extra)

    def start(self, stdin, stdout, pass_fds=(), **env):
        process = subprocess.Popen(self.argv(), cwd=self.site.door, env=self.env(**env), stdin=stdin,
                                   stdout=stdout, stderr=stdout, pass_fds=pass_fds, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def pty_caller(self):
        caller = PtyCaller()
        self.addCleanup(caller.close)
        return caller

    def host(self, profile, *options, console=None, alias="Jane Public", **env):
        """hingeway-host playing profile for telnet callers: the door started
        in its directory on the node the host lays out below the site, the
        sysop's shell marking; the host knows the caller by alias."""
        argv = [os.path.join(self.site.fast_bin, "tumblerock"), "/N{node}", "/P{dropdir}"]
        extra = ["--root", self.site.root, *(["--alias", alias] if alias else []), *options]
        return self.listening_host(profile, argv, self.site.door,
                                   self.site.host_env(COMSPEC=self.shell, SHELL=self.shell, **env), extra, console)

    def socket_pair(self):
        """(the door's end, the caller as a telnet client on the other)."""
        door_end, caller_end = socket.socketpair()
        self.addCleanup(door_end.close)
        caller = TelnetCaller(caller_end)
        self.addCleanup(caller.close)
        return door_end, caller

    def relay(self):
        relay = Relay()
        self.addCleanup(relay.close)
        return relay

    def assert_nothing_local(self, received, who):
        for text in LOCAL_ONLY:
            self.assertNotIn(text, received, f"{text!r} reached {who}")

    def assert_no_shell(self):
        time.sleep(0.5)
        self.assertFalse(os.path.exists(self.marker), "a caller's keys started the sysop's shell")

    def players(self):
        path = os.path.join(self.site.door, "TMBLR.DAT")
        with open(path, "rb") as f:
            return f.read()


class CallerOnTheDoorsTerminalTest(PlacementTest):
    """A host that runs the door on the caller's pseudo-terminal and gives no
    handle the door has: the terminal is the caller's line."""

    def check_play(self, caller, door_exit, at_the_entry=None):
        caller.play_to_entry()
        # No serial device that nobody named is opened.
        self.assertEqual([t for t in open_devices(door_pid(self.site.door)) if t.startswith("/dev/ttyS")], [])
        if at_the_entry:
            at_the_entry()
        caller.send("\x1bd")  # ALT-D as a terminal sends it
        self.assert_no_shell()
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(door_exit(), 0)
        self.assert_nothing_local(caller.received, "the caller")
        self.assertNotIn(b"Sysop dropping to Dos", caller.received)
        self.assertIn(b"JANE PUBLIC", self.players())

    def test_door32_with_handle_minus_1_or_one_not_open(self):
        # ENiGMA½'s io: stdio until mid-2026: comm type 2, handle -1.
        with self.subTest(handle=-1):
            host = self.host("enigma-stdio")
            self.check_play(self.call(host), host.door_exit)
        # A handle the door does not have (a host that closed it, as sudo
        # does) on the caller's terminal: no host's arrangement, made here.
        with self.subTest(handle=7):
            os.remove(os.path.join(self.site.door, "TMBLR.DAT"))
            self.site.node(1, handle=7)
            caller = self.pty_caller()
            process = subprocess.Popen(self.argv(), cwd=self.site.door, env=self.env(), stdin=caller.slave,
                                       stdout=caller.slave, stderr=caller.slave, start_new_session=True)
            self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
            caller.close_slave()
            self.check_play(caller, lambda: finish(process))

    def test_door_sys_naming_com1(self):
        # ENiGMA½'s DOOR.SYS for io: stdio, which names COM1.
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write("BBSTYPE DOORSYS\r\n")
        host = self.host("enigma-stdio", "--drop", "DOORSYS")

        def names_com1():
            with open(os.path.join(self.site.root, "drop", "node1", "DOOR.SYS"), "rb") as f:
                self.assertTrue(f.read().startswith(b"COM1:\r\n"))

        self.check_play(self.call(host), host.door_exit, names_com1)

    def test_with_nobody_who_could_be_the_caller_the_error_names_the_handle(self):
        self.site.node(1, handle=7)
        with tempfile.TemporaryFile() as out:
            process = self.start(subprocess.DEVNULL, out)
            self.assertEqual(finish(process), 0)
            out.seek(0)
            text = out.read()
        self.assertIn(b"ERROR: No line to the caller: DOOR32.SYS handle 7 is not open here, "
                      b"HINGEWAY_COM1 is not set", text)
        self.assertEqual(self.players(), b"")


class HandedOverSocketTest(PlacementTest):
    """A host that hands the door the caller's socket with a terminal on its
    standard input and output: MagickaBBS's console (Stdio = false), which
    the door cannot tell from a relay nobody reads; its relay to the same
    caller (Stdio = true). By hand: pipes, or a log, there."""

    def test_a_relay_terminal_gets_nothing_of_the_sysops(self):
        console = self.relay()
        host = self.host("magicka-socket", console=console)
        caller = self.call(host)
        caller.play_to_entry()
        console.send(b"\x1bd")  # ALT-D typed where the sysop's keyboard would be
        self.assert_no_shell()
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(host.door_exit(), 0)
        console.pump()
        self.assert_nothing_local(console.received, "the host's console")
        self.assertIn(b"JANE PUBLIC", self.players())

    def test_the_sysops_setting_puts_the_caller_on_the_terminal(self):
        # MagickaBBS's relay with the guide's setting.
        host = self.host("magicka-stdio", HINGEWAY_COM1="stdio")
        caller = self.call(host)
        caller.quit_game()
        self.assertEqual(host.door_exit(), 0)
        # Nothing from the door on the socket it was handed: the caller's
        # telnet is the host's greeting alone (a door on a socket opens its own).
        self.assertEqual(caller.negotiation, HOST_GREETING)
        self.assert_nothing_local(caller.received, "the caller")

    def test_a_terminal_the_sysop_says_is_his_gets_his_screen_keys_and_shell(self):
        console = self.relay()
        host = self.host("magicka-socket", console=console, HINGEWAY_SYSOP="stdio")
        caller = self.call(host)
        caller.play_to_entry()
        deadline = time.time() + 20
        while b"Correct Numbers" not in console.received:
            self.assertLess(time.time(), deadline, "the sysop's screen never showed the combination")
            console.pump()
            time.sleep(0.05)
        self.assertIn(b"\x1b[?1049h", console.received)
        console.send(b"\x1bd")
        caller.wait_for("Sysop dropping to Dos, please stand-by....")
        deadline = time.time() + 20
        while not os.path.exists(self.marker):
            self.assertLess(time.time(), deadline, "the sysop's shell never ran")
            console.pump()
            time.sleep(0.05)
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(host.door_exit(), 0)
        self.assert_nothing_local(caller.received, "the caller")

    def test_pipes_beside_the_socket_get_the_callers_text_and_give_no_keys(self):
        door_end, caller = self.socket_pair()
        self.site.node(1, handle=door_end.fileno())
        keys_read, keys_write = os.pipe()
        out_read, out_write = os.pipe()
        process = self.start(keys_read, out_write, pass_fds=[door_end.fileno()])
        os.close(keys_read)
        os.close(out_write)
        os.write(keys_write, b"\x1bd")
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        os.close(keys_write)
        copy = b""
        while True:
            data = os.read(out_read, 65536)
            if not data:
                break
            copy += data
        os.close(out_read)
        self.assertFalse(os.path.exists(self.marker), "bytes on the input pipe started the sysop's shell")
        self.assert_nothing_local(copy, "the output pipe")
        # The host's log has the caller's text, plain.
        self.assertIn(b"Do you have ANSI (Y/n): ", copy)
        self.assertIn(b"Returning you to your Renegade BBS...", copy)


    def test_handle_0_with_output_to_a_log_sends_the_caller_his_output(self):
        door_end, caller = self.socket_pair()
        self.site.node(1, handle=0)
        with tempfile.TemporaryFile() as log:
            process = self.start(door_end.fileno(), log)
            caller.quit_game()
            self.assertEqual(finish(process), 0)
            log.seek(0)
            copy = log.read()
        # The caller got his game on the socket; the log only a copy of it.
        self.assertIn(b"Returning you to your Renegade BBS...", caller.received)
        self.assertIn(b"Returning you to your Renegade BBS...", copy)
        self.assert_nothing_local(copy, "the log")
        self.assertNotIn(b"\xff", copy)  # no telnet negotiation in the log


class LocalDropFileOnACallersTerminalTest(PlacementTest):
    def test_comm_type_0_with_stdio_named_is_a_whole_game(self):
        # Synchronet's standard I/O: DOOR32.SYS comm type 0, handle -1.
        host = self.host("synchronet-stdio", HINGEWAY_COM1="stdio")
        caller = self.call(host)
        lose(caller)
        self.assertEqual(host.door_exit(), 0)
        self.assert_nothing_local(caller.received, "the caller")
        self.assertIn(b"JANE PUBLIC", self.players())

    def test_a_bare_dorinfo_speed_is_a_caller_on_line(self):
        # ENiGMA½'s DORINFO: the speed without "BAUD", its login name on both
        # name lines.
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write("BBSTYPE QUICK\r\n")
        host = self.host("enigma-stdio", "--drop", "DORINFO", alias=None, HINGEWAY_COM1="stdio")
        caller = self.call(host)

        def bare_speed():
            with open(os.path.join(self.site.root, "drop", "node1", "DORINFO1.DEF"), "rb") as f:
                self.assertEqual(f.read().split(b"\r\n")[3:5], [b"COM1", b"57600"])

        caller.play_to_entry()
        bare_speed()
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(host.door_exit(), 0)
        self.assertIn(b"JANE JANE", self.players())


class StartupErrorsTest(PlacementTest):
    """Start-up errors before the door knows whose its output is: readable
    in a host's log; the caller's line gets nothing."""

    def test_messages_reach_the_log_and_nothing_reaches_the_caller(self):
        def no_ctl():
            os.remove(os.path.join(self.site.door, "TMBLR.CTL"))

        def bad_type():
            with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
                f.write("BBSTYPE MYSTIC\r\n")

        def no_drop():
            os.remove(os.path.join(self.site.root, "node1", "DOOR32.SYS"))

        ctl = os.path.join(self.site.door, "TMBLR.CTL")
        with open(ctl, "rb") as f:
            pristine = f.read()
        for fault, message in ((no_ctl, b"ERROR: Configuration file, TMBLR.CTL, is missing!"),
                               (bad_type, b"ERROR: Invalid parameter"), (no_drop, b"ERROR: Cannot load DOOR32.SYS")):
            with self.subTest(message=message):
                with open(ctl, "wb") as f:
                    f.write(pristine)
                door_end, caller = self.socket_pair()
                self.site.node(1, handle=door_end.fileno())
                fault()
                with tempfile.TemporaryFile() as log:
                    process = self.start(subprocess.DEVNULL, log, pass_fds=[door_end.fileno()])
                    self.assertEqual(finish(process), 0)
                    log.seek(0)
                    text = log.read()
                door_end.close()
                self.assertIn(message + b"\n", text)
                self.assertNotIn(b"\x07", text)  # bells ring on a terminal, not in a log
                caller.pump(0.2)
                self.assertEqual(caller.received, b"")


class LineNotOpenedTest(PlacementTest):
    """A line that cannot be opened: the warning and the system's reason on
    the sysop's screen, and the reason in the door log's end line."""

    def test_each_reason_on_both_paths(self):
        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen(1)
        self.addCleanup(busy.close)
        busy_port = busy.getsockname()[1]
        refused = socket.socket()
        refused.bind(("127.0.0.1", 0))
        refused_port = refused.getsockname()[1]
        refused.close()
        cases = [
            ("/dev/ttyNOPE", "cannot open /dev/ttyNOPE: No such file or directory"),
            (f"listen:{busy_port}", f"127.0.0.1 port {busy_port} is already in use"),
            (f"tcp:127.0.0.1:{refused_port}", f"connect to 127.0.0.1:{refused_port}: Connection refused"),
        ]
        ctl = os.path.join(self.site.door, "TMBLR.CTL")
        with open(ctl) as f:
            internal = f.read()
        fossil = internal.replace("INTERNAL\n", "")
        for path, text in (("fossil", fossil), ("internal", internal)):
            for setting, reason in cases:
                with self.subTest(path=path, setting=setting):
                    log = os.path.join(self.site.root, "door.log")
                    if os.path.exists(log):
                        os.remove(log)
                    with open(ctl, "w", newline="") as f:
                        f.write(text.replace("\n", "\r\n") + f"LOGFILE {log}\r\n")
                    self.site.node(1)
                    env = {"PATH": self.env()["PATH"], "HINGEWAY_COM1": setting}
                    sysop = Sysop(self.argv(), self.site.door, env=env, record=True, state_dir=self.site.root,
                                  faketime=False)
                    self.addCleanup(sysop.close)
                    self.assertEqual(sysop.wait_exit(), 0)
                    # Everything drawn, without the drawing (positions, colours, blanks).
                    drawn = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|\s", "", sysop.recorded().decode("utf-8", "replace"))
                    # The FOSSIL's advice only where a FOSSIL could drive the line: a device.
                    if path == "fossil" and setting.startswith("/dev/"):
                        self.assertIn("Fossilwasnotinitializedproperly!", drawn)
                    else:
                        self.assertNotIn("Fossil", drawn)
                    self.assertIn(re.sub(r"\s", "", "COM1: " + reason), drawn)
                    # What stays on the sysop's terminal after the door.
                    screen = sysop.wait_for("SHELL-AFTER-DOOR")
                    self.assertIn("Carrier Dropped, returning to BBS.", screen)
                    self.assertIn("COM1: " + reason, screen)
                    with open(log) as f:
                        end = f.read().splitlines()[-1]
                    self.assertRegex(end, r" end: carrier lost, " + re.escape(reason) + ", exit code 0$")

    def test_listen_gives_up_when_nobody_comes(self):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        self.site.node(1)
        with tempfile.TemporaryFile() as log:
            # Fifteen minutes of the door's clock in a few seconds.
            process = subprocess.Popen(faketime_speed(300) + [os.path.join(BUILD, "tumblerock")] + self.argv()[1:],
                                       cwd=self.site.door, env=self.env(HINGEWAY_COM1=f"listen:{port}"),
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
            self.assertEqual(finish(process, timeout=60), 0)
            log.seek(0)
            text = log.read()
        self.assertIn(f"Waiting for a caller on 127.0.0.1 port {port}...".encode(), text)
        self.assertIn(f"COM1: no caller came to 127.0.0.1 port {port} within 15 minutes".encode(), text)


class NodeCheckTest(PlacementTest):
    """tumblerock --check: a node looked at as a play would, nothing written."""

    def listing(self):
        found = {}
        for top, dirs, files in os.walk(self.site.root):
            for name in files:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    found[path] = f.read()
        return found

    def check(self, **env):
        """The exit code and the report with each long line joined again
        (every line fits 80 columns: a longer one goes on, indented, below)."""
        before = self.listing()
        # The real clock: a check never waits, and file dates stay as they are.
        argv = [os.path.join(BUILD, "tumblerock")] + self.argv()[1:] + ["--check"]
        result = subprocess.run(argv, cwd=self.site.door, env=self.env(**env),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(self.listing(), before, "the check created or changed a file")
        report = result.stdout.decode()
        for line in report.splitlines():
            self.assertLess(len(line), 80, line)
            self.assertRegex(line, r"\A(ok    |note  |FAULT |      \S)")
        return result.returncode, unwrap_check(report)

    def test_a_good_node_and_each_fault(self):
        ctl = os.path.join(self.site.door, "TMBLR.CTL")
        cfg = os.path.join(self.site.door, "TMBLR.CFG")
        with open(ctl, "a", newline="") as f:
            f.write(f"LOGFILE {self.site.root}/logs/tumblerock.log\r\n")
        with open(ctl, "rb") as f:
            good_ctl = f.read()
        with open(cfg, "rb") as f:
            good_cfg = f.read()
        self.site.node(1)
        code, report = self.check(HINGEWAY_COM1="stdio")
        self.assertEqual(code, 0, report)
        for line in ("ok    TMBLR.CTL: BBSTYPE DOOR32, INTERNAL, sysop Alder Finch",
                     f"ok    drop file: {self.site.root}/node1/DOOR32.SYS: JANE PUBLIC, 60 min left, ANSI, node 1",
                     "ok    caller's line: COM1 stdio (HINGEWAY_COM1=stdio)",
                     "ok    sysop's side: no sysop side",
                     f"ok    users file: {self.site.data}/USERS.DAT: 4 records",
                     "ok    TMBLR.CFG: a prize of 30 minutes and 100 file points",
                     f"ok    door log: {self.site.root}/logs/tumblerock.log: can be written",
                     "ok    screen files: all seven here", "ok    a caller would be served"):
            self.assertIn(line, report)
        self.assertNotIn("FAULT", report)

        busy = socket.socket()
        busy.bind(("127.0.0.1", 0))
        busy.listen(1)
        self.addCleanup(busy.close)
        port = busy.getsockname()[1]

        def restore():
            with open(ctl, "wb") as f:
                f.write(good_ctl)
            with open(cfg, "wb") as f:
                f.write(good_cfg)
            self.site.node(1)

        def append(line):
            with open(ctl, "ab") as f:
                f.write(line.encode() + b"\r\n")

        def users_without_separator():
            with open(cfg, "wb") as f:
                f.write(f"{self.site.data}USERS.DAT\r\n30\r\n100\r\n".encode())

        faults = [
            (lambda: os.remove(ctl), {}, "FAULT TMBLR.CTL: missing here"),
            (lambda: append("BBSTYPE MYSTIC"), {}, "FAULT Invalid parameter (TMBLR.CTL line 11: BBSTYPE MYSTIC)"),
            (lambda: append("INACTIVITY -5"), {}, "FAULT Invalid parameter (TMBLR.CTL line 11: INACTIVITY -5)"),
            (lambda: os.remove(os.path.join(self.site.root, "node1", "DOOR32.SYS")), {},
             f"FAULT drop file: ERROR: Cannot load DOOR32.SYS ({self.site.root}/node1/DOOR32.SYS)"),
            (lambda: None, {}, "FAULT caller's line: ERROR: No line to the caller: HINGEWAY_COM1 is not set"),
            (lambda: None, {"HINGEWAY_COM1": "/dev/ttyNOPE"},
             "FAULT caller's line: COM1 /dev/ttyNOPE (HINGEWAY_COM1=/dev/ttyNOPE): not there"),
            (lambda: None, {"HINGEWAY_COM1": f"listen:{port}"}, f"127.0.0.1 port {port} is already in use"),
            # Mistakes in the setting, named as the door would name them.
            (lambda: None, {"HINGEWAY_COM1": "stdio,utf-8"},
             "FAULT caller's line: COM1 stdio,utf-8 (HINGEWAY_COM1=stdio,utf-8): ERROR: HINGEWAY_COM1: unknown "
             "option \"utf-8\""),
            (lambda: None, {"HINGEWAY_COM1": "stdio,UTF8"}, "ERROR: HINGEWAY_COM1: unknown option \"UTF8\""),
            (lambda: None, {"HINGEWAY_COM1": "tcp:nohost"}, "ERROR: HINGEWAY_COM1: \"tcp:nohost\" has no port"),
            (lambda: None, {"HINGEWAY_COM1": "tcp:127.0.0.1"}, "\"tcp:127.0.0.1\" has no port"),
            (lambda: None, {"HINGEWAY_COM1": "tcp:127.0.0.1:,raw"}, "\"tcp:127.0.0.1:\" has no port"),
            (lambda: None, {"HINGEWAY_COM1": "tcp:127.0.0.1:0"}, "port \"0\" is not a number from 1 to 65535"),
            (lambda: None, {"HINGEWAY_COM1": "listen:70000"}, "port \"70000\" is not a number from 1 to 65535"),
            (lambda: os.remove(cfg), {"HINGEWAY_COM1": "stdio"}, "FAULT TMBLR.CFG: Runtime error 2"),
            (users_without_separator, {"HINGEWAY_COM1": "stdio"},
             f"FAULT users file: {self.site.root}/renegade/dataUSERS.DAT: missing"),
        ]
        for make_fault, env, line in faults:
            with self.subTest(line=line):
                restore()
                make_fault()
                code, report = self.check(**env)
                self.assertEqual(code, 1, report)
                self.assertIn(line, report)
                self.assertIn("FAULT a caller would not be served", report)

    def test_a_players_file_from_an_earlier_day(self):
        self.site.node(1)
        players = os.path.join(self.site.door, "TMBLR.DAT")
        with open(players, "wb") as f:
            f.write(b"\x04JANE" + b" " * 36)
        stamp = time.time() - 3 * 24 * 3600
        os.utime(players, (stamp, stamp))
        code, report = self.check(HINGEWAY_COM1="stdio")
        day = time.strftime("%Y-%m-%d", time.localtime(stamp))
        self.assertIn(f"no maintenance since {day}: is /M in cron?", report)

    def test_todays_players_counted(self):
        self.site.node(1)
        players = os.path.join(self.site.door, "TMBLR.DAT")
        for count, said in ((1, "today's, 1 player\n"), (2, "today's, 2 players\n")):
            with self.subTest(count=count):
                with open(players, "wb") as f:
                    f.write((b"\x04JANE" + b" " * 36) * count)
                code, report = self.check(HINGEWAY_COM1="stdio")
                self.assertIn("ok    TMBLR.DAT: " + said, report)

    def test_a_game_day_from_the_future_is_noted(self):
        """With NEWDAY AUTO, a TMBLR.DAY ahead of today's date (a node or cron
        in another time zone, a clock that was set ahead) holds the new day
        back: the check says so."""
        self.site.node(1)
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "ab") as f:
            f.write(b"NEWDAY AUTO\r\n")
        today = time.strftime("%Y-%m-%d")
        tomorrow = time.strftime("%Y-%m-%d", time.localtime(time.time() + 24 * 3600))
        cases = [
            (tomorrow, f"note  TMBLR.DAY says {tomorrow}, a day after today here ({today}): no new day starts; "
                       "every node and cron must use the same time zone"),
            ("2999-01-01", f"note  TMBLR.DAY says 2999-01-01, later than today ({today}): no new day starts "
                           "until then; if the clock was wrong, remove TMBLR.DAY"),
            ("9999-99-99", "note  TMBLR.DAY says 9999-99-99, not a date: no new day starts"),
        ]
        for line, said in cases:
            with self.subTest(line=line):
                with open(os.path.join(self.site.door, "TMBLR.DAY"), "wb") as f:
                    f.write(line.encode() + b"\r\n")
                code, report = self.check(HINGEWAY_COM1="stdio")
                self.assertEqual(code, 0, report)
                self.assertIn(said, report)
        with open(os.path.join(self.site.door, "TMBLR.DAY"), "wb") as f:
            f.write(today.encode() + b"\r\n")
        code, report = self.check(HINGEWAY_COM1="stdio")
        self.assertNotIn("TMBLR.DAY", report)


if __name__ == "__main__":
    unittest.main()

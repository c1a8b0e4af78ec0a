"""The edges, as a hostile caller, a careless host and an auditor meet them:
a caller who stops reading cannot trap the door on either path and any kind
of line, and costs it nothing while it waits; a caller on a line that stands
for a modem gets his bytes at his own speed and in the order of the door's
pauses; the host gets its socket back as it handed it over; a program the
door starts cannot reach the caller's terminal; a setup run by root follows
only the sysop's links; the door log stays plain text."""
import errno
import fcntl
import os
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from doorgame import DoorTestCase
from harness import DOORSETUP, TUMBLEROCK, door_directory, door_pid
from hosting_support import PtyCaller, Site, TelnetCaller, door32_text, finish, guide_examples, win_within_six_plays
from test_line_flow import PATHS, door_sys_speed

THIS = os.path.abspath(__file__)
SPEEDUP = 10  # the harness runs the door under faketime "+0 x10"
STALL_LIMIT = 60  # seconds of door time a caller may take nothing
# One line, so no page prompt stops it; far more than any kind of line holds.
LONG_DOC = b"the vault's instructions, a long way down; " * 10000
TCP_NOTSENT_LOWAT = getattr(socket, "TCP_NOTSENT_LOWAT", 25)
F_GETPIPE_SZ = getattr(fcntl, "F_GETPIPE_SZ", 1032)
PIPE_SIZE = 65536  # a new pipe's


def cpu_seconds(pid):
    """Processor time the process has used, to the nanosecond."""
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0]) / 1e9


def log_lines(door):
    with open(door.path("door.log"), "rb") as f:
        return f.read()


class LineCaller:
    """The caller's end of one kind of line, raw bytes both ways: a local
    socket the door is handed as a descriptor, a pair of pipes as its
    standard input and output, or TCP the door connects out on."""

    KINDS = ("socket", "pipe", "tcp")

    def __init__(self, kind, door):
        self.kind, self.door = kind, door
        self.received = b""
        self.scratch = tempfile.mkdtemp(prefix="tmbedge")
        self.conn = self.read_fd = self.write_fd = None
        if kind == "tcp":
            # A small window, so what the door sends stays in its own queue.
            door.caller.server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        elif kind == "socket":
            path = os.path.join(self.scratch, "line")
            self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            self.server.bind(path)
            self.server.listen(1)
            door.argv = [sys.executable, THIS, "connect-unix", path, "5"] + door.argv
            door.env["HINGEWAY_COM1"] = "fd:5,raw"
        else:
            self.to_door, self.from_door = (os.path.join(self.scratch, n) for n in ("in", "out"))
            os.mkfifo(self.to_door)
            os.mkfifo(self.from_door)
            door.argv = ["sh", "-c", 'i=$1 o=$2; shift 2; exec "$@" <"$i" >"$o"', "sh", self.to_door,
                         self.from_door] + door.argv
            door.env["HINGEWAY_COM1"] = "stdio"

    def connect(self):
        """Once the door has started: takes up the caller's end."""
        if self.kind == "tcp":
            self.door.caller.accept()
            self.conn = self.door.caller.conn
        elif self.kind == "socket":
            self.server.settimeout(20)
            self.conn, _ = self.server.accept()
        else:
            self.read_fd = os.open(self.from_door, os.O_RDONLY | os.O_NONBLOCK)
            deadline = time.time() + 20
            while self.write_fd is None:
                try:
                    self.write_fd = os.open(self.to_door, os.O_WRONLY | os.O_NONBLOCK)
                except OSError as e:
                    if e.errno != errno.ENXIO or time.time() > deadline:
                        raise
                    time.sleep(0.02)
        if self.conn is not None:
            self.conn.setblocking(False)

    def pump(self, timeout=0.05):
        fd = self.conn.fileno() if self.conn is not None else self.read_fd
        if not select.select([fd], [], [], timeout)[0]:
            return False
        try:
            data = self.conn.recv(65536) if self.conn is not None else os.read(self.read_fd, 65536)
        except (BlockingIOError, InterruptedError):
            return False
        except OSError:
            data = b""
        self.received += data
        return bool(data)

    def wait_for(self, needle, timeout=20):
        deadline = time.time() + timeout
        while needle not in self.received:
            if time.time() > deadline:
                raise AssertionError(f"{self.kind}: the caller never received {needle!r}; "
                                     f"the last bytes: {self.received[-300:]!r}")
            self.pump()

    def send(self, data):
        if self.conn is not None:
            self.conn.sendall(data)
        else:
            os.write(self.write_fd, data)

    def close(self):
        for end in (self.conn, getattr(self, "server", None)):
            if end is not None:
                end.close()
        for fd in (self.read_fd, self.write_fd):
            if fd is not None:
                os.close(fd)
        shutil.rmtree(self.scratch, ignore_errors=True)


class StalledCallerTest(DoorTestCase):
    """A caller who stops reading in the middle of a long screen file."""

    FILES = {"PLAYER.DOC": LONG_DOC}

    def stall(self, path, kind):
        """Starts the door, takes the caller into the instructions and stops
        reading there; returns the door, the caller, the door's process and
        when the caller stopped."""
        door = self.start(start=False, control_extra=PATHS[path] + ("LOGFILE door.log",))
        caller = LineCaller(kind, door)
        self.addCleanup(caller.close)
        door.start()
        caller.connect()
        caller.wait_for(b"Do you have ANSI (Y/n): ")
        caller.send(b"Y")
        caller.wait_for(b"Do you need Instructions (y/N): ")
        caller.send(b"Y")
        caller.wait_for(b"the vault's instructions, a long way down; " * 20)
        stopped = time.time()
        return door, caller, door_pid(door.dir), stopped

    def test_the_door_lets_a_caller_who_takes_nothing_go_at_the_stall_limit_and_waits_idle(self):
        for path in PATHS:
            for kind in LineCaller.KINDS:
                with self.subTest(path=path, kind=kind):
                    door, caller, pid, stopped = self.stall(path, kind)
                    time.sleep(1)
                    cpu, wall = cpu_seconds(pid), time.time()
                    time.sleep(3)
                    share = (cpu_seconds(pid) - cpu) / (time.time() - wall)
                    self.assertLess(share, 0.001, f"{share:.3%} of a core while the door waits for the caller")
                    self.assertEqual(door.finish(timeout=30), 0)
                    waited = (time.time() - stopped) * SPEEDUP
                    self.assertGreater(waited, STALL_LIMIT - 15)
                    self.assertLess(waited, STALL_LIMIT + 60)
                    self.assertTrue(door.sysop.terminal_restored())
                    self.assertIn(b" end: carrier lost, exit code 0\n", log_lines(door))
                    if kind == "pipe":  # the host's pipe as big as it came
                        self.assertEqual(fcntl.fcntl(caller.read_fd, F_GETPIPE_SZ), PIPE_SIZE)
                    door.sysop.close()

    def test_sigterm_ends_a_door_held_by_a_caller_who_takes_nothing(self):
        for path in PATHS:
            for kind in LineCaller.KINDS:
                with self.subTest(path=path, kind=kind):
                    door, _, pid, _ = self.stall(path, kind)
                    time.sleep(2)  # well into the stall: twenty seconds of the door's time
                    asked = time.time()
                    os.kill(pid, signal.SIGTERM)
                    self.assertEqual(door.finish(timeout=30), 0)
                    self.assertLess(time.time() - asked, 5)
                    self.assertTrue(door.sysop.terminal_restored())
                    self.assertIn(b" end: signal SIGTERM, exit code 0\n", log_lines(door))
                    door.sysop.close()


class ModemSpeedTest(DoorTestCase):
    """A pseudo-terminal named as the device stands for a caller's modem: he
    gets the bytes at the drop file's speed, and they come in the order of
    the door's pauses."""

    def start_on_pty(self, path, speed, files):
        door = self.start(start=False, control_extra=PATHS[path], files=files)
        door_sys_speed(door, speed)
        caller = PtyCaller()
        self.addCleanup(caller.close)
        door.env["HINGEWAY_COM1"] = caller.slave_name
        door.start()
        return door, caller

    @staticmethod
    def arrivals(caller, needles, timeout=30):
        """When each needle first reached the caller (time.time())."""
        seen = {}
        deadline = time.time() + timeout
        while len(seen) < len(needles) and time.time() < deadline:
            caller.pump(0.005)
            for needle in needles:
                if needle not in seen and needle in caller.received:
                    seen[needle] = time.time()
        missing = [n for n in needles if n not in seen]
        if missing:
            raise AssertionError(f"never received {missing!r}; the last bytes: {caller.received[-300:]!r}")
        return [seen[n] for n in needles]

    def test_a_9600_caller_reads_the_line_before_a_pause_before_the_pause(self):
        # A title screen longer than the door keeps in flight: the line before
        # the five seconds is still queued when the pause begins.
        title = b"\x1b[1;31m" + b"=" * 4000 + b"\r\n"
        for path in PATHS:
            with self.subTest(path=path):
                door, caller = self.start_on_pty(path, 9600, {"tmb.ans": title})
                caller.wait_for("Do you have ANSI (Y/n): ")
                caller.send("Y")
                tested, making = self.arrivals(caller, [b"Tested with Renegade v04-01", b"Making new vault number"])
                gap = (making - tested) * SPEEDUP
                self.assertGreater(gap, 4.0)
                self.assertLess(gap, 6.0)
                door.sysop.close()

    def test_a_115200_caller_gets_a_screen_file_at_his_speed(self):
        doc = b"<<DOC-BEGIN>>" + b"the vault's instructions at modem speed; " * 1000 + b"<<DOC-END>>"  # 41 KB
        for path in PATHS:
            with self.subTest(path=path):
                door, caller = self.start_on_pty(path, 115200, {"PLAYER.DOC": doc})
                caller.wait_for("Do you have ANSI (Y/n): ")
                caller.send("Y")
                caller.wait_for("Do you need Instructions (y/N): ")
                caller.send("Y")
                first, last = self.arrivals(caller, [b"<<DOC-BEGIN>>", b"<<DOC-END>>"])
                rate = len(doc) / ((last - first) * SPEEDUP)
                self.assertGreater(rate, 5000, f"{rate:.0f} characters a second")
                door.sysop.close()


def socket_options(sock, tcp):
    if tcp:
        return {"no delay": sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY),
                "low-water mark": sock.getsockopt(socket.IPPROTO_TCP, TCP_NOTSENT_LOWAT)}
    return {"send buffer": sock.getsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF)}


class HostSocketTest(unittest.TestCase):
    """DOOR32.SYS hands the door the host's own socket: after the door it
    carries the host's traffic with the host's settings."""

    def test_the_hosts_socket_comes_back_with_its_send_buffer_and_low_water_mark(self):
        for path in PATHS:
            for kind in ("local", "tcp"):
                with self.subTest(path=path, kind=kind):
                    site = Site()
                    self.addCleanup(site.close)
                    control = guide_examples()["tmblr-ctl"].replace("INTERNAL\n", "INTERNAL\n" if PATHS[path] else "")
                    with open(os.path.join(site.door, "TMBLR.CTL"), "w", newline="") as f:
                        f.write(control.replace("\n", "\r\n"))
                    if kind == "tcp":
                        listener = socket.create_server(("127.0.0.1", 0))
                        caller_end = socket.create_connection(listener.getsockname())
                        host_end, _ = listener.accept()
                        listener.close()
                        host_end.setsockopt(socket.IPPROTO_TCP, TCP_NOTSENT_LOWAT, 12345)
                    else:
                        host_end, caller_end = socket.socketpair()
                        host_end.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 50000)
                    self.addCleanup(host_end.close)
                    before = socket_options(host_end, kind == "tcp")
                    node = site.node(1, drop_text=door32_text(handle=host_end.fileno()))
                    process = subprocess.Popen(["tumblerock", "/N1", "/P" + node], cwd=site.door, env=site.env(),
                                               pass_fds=[host_end.fileno()], stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
                    caller = TelnetCaller(caller_end)
                    self.addCleanup(caller.close)
                    caller.quit_game()
                    self.assertEqual(finish(process), 0)
                    self.assertEqual(socket_options(host_end, kind == "tcp"), before)


class ControllingTerminalTest(unittest.TestCase):
    def test_a_prize_command_never_reaches_the_callers_terminal(self):
        # The caller's pseudo-terminal is the door's standard input and output
        # and its controlling terminal, as a host that starts doors with
        # forkpty leaves it. The command writes to /dev/tty and reads from it,
        # as a password prompt in the sysop's script would.
        site = Site()
        self.addCleanup(site.close)
        os.remove(os.path.join(site.data, "USERS.DAT"))
        command = os.path.join(site.root, "prize.sh")
        with open(command, "w") as f:
            f.write("#!/bin/sh\necho 'Password for the prize:' >/dev/tty\nread answer </dev/tty\n"
                    f"echo ran >{site.root}/prize-ran\nexit 0\n")
        os.chmod(command, 0o755)
        with open(os.path.join(site.door, "TMBLR.CTL"), "w", newline="") as f:
            f.write(guide_examples()["tmblr-ctl"].replace("\n", "\r\n") + f"PRIZECOMMAND {command}\r\n")
        site.node(1)
        script = site.script("stdio")

        def play():
            for name in ("TMBLR.DAT", "TMBWIN.DAT"):
                if os.path.exists(os.path.join(site.door, name)):
                    os.remove(os.path.join(site.door, name))
            caller = PtyCaller()
            self.addCleanup(caller.close)
            process = subprocess.Popen(["sh", script, "1"], cwd=site.root, env=site.env(), stdin=caller.slave,
                                       stdout=caller.slave, stderr=caller.slave, start_new_session=True,
                                       preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
            self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
            caller.close_slave()
            return caller, process

        caller = win_within_six_plays(play)
        self.assertTrue(os.path.exists(os.path.join(site.root, "prize-ran")))
        self.assertNotIn(b"Password for the prize", caller.received)


SETUP_ANSWERS = b"TMBLR.CTL\nAlder\nFinch\nThe Test BBS\nDOOR32\n1\nY\nY\n"
CONTROL_FILE = (b"SYSOPFIRST Alder\r\nSYSOPLAST Finch\r\nBBSNAME The Test BBS\r\nBBSTYPE DOOR32\r\nCOMPORT 1\r\n"
                b"INTERNAL\r\nSTATUS ON\r\nSTATFORE 0\r\nSTATBACK 7\r\n")
PRIZE_ANSWERS = b"RGDATA/\n15\n250\n"
PRIZE_FILE = b"RGDATA/USERS.DAT\r\n15\r\n250\r\n"
NOBODY = 65534


@unittest.skipUnless(os.geteuid() == 0, "the setups as root, with another user's links")
class SetupAsRootTest(unittest.TestCase):
    """Root runs the setups in the door's directory, which the door's user
    (here nobody) may write."""

    TOOLS = [  # (file, command, answers, what it writes)
        ("TMBLR.CTL", [DOORSETUP], SETUP_ANSWERS, CONTROL_FILE),
        ("TMBLR.CFG", [TUMBLEROCK, "/C"], PRIZE_ANSWERS, PRIZE_FILE),
    ]

    def setUp(self):
        self.dir = door_directory()
        self.outside = tempfile.mkdtemp(prefix="tmbroot")
        for d in (self.dir, self.outside):
            self.addCleanup(shutil.rmtree, d, True)
        for name in ("TMBLR.CTL", "TMBLR.CFG"):
            os.remove(os.path.join(self.dir, name))
        os.chmod(self.dir, 0o777)
        self.secret = os.path.join(self.outside, "root-only")
        with open(self.secret, "wb") as f:
            f.write(b"SECRET\n")
        os.chmod(self.secret, 0o600)

    def run_tool(self, command, answers):
        result = subprocess.run(command, cwd=self.dir, input=answers, capture_output=True, timeout=30)
        return result.returncode, result.stdout.decode("cp437")

    def link(self, name, to, owner):
        path = os.path.join(self.dir, name)
        if os.path.lexists(path):
            os.remove(path)
        os.symlink(to, path)
        os.lchown(path, owner, owner)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_only_the_sysops_links_are_followed(self):
        for name, command, answers, written in self.TOOLS:
            with self.subTest(name=name, case="another user's link to a root-only file"):
                self.link(name, self.secret, NOBODY)
                code, output = self.run_tool(command, answers)
                self.assertEqual(code, 5, output)
                self.assertIn(f"Runtime error 5: File access denied ({name})", output)
                self.assertIn(f"Refused: {name} is a symbolic link owned by nobody", output)
                self.assertEqual(self.read(self.secret), b"SECRET\n")
            for owner, who in ((NOBODY, "another user's"), (0, "root's own")):
                with self.subTest(name=name, case=f"{who} link to nothing"):
                    self.link(name, os.path.join(self.outside, "ld.so.preload"), owner)
                    code, output = self.run_tool(command, answers)
                    self.assertEqual(code, 5, output)
                    self.assertEqual(os.listdir(self.outside), ["root-only"])
            with self.subTest(name=name, case="root's own link"):
                shared = os.path.join(self.outside, "shared-" + name.lower())
                with open(shared, "wb") as f:
                    f.write(b"OLD\r\n")
                self.link(name, shared, 0)
                code, output = self.run_tool(command, answers)
                self.assertEqual(code, 0, output)
                self.assertEqual(self.read(shared), written)
                self.assertTrue(os.path.islink(os.path.join(self.dir, name)))
                os.remove(os.path.join(self.dir, name))
                os.remove(shared)

    def test_a_read_only_file_is_refused_for_root_too(self):
        for name, command, answers, _ in self.TOOLS:
            with self.subTest(name=name):
                path = os.path.join(self.dir, name)
                with open(path, "wb") as f:
                    f.write(b"KEEP\r\n")
                os.chmod(path, 0o444)
                code, output = self.run_tool(command, answers)
                self.assertEqual(code, 5, output)
                self.assertIn(f"Runtime error 5: File access denied ({name})", output)
                self.assertEqual(self.read(path), b"KEEP\r\n")
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o444)
                os.remove(path)

    def test_a_killed_setup_leaves_no_work_file_and_the_next_removes_an_old_one(self):
        for name, command, answers, written in self.TOOLS:
            with self.subTest(name=name):
                # Killed in the middle of the interview.
                setup = subprocess.Popen(command, cwd=self.dir, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                         stderr=subprocess.DEVNULL)
                first_answer = answers.split(b"\n")[0] + b"\n"
                setup.stdin.write(first_answer)
                setup.stdin.flush()
                shown, deadline = b"", time.time() + 20
                while shown.count(b"->") < 2 and b"MINUTES" not in shown and time.time() < deadline:
                    if select.select([setup.stdout], [], [], 0.05)[0]:
                        shown += os.read(setup.stdout.fileno(), 4096)
                setup.kill()
                setup.wait()
                setup.stdin.close()
                setup.stdout.close()
                self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith("." + name)), [])
                # One left by a setup killed while it wrote, and one of another user's.
                stale, others = (os.path.join(self.dir, f".{name}.{s}") for s in ("aB3xY9", "Zz99Yy"))
                for path in (stale, others):
                    with open(path, "wb") as f:
                        f.write(b"half")
                os.chown(others, NOBODY, NOBODY)
                code, output = self.run_tool(command, answers)
                self.assertEqual(code, 0, output)
                self.assertEqual(self.read(os.path.join(self.dir, name)), written)
                self.assertFalse(os.path.exists(stale))
                self.assertTrue(os.path.exists(others))
                os.remove(others)


class DoorLogTest(DoorTestCase):
    def test_a_callers_name_reaches_the_log_in_utf8_and_never_as_a_control_code(self):
        # CP437's cent sign is byte 9Bh, which a terminal taking C1 control
        # codes reads as CSI: "[2J" after it would clear the sysop's screen.
        # The log is UTF-8: the cent sign is written as the character it is
        # (C2 A2), and nothing in the log is a control code but its line ends.
        door = self.start(first="JANE\u00a2[2J", control_extra=["LOGFILE door.log"])
        door.expect(b"Do you have ANSI (Y/n): ")
        door.send("n")
        door.rest()
        self.assertEqual(door.finish(), 0)
        log = log_lines(door)
        self.assertIn(" start: JANE\u00a2[2J PUBLIC, ".encode(), log)
        self.assertNotIn(b"\x9b", log)
        text = log.decode("utf-8")
        self.assertFalse(any(ord(c) < 0x20 and c != "\n" or 0x7F <= ord(c) <= 0x9F for c in text), text)


def connect_unix(path, fd, command):
    """Runs command with a connection to the local socket at path as
    descriptor fd (as a host hands one over)."""
    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    conn.connect(path)
    if conn.fileno() != fd:
        os.dup2(conn.fileno(), fd)
    os.set_inheritable(fd, True)
    os.execvp(command[0], command)


if __name__ == "__main__":
    if sys.argv[1:2] == ["connect-unix"]:
        connect_unix(sys.argv[2], int(sys.argv[3]), sys.argv[4:])
    unittest.main()

"""What the hosting tests need beyond harness.py: the guide's examples,
hingeway-host playing a BBS host for a telnet caller or a script (its
profiles are the one description of each host's arrangement), a telnet
caller, a caller on a pseudo-terminal, and the sysop's tmux pane on a
socket of our own.
"""
import glob
import os
import re
import select
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import uuid

from doorgame import ARRANGEMENTS

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.environ.get("TUMBLEROCK_SOURCE", os.path.join(HERE, "..", "..")))
BUILD = os.path.abspath(os.environ.get("TUMBLEROCK_BUILD", os.path.join(SOURCE, "build")))
GUIDE = os.path.join(SOURCE, "docs", "hosting.md")
# The guide's examples name this root; the tests put a scratch directory there.
GUIDE_ROOT = "/srv/bbs"
TMUX_SOCKET = os.environ.get("TUMBLEROCK_E2E_TMUX", "tumblerock") + "-hosting"
HOST = os.path.join(BUILD, "hingeway-host")
# The door's pauses ten times faster with faketime's library preloaded into
# the door's own process: the faketime wrapper would stand between a
# host's signal (or its kill at the end) and the door.
PRELOAD = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
FAST = ["env", f"LD_PRELOAD={PRELOAD[0]}", "FAKETIME=+0 x10"] if shutil.which("faketime") and PRELOAD else []


def run_checked(argv, timeout=900, **kw):
    """Runs argv to its end; fails with the end of its output when it fails."""
    result = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kw)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed:\n{result.stdout[-3000:]}\n{result.stderr[-3000:]}")
    return result


def install_library(stage):
    """The library and its development files installed into stage, as a
    packager's DESTDIR install does: stage/usr/..."""
    for component in ("runtime", "dev"):
        run_checked(["cmake", "--install", BUILD, "--prefix", "/usr", "--component", component],
                    env=dict(os.environ, DESTDIR=stage))


def staged_pkg_config_env(stage):
    """pkg-config finds hingeway.pc in the scratch root (and only there); the
    file finds its own prefix from where it lies, so no sysroot is given, as
    an author of a non-/usr prefix sets only PKG_CONFIG_PATH."""
    libdirs = [d for d in ("/usr/lib/x86_64-linux-gnu/pkgconfig", "/usr/lib/pkgconfig", "/usr/share/pkgconfig")
               if os.path.isdir(d)]
    env = {k: v for k, v in os.environ.items() if not k.startswith("PKG_CONFIG")}
    return dict(env, PKG_CONFIG_LIBDIR=os.pathsep.join([os.path.join(stage, "usr/lib/pkgconfig")] + libdirs))


def unwrap_check(report):
    """tumblerock --check's report with each long line joined again: every
    line fits 80 columns, a longer one going on, indented, below, broken
    after a "/" of a path, else at a blank."""
    if isinstance(report, bytes):
        return unwrap_check(report.decode("utf-8", "replace")).encode()
    return re.sub(r"\n {6}(?=\S)", " ", re.sub(r"(?<=/)\n {6}(?=\S)", "", report))


def guide_examples(path=GUIDE):
    """The fenced blocks of the guide tagged <!-- example: NAME -->, by name."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    found = {}
    for m in re.finditer(r"<!-- example: ([\w-]+) -->\s*\n```[\w]*\n(.*?)```", text, re.S):
        if m.group(1) in found:
            raise AssertionError(f"example {m.group(1)} appears twice in the guide")
        found[m.group(1)] = m.group(2)
    return found


class Site:
    """A scratch /srv/bbs: the door's directory (a copy of demo/), node drop
    directories, Renegade's data directory with the demo's USERS.DAT, and a
    bin directory whose tumblerock runs the build under faketime."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tmbhost")
        self.door = os.path.join(self.root, "doors", "tumblerock")
        shutil.copytree(os.path.join(SOURCE, "demo"), self.door)
        self.data = os.path.join(self.root, "renegade", "data")
        os.makedirs(self.data)
        shutil.move(os.path.join(self.door, "USERS.DAT"), os.path.join(self.data, "USERS.DAT"))
        with open(os.path.join(self.door, "TMBLR.CFG"), "w") as f:
            f.write(self.data + "/USERS.DAT\r\n30\r\n100\r\n")
        os.makedirs(os.path.join(self.root, "logs"))
        self.bin = os.path.join(self.root, "bin")
        os.makedirs(self.bin)
        faketime = "faketime -f '+0 x10' " if shutil.which("faketime") else ""
        # For doors a host started: faketime's library in the door's own process.
        self.fast_bin = os.path.join(self.root, "fast-bin")
        os.makedirs(self.fast_bin)
        for directory, prefix in ((self.bin, faketime), (self.fast_bin, shlex.join(FAST) + " " if FAST else "")):
            for name in ("tumblerock", "doorsetup"):
                wrapper = os.path.join(directory, name)
                with open(wrapper, "w") as f:
                    f.write(f"#!/bin/sh\nexec {prefix}{shlex.quote(os.path.join(BUILD, name))} \"$@\"\n")
                os.chmod(wrapper, 0o755)

    def use_guide_control_file(self):
        """TMBLR.CTL as the guide shows doorsetup writing it."""
        with open(os.path.join(self.door, "TMBLR.CTL"), "w", newline="") as f:
            f.write(guide_examples()["tmblr-ctl"].replace("\n", "\r\n"))

    def marking_shell(self):
        """A command interpreter for the sysop's hot key that only leaves a
        mark: (its path, the mark's path)."""
        mark = os.path.join(self.root, "shell-ran")
        shell = os.path.join(self.root, "shell.sh")
        with open(shell, "w") as f:
            f.write(f"#!/bin/sh\ntouch {mark}\n")
        os.chmod(shell, 0o755)
        return shell, mark

    def localize(self, text):
        return text.replace(GUIDE_ROOT, self.root)

    def example(self, name, replace=()):
        text = self.localize(guide_examples()[name])
        for old, new in replace:
            if old not in text:
                raise AssertionError(f"{old!r} is not in the guide's example {name}")
            text = text.replace(old, new)
        return text

    def script(self, name, replace=()):
        path = os.path.join(self.root, name + ".sh")
        with open(path, "w") as f:
            f.write(self.example(name, replace))
        return path

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWAY_")}
        env.update(PATH=self.bin + os.pathsep + env.get("PATH", "/usr/bin:/bin"),
                   LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm")
        env.update(extra)
        return env

    def host_env(self, **extra):
        """env() for a door a host starts: its tumblerock preloads faketime."""
        env = self.env(**extra)
        env["PATH"] = self.fast_bin + os.pathsep + env["PATH"]
        return env

    def node(self, number, drop_text=None, comm_type=None, handle=None):
        """Writes the node's DOOR32.SYS: the guide's sample, with CR LF line
        ends, optionally another comm type, handle or name."""
        path = os.path.join(self.root, f"node{number}")
        os.makedirs(path, exist_ok=True)
        lines = (drop_text or guide_examples()["door32-sys"]).split("\n")
        if comm_type is not None:
            lines[0] = str(comm_type)
        if handle is not None:
            lines[1] = str(handle)
        with open(os.path.join(path, "DOOR32.SYS"), "w", newline="") as f:
            f.write("\r\n".join(lines))
        return path

    def read(self, *parts, mode="rb"):
        with open(os.path.join(self.root, *parts), mode) as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def door32_text(name="Jane Public", comm_type=2, handle=-1, node=1, alias=""):
    lines = guide_examples()["door32-sys"].split("\n")
    lines[0], lines[1], lines[5], lines[6], lines[10] = str(comm_type), str(handle), name, alias, str(node)
    return "\n".join(lines)


# ---- callers ----

class Caller:
    """Bytes from the door, gathered by pump(); wait_for() bounded."""

    def __init__(self):
        self.received = b""
        self.gone = False

    def wait_for(self, data, timeout=20):
        if isinstance(data, str):
            data = data.encode("cp437")
        deadline = time.time() + timeout
        while time.time() < deadline:
            if data in self.received:
                return
            if not self.pump(0.05) and self.gone:
                break
        if data in self.received:
            return
        raise AssertionError(f"the caller never received {data!r}; the last bytes: {self.received[-500:]!r}")

    def play_to_entry(self):
        """Answers the ANSI and instructions questions; stops at the vault's entry prompt."""
        self.wait_for("Do you have ANSI (Y/n): ")
        self.send("Y")
        self.wait_for("Do you need Instructions (y/N): ")
        self.send("n")
        self.wait_for("Enter correct combation : ")

    def enter(self, digits, answer):
        self.send(digits)
        self.wait_for("Accept this entry (Yes/no/quit)? ")
        self.send(answer)

    def quit_game(self):
        self.play_to_entry()
        self.enter("1234", "q")
        self.wait_for("Returning you to your Renegade BBS...")


class TelnetCaller(Caller):
    """A telnet client on a connected socket: answers the door's
    negotiation (binary both ways, the door echoes and suppresses go-ahead)
    and keeps the data apart from the commands."""

    IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
    ACCEPTED = {0, 1, 3}  # binary, echo, suppress go-ahead

    def __init__(self, sock):
        super().__init__()
        self.sock = sock
        self.sock.setblocking(False)
        self.state = None
        self.verb = None
        self.negotiation = []  # (verb, option) received

    def pump(self, timeout=0.05):
        readable, _, _ = select.select([self.sock], [], [], timeout)
        if not readable:
            return False
        try:
            data = self.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return False
        except OSError:
            data = b""
        if not data:
            self.gone = True
            return False
        for b in data:
            self.feed(b)
        return True

    def feed(self, b):
        if self.state is None:
            if b == self.IAC:
                self.state = "iac"
            else:
                self.received += bytes([b])
        elif self.state == "iac":
            if b == self.IAC:
                self.received += bytes([b])
                self.state = None
            elif b in (self.DO, self.DONT, self.WILL, self.WONT):
                self.verb, self.state = b, "option"
            elif b == self.SB:
                self.state = "sb"
            else:
                self.state = None
        elif self.state == "option":
            self.negotiation.append((self.verb, b))
            self.answer(self.verb, b)
            self.state = None
        elif self.state == "sb":
            if b == self.IAC:
                self.state = "sb-iac"
        elif self.state == "sb-iac":
            self.state = None if b == self.SE else "sb"

    def answer(self, verb, option):
        ok = option in self.ACCEPTED
        reply = {self.WILL: self.DO if ok else self.DONT, self.DO: self.WILL if ok and option == 0 else self.WONT,
                 self.WONT: None, self.DONT: None}[verb]
        if reply is not None:
            try:
                self.sock.sendall(bytes([self.IAC, reply, option]))
            except OSError:  # the other side has hung up
                self.gone = True

    def send(self, text):
        data = text.encode("cp437") if isinstance(text, str) else text
        self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class PtyCaller(Caller):
    """The caller's terminal: the master side of a pseudo-terminal whose
    other side is the door's standard input and output, or a device the door
    opens by name."""

    def __init__(self):
        super().__init__()
        self.master, self.slave = os.openpty()
        self.slave_name = os.ttyname(self.slave)

    def pump(self, timeout=0.05):
        readable, _, _ = select.select([self.master], [], [], timeout)
        if not readable:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:  # EIO: nobody has the other side open any more
            data = b""
        if not data:
            self.gone = True
            return False
        self.received += data
        return True

    def send(self, text):
        os.write(self.master, text.encode("cp437") if isinstance(text, str) else text)

    def close_slave(self):
        if self.slave >= 0:
            os.close(self.slave)
            self.slave = -1

    def close(self):
        self.close_slave()
        os.close(self.master)


def run_on_pty(site, argv, caller, env, cwd=None):
    """Starts argv with the caller's pseudo-terminal as its standard input,
    output and error and controlling terminal."""
    process = subprocess.Popen(argv, cwd=cwd or site.root, env=env, stdin=caller.slave, stdout=caller.slave,
                               stderr=caller.slave, start_new_session=True)
    caller.close_slave()
    return process


def finish(process, timeout=30):
    """The door's exit code once it has ended: a process of ours, or the
    next door a hingeway-host started (HostSays)."""
    if isinstance(process, HostSays):
        return process.door_exit(timeout)
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError("the door did not end in time")

# ---- plays without the sysop's screen ----

def hint_digits(received):
    """The shuffled digits the caller is shown (row 14)."""
    found = re.findall(rb"\x1b\[14;4f(?:\x1b\[[0-9;]*m)*((?: \d){4})", received)
    return found[-1].replace(b" ", b"").decode() if found else ""


def lose(caller):
    """Five entries that cannot be right: a digit not in the combination."""
    caller.play_to_entry()
    wrong = next(d for d in "0123456789" if d not in hint_digits(caller.received)) * 4
    for attempt in range(5):
        caller.enter(wrong, "y")
        if attempt < 4:
            caller.wait_for(f"{5 - attempt - 1} Left")
    caller.wait_for("The bank security guards have caught you!")
    caller.wait_for(" Press Any Key ")
    caller.send(" ")
    caller.wait_for("Returning you to your Renegade BBS...")


def wait_after(caller, mark, *needles, timeout=20):
    """Waits for any of needles among the bytes received after mark; returns it."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for needle in needles:
            if needle in caller.received[mark:]:
                return needle
        if not caller.pump(0.05) and caller.gone:
            break
    raise AssertionError(f"none of {needles!r} came; the last bytes: {caller.received[-500:]!r}")


def win_by_hint(caller, choice):
    """Without the sysop's screen: tries the combinations the hint can be an
    arrangement of (five of at most six), then takes prize choice. True when
    the vault opened; a lost game is played to its closing screen."""
    caller.play_to_entry()
    hint = hint_digits(caller.received)
    candidates = []
    for arrangement in ARRANGEMENTS:
        digits = [""] * 4
        for shown, place in enumerate(arrangement):
            digits[place] = hint[shown]
        if "".join(digits) not in candidates:
            candidates.append("".join(digits))
    for entry in candidates[:5]:
        mark = len(caller.received)
        caller.send(entry)
        wait_after(caller, mark, b"Accept this entry (Yes/no/quit)? ")
        mark = len(caller.received)
        caller.send("y")
        if wait_after(caller, mark, b"Congradulations you did it!", b"  WRONG ") != b"  WRONG ":
            caller.wait_for(" Press Any Key ")
            caller.send(" ")
            caller.wait_for("Your choices are 1 or 2 : ")
            caller.send(choice)
            return True
        wait_after(caller, mark, b"Enter correct combation : ", b"The bank security guards have caught you!")
    caller.wait_for("The bank security guards have caught you!")
    caller.wait_for(" Press Any Key ")
    caller.send(" ")
    caller.wait_for("Returning you to your Renegade BBS...")
    return False



def win_within_six_plays(start):
    """Plays until the vault opens: start() begins a play and returns its
    (caller, process). The hint leaves one arrangement in six untried, so six
    plays open it. The winner takes the time bank and reads his prize from
    the user file; returns his caller."""
    for _ in range(6):
        caller, process = start()
        won = win_by_hint(caller, "1")
        if won:
            caller.wait_for("Found username JANE PUBLIC!")
            caller.wait_for(" Press Any Key ")
            caller.send(" ")
            caller.wait_for("Returning you to your Renegade BBS...")
        code = finish(process)
        if code != 0:
            raise AssertionError(f"the door ended with exit code {code}")
        if won:
            return caller
    raise AssertionError("six plays and not one opened the vault")


def connect_when_listening(port, timeout=20):
    """A telnet caller on 127.0.0.1:port, once a door listens there."""
    deadline = time.time() + timeout
    while True:
        try:
            return TelnetCaller(socket.create_connection(("127.0.0.1", port), timeout=5))
        except OSError:
            if time.time() > deadline:
                raise AssertionError("the door never listened")
            time.sleep(0.1)



# ---- the sysop's terminal ----

def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", TMUX_SOCKET, *args], check=check, capture_output=True, text=True)


class SysopPane:
    """An 80x25 tmux pane running a command; its exit code is kept in a file."""

    def __init__(self, argv, cwd, env):
        self.name = "h" + uuid.uuid4().hex[:8]
        self.status_file = os.path.join(cwd, ".exit-" + self.name)
        exports = " ".join(f"{k}={shlex.quote(v)}" for k, v in env.items())
        script = (f"cd {shlex.quote(cwd)}; env -i {exports} {' '.join(shlex.quote(a) for a in argv)}; "
                  f"echo $? > {shlex.quote(self.status_file)}.tmp; "
                  f"mv {shlex.quote(self.status_file)}.tmp {shlex.quote(self.status_file)}; sleep 600")
        tmux("new-session", "-d", "-s", self.name, "-x", "80", "-y", "25", "bash", "--norc", "-c", script)

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.name, check=False).stdout.split("\n")

    def wait_for(self, pattern, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            text = "\n".join(self.screen())
            m = re.search(pattern, text)
            if m:
                return m
            time.sleep(0.05)
        raise AssertionError(f"{pattern!r} did not appear on the sysop's screen:\n" + "\n".join(self.screen()))

    def type(self, text):
        tmux("send-keys", "-t", self.name, "-l", text)

    def wait_exit(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if os.path.exists(self.status_file):
                with open(self.status_file) as f:
                    return int(f.read().strip())
            time.sleep(0.05)
        raise AssertionError("the door did not end; the sysop's screen:\n" + "\n".join(self.screen()))

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)


# ---- hingeway-host playing a BBS host ----

# What hingeway-host's telnet greeting asks of every caller before the door
# starts: it will echo, suppress go-ahead and send binary; he should send
# binary and tell his window size.
HOST_GREETING = [(TelnetCaller.WILL, 1), (TelnetCaller.WILL, 3), (TelnetCaller.WILL, 0), (TelnetCaller.DO, 0),
                 (TelnetCaller.DO, 31)]
# How hingeway-host tells the end of each door it started.
ENDING = re.compile(r"the door (?:ended|was still running)[^\n]*?(?:exit code (\d+)|ended by (SIG\w+))")
LISTENING = re.compile(r"waiting for a call on 127\.0\.0\.1 port (\d+)")


def host_argv(profile, command, caller, extra=(), host=None):
    """hingeway-host's command line: the profile, its options, the caller
    (--listen ... or --script ...), then the door's command."""
    return [host or HOST, "--host", profile, *extra, *caller, "--", *command]


class HostSays:
    """What a running hingeway-host has said so far (text()), with the
    endings of its doors taken one at a time."""

    endings = 0

    def text(self):
        raise NotImplementedError

    def wait_said(self, pattern, timeout=30):
        deadline = time.time() + timeout
        while True:
            m = re.search(pattern, self.text())
            if m:
                return m
            if time.time() > deadline:
                raise AssertionError(f"hingeway-host never said {pattern!r}:\n{self.text()[-3000:]}")
            time.sleep(0.05)

    def door_exit(self, timeout=30):
        """The next door's end as hingeway-host tells it: its exit code, or
        "ended by SIG..." for a signal."""
        deadline = time.time() + timeout
        while True:
            found = list(ENDING.finditer(self.text()))
            if len(found) > self.endings:
                m = found[self.endings]
                self.endings += 1
                return int(m.group(1)) if m.group(1) else "ended by " + m.group(2)
            if time.time() > deadline:
                raise AssertionError("hingeway-host never said the door ended:\n" + self.text()[-3000:])
            time.sleep(0.05)

    def call(self, timeout=20):
        """A telnet caller on the port hingeway-host listens on, back once
        he has answered the host's greeting and the door has started."""
        port = int(self.wait_said(LISTENING).group(1))
        started = self.text().count("the door starts:")
        caller = TelnetCaller(socket.create_connection(("127.0.0.1", port), timeout=10))
        deadline = time.time() + timeout
        while self.text().count("the door starts:") == started:
            if time.time() > deadline:
                caller.close()
                raise AssertionError("the door never started:\n" + self.text()[-3000:])
            caller.pump(0.05)
        return caller


class ListeningHost(HostSays):
    """hingeway-host --listen playing a profile for telnet callers, each
    call starting the door's command in cwd. Its own standard input, output
    and error (the host's console, where a profile gives the door the
    host's own) are console's pseudo-terminal when given (a PtyCaller or a
    relay the test reads), else /dev/null and a pipe."""

    def __init__(self, profile, command, cwd, env, extra=(), console=None):
        self.console = console
        self.said = b""
        # On a console other hosts share, what this one said is what came after its start.
        self.mark = len(console.received) if console is not None else 0
        argv = host_argv(profile, command, ["--listen", "127.0.0.1:0"], extra)
        if console is not None:
            self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=console.slave, stdout=console.slave,
                                            stderr=console.slave, start_new_session=True)
        else:
            self.process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
            os.set_blocking(self.process.stdout.fileno(), False)

    def text(self):
        if self.console is not None:
            self.console.pump()
            return self.console.received[self.mark:].decode("latin-1")
        try:
            while True:
                chunk = self.process.stdout.read(65536)
                if not chunk:
                    break
                self.said += chunk
        except (BlockingIOError, ValueError):
            pass
        return self.said.decode("utf-8", "replace")

    def close(self):
        """Stops it (SIGTERM: a door still running is hung up on first)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()


class HostCalls:
    """For a test case: hingeway-host listening, and its callers, each ended
    with the test."""

    def listening_host(self, profile, command, cwd, env, extra=(), console=None):
        host = ListeningHost(profile, command, cwd, env, extra, console)
        self.addCleanup(host.close)
        return host

    def call(self, host):
        caller = host.call()
        self.addCleanup(caller.close)
        return caller


class HostPane(SysopPane, HostSays):
    """hingeway-host in a sysop's tmux pane, listening for telnet callers
    unless caller says otherwise (() for the local profile, whose door runs
    on the pane itself): the pane is the host's console, which profiles such
    as magicka-socket give the door."""

    def __init__(self, profile, command, cwd, env, extra=(), caller=("--listen", "127.0.0.1:0")):
        super().__init__(host_argv(profile, command, caller, extra), cwd, env)

    def text(self):
        # Wrapped lines joined, the history too; and while the door draws on
        # the alternate screen, the normal screen it put aside.
        shown = tmux("capture-pane", "-p", "-J", "-S", "-", "-t", self.name, check=False).stdout
        aside = tmux("capture-pane", "-p", "-J", "-a", "-q", "-t", self.name, check=False).stdout
        return aside + shown


class HostRun:
    """One run of hingeway-host with a scripted caller, to its end: its exit
    code, what it said, what the caller received. With console, hingeway-
    host's standard input, output and error are that pseudo-terminal (read
    as the run goes), and out is what it showed."""

    def __init__(self, work, profile, command, script, cwd, env, extra=(), timeout=120, host=None, console=None):
        script_file = os.path.join(work, "script.txt")
        with open(script_file, "w") as f:
            f.write(script)
        self.received_file = os.path.join(work, "received.bin")
        if os.path.exists(self.received_file):
            os.remove(self.received_file)
        argv = host_argv(profile, command, ["--script", script_file, "--received", self.received_file], extra, host)
        started = time.time()
        if console is None:
            result = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=timeout)
            self.code = result.returncode
            self.out = result.stdout.decode("utf-8", "replace")
            self.err = result.stderr.decode("utf-8", "replace")
        else:
            mark = len(console.received)
            process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=console.slave, stdout=console.slave,
                                       stderr=console.slave, start_new_session=True)
            while process.poll() is None:
                if time.time() - started > timeout:
                    process.kill()
                    process.wait()
                    raise AssertionError("hingeway-host did not end in time")
                console.pump()
                time.sleep(0.02)
            console.pump()
            self.code = process.returncode
            self.out = console.received[mark:].decode("latin-1").replace("\r\n", "\n")
            self.err = ""
        self.seconds = time.time() - started
        self.received = b""
        if os.path.exists(self.received_file):
            with open(self.received_file, "rb") as f:
                self.received = f.read()

    def door_exit(self):
        """The door's end as hingeway-host told it (see HostSays.door_exit)."""
        m = ENDING.search(self.out)
        if not m:
            raise AssertionError(f"hingeway-host did not say how the door ended:\n{self}")
        return int(m.group(1)) if m.group(1) else "ended by " + m.group(2)

    def __str__(self):
        return f"exit {self.code}\n{self.out}\n{self.err}\nreceived (end): {self.received[-800:]!r}"


# A caller who answers Tumblerock's first questions and leaves through the
# vault's quit (what Caller.quit_game does), as a hingeway-host script.
QUIT_GAME_SCRIPT = """expect Do you have ANSI (Y/n):
send Y
expect Do you need Instructions (y/N):
send n
expect Enter correct combation :
send 1234
expect Accept this entry (Yes/no/quit)?
send q
expect Returning you to your Renegade BBS...
"""

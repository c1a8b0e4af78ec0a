"""Runs the real programs as a sysop and a caller would meet them.

The sysop's terminal is a tmux pane (a real terminal emulator); the caller
is a TCP peer on 127.0.0.1 that the door connects out to (HINGEWAY_COM<n>
set to tcp:...). Time can be compressed with faketime, so the door's
pauses pass quickly without any switch in the product.
"""
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import uuid

BUILD = os.environ.get("TUMBLEROCK_BUILD", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SOURCE = os.environ.get("TUMBLEROCK_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
TUMBLEROCK = os.path.abspath(os.path.join(BUILD, "tumblerock"))
DOORSETUP = os.path.abspath(os.path.join(BUILD, "doorsetup"))
# The door's pauses run ten times faster under faketime.
FAKETIME = ["faketime", "-f", "+0 x10"] if shutil.which("faketime") else []


# Runs that must not disturb each other's panes can each take a socket of their own.
TMUX_SOCKET = os.environ.get("TUMBLEROCK_E2E_TMUX", "tumblerock-e2e")


def faketime_speed(factor):
    """The faketime prefix for another speed-up than the usual ten times."""
    return ["faketime", "-f", f"+0 x{factor}"] if FAKETIME else []


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-L", TMUX_SOCKET, *args], check=check,
                          capture_output=True, text=True)


class SgrCell:
    __slots__ = ("char", "fg", "bg", "bold", "blink")

    def __init__(self, char, fg, bg, bold, blink):
        self.char, self.fg, self.bg, self.bold, self.blink = char, fg, bg, bold, blink


def parse_ansi_line(line):
    """Cells of one captured line: (char, fg, bg, bold, blink), fg/bg as ANSI
    numbers (30-37/90-97 foregrounds, 40-47 backgrounds, None for default)."""
    cells = []
    fg = bg = None
    bold = blink = False
    i = 0
    while i < len(line):
        m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
        if m:
            params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
            for p in params:
                if p == 0:
                    fg = bg = None
                    bold = blink = False
                elif p == 1:
                    bold = True
                elif p == 5:
                    blink = True
                elif p == 22:
                    bold = False
                elif p == 25:
                    blink = False
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    fg = p
                elif p == 39:
                    fg = None
                elif 40 <= p <= 47:
                    bg = p
                elif p == 49:
                    bg = None
            i += len(m.group(0))
            continue
        if line[i] == "\x1b":
            m = re.match(r"\x1b\[[0-9;?]*[A-Za-z]", line[i:])
            i += len(m.group(0)) if m else 1
            continue
        cells.append(SgrCell(line[i], fg, bg, bold, blink))
        i += 1
    return cells


class Sysop:
    """A tmux pane (80x25 unless told otherwise) running one command in a working directory.

    faketime may also be a faketime prefix (see faketime_speed). With record
    set, everything the pane receives is kept, so the last screen the program
    drew can be read even after it has left its alternate screen."""

    def __init__(self, argv, cwd, env=None, rows=25, faketime=True, record=False, state_dir=None, columns=80):
        self.name = "t" + uuid.uuid4().hex[:8]
        self.cwd = cwd
        # Where the pane keeps its own notes (exit code, terminal settings);
        # elsewhere than cwd when the program's directory may be full.
        state_dir = state_dir or cwd
        self.status_file = os.path.join(state_dir, ".exit-" + self.name)
        self.stty_before = os.path.join(state_dir, ".stty-before-" + self.name)
        self.stty_after = os.path.join(state_dir, ".stty-after-" + self.name)
        full_env = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "xterm-256color"}
        # A sanitized build's settings reach the program in the pane too.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                full_env[name] = os.environ[name]
        full_env.update(env or {})
        exports = " ".join(f"{k}={shlex.quote(v)}" for k, v in full_env.items())
        prefix = faketime if isinstance(faketime, list) else (FAKETIME if faketime else [])
        command = prefix + list(argv)
        self.rows, self.columns = rows, columns
        self.record_file = os.path.join(state_dir, ".pane-" + self.name) if record else None
        go_file = os.path.join(state_dir, ".go-" + self.name)
        # A recorded pane waits until the recording runs before it starts anything.
        wait_go = (f"while [ ! -e {shlex.quote(go_file)} ]; do sleep 0.01; done; " if record else "")
        script = (f"{wait_go}cd {shlex.quote(cwd)}; stty -g > {shlex.quote(self.stty_before)}; "
                  f"echo SHELL-BEFORE-DOOR; env {exports} {' '.join(shlex.quote(a) for a in command)}; "
                  f"echo $? > {shlex.quote(self.status_file)}.tmp; "
                  f"stty -g > {shlex.quote(self.stty_after)}; "
                  f"mv {shlex.quote(self.status_file)}.tmp {shlex.quote(self.status_file)}; "
                  f"echo SHELL-AFTER-DOOR; sleep 600")
        tmux("new-session", "-d", "-s", self.name, "-x", str(columns), "-y", str(rows), "bash", "--norc", "-c",
             script)
        if record:
            tmux("pipe-pane", "-t", self.name, "-o", f"cat >> {shlex.quote(self.record_file)}")
            open(go_file, "w").close()

    def screen(self):
        return tmux("capture-pane", "-p", "-t", self.name).stdout.split("\n")

    def screen_text(self):
        return "\n".join(self.screen())

    def cells(self, row):
        """Cells of a 1-based row with their colours."""
        lines = tmux("capture-pane", "-p", "-e", "-t", self.name).stdout.split("\n")
        return parse_ansi_line(lines[row - 1]) if row - 1 < len(lines) else []

    def row(self, row):
        lines = self.screen()
        return lines[row - 1] if row - 1 < len(lines) else ""

    def keys(self, *keys):
        tmux("send-keys", "-t", self.name, *keys)

    def type(self, text):
        tmux("send-keys", "-t", self.name, "-l", text)

    def wait_for(self, text, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.screen_text()
            if (text.search(screen) if hasattr(text, "search") else text in screen):
                return screen
            if self.finished():
                screen = self.screen_text()
                if (text.search(screen) if hasattr(text, "search") else text in screen):
                    return screen
                break
            time.sleep(0.05)
        raise AssertionError(f"{text!r} did not appear; the screen shows:\n{self.screen_text()}")

    def finished(self):
        return os.path.exists(self.status_file)

    def wait_exit(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.finished():
                with open(self.status_file) as f:
                    return int(f.read().strip())
            time.sleep(0.05)
        raise AssertionError("the program did not end; the screen shows:\n" + self.screen_text())

    def terminal_restored(self):
        with open(self.stty_before) as a, open(self.stty_after) as b:
            return a.read() == b.read()

    def recorded(self):
        """Everything the pane has received so far (record=True)."""
        with open(self.record_file, "rb") as f:
            return f.read()

    def final_screen(self, timeout=10):
        """The last screen the program drew before it gave the terminal back
        (record=True): the recording up to the program's leaving of its
        alternate screen, replayed into a fresh pane of the same size."""
        data = self.recorded()
        cut = data.rfind(b"\x1b[?1049l")
        if cut >= 0:
            data = data[:cut]
        return replay(data, self.record_file + ".replay", rows=self.rows, columns=self.columns, timeout=timeout)

    def resize(self, columns, rows):
        """The sysop resizes his terminal window."""
        tmux("resize-window", "-t", self.name, "-x", str(columns), "-y", str(rows))
        self.rows, self.columns = rows, columns

    def close(self):
        tmux("kill-session", "-t", self.name, check=False)


def replay(data, path, rows=25, columns=80, timeout=10):
    """The screen a terminal of that size shows after taking in data, byte for
    byte as it came (a fresh tmux pane; path is a scratch file for the bytes)."""
    done = path + ".done"
    with open(path, "wb") as f:
        f.write(data)
    name = "r" + uuid.uuid4().hex[:8]
    tmux("new-session", "-d", "-s", name, "-x", str(columns), "-y", str(rows), "bash", "--norc", "-c",
         f"stty -opost; cat {shlex.quote(path)}; touch {shlex.quote(done)}; sleep 600")
    try:
        deadline = time.time() + timeout
        while not os.path.exists(done):
            if time.time() > deadline:
                raise AssertionError("the recorded screen could not be replayed")
            time.sleep(0.02)
        # The pane may still be taking in the last bytes: wait until it is still.
        screen = None
        while time.time() < deadline:
            time.sleep(0.05)
            now = tmux("capture-pane", "-p", "-t", name).stdout
            if now == screen:
                break
            screen = now
        return screen
    finally:
        tmux("kill-session", "-t", name, check=False)


class Caller:
    """The caller's end of the line: the door connects to it."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(1)
        self.port = self.server.getsockname()[1]
        self.conn = None
        self.received = b""

    def spec(self, raw=True):
        return f"tcp:127.0.0.1:{self.port}" + (",raw" if raw else "")

    def accept(self, timeout=20):
        self.server.settimeout(timeout)
        self.conn, _ = self.server.accept()
        self.conn.settimeout(0.05)

    def pump(self):
        if not self.conn:
            self.accept()
        try:
            while True:
                data = self.conn.recv(65536)
                if not data:
                    break
                self.received += data
        except (socket.timeout, BlockingIOError):
            pass
        except OSError:
            pass

    def wait_for(self, data, timeout=20):
        if isinstance(data, str):
            data = data.encode("cp437")
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.pump()
            if data in self.received:
                return self.received
            time.sleep(0.02)
        raise AssertionError(f"the caller never received {data!r}; got the last: {self.received[-400:]!r}")

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        if not self.conn:
            self.accept()
        self.conn.sendall(data)

    def hang_up(self):
        if self.conn:
            self.conn.close()
            self.conn = None

    def close(self):
        self.hang_up()
        self.server.close()


def door_pid(directory, timeout=20):
    """The door running in directory, found by its working directory, so a
    signal meant for it never reaches another test's door."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if (os.readlink(f"/proc/{pid}/cwd") == os.path.realpath(directory)
                        and os.path.realpath(os.readlink(f"/proc/{pid}/exe")) == os.path.realpath(TUMBLEROCK)):
                    return int(pid)
            except OSError:
                continue
        time.sleep(0.05)
    raise AssertionError("the door is not running")


def door_directory(extra=None):
    """A scratch copy of demo/ (the ready-to-play door directory)."""
    path = tempfile.mkdtemp(prefix="tumblerock-e2e-")
    demo = os.path.join(SOURCE, "demo")
    if os.path.isdir(demo):
        shutil.copytree(demo, path, dirs_exist_ok=True)
    for name, contents in (extra or {}).items():
        mode = "wb" if isinstance(contents, bytes) else "w"
        with open(os.path.join(path, name), mode) as f:
            f.write(contents)
    return path

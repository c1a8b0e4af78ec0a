"""BBSDEV.DRP as hosts write it, end to end, by the sysop's guide's examples:
Tumblerock played with the caller on standard input and output (a
pseudo-terminal, no sysop's side), on a socket handed over (the character
set on line 12: UTF-8 with no setting), and at the sysop's own terminal
(local); a file the door refuses, and a FIFO it never waits on;
HINGEWAY_UTF8=auto with a terminal that answers (tmux) and one that never
does (CP437 within the bound, time compressed by faketime); and the window
size a telnet client tells changing the size the library reports."""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from harness import Sysop
from hosting_support import (BUILD, LISTENING, SOURCE, HostCalls, HostPane, PtyCaller, Site, TelnetCaller,
                             finish, guide_examples, host_argv, lose, run_on_pty, unwrap_check)

# Text for the sysop alone.
LOCAL_ONLY = (b"\x1b[?1049h", b"Correct Numbers", b"Local Screen Only", b"System Information",
              b"Tumblerock v1.3 - Node", b"Opening \"BBSDEV.DRP\"")
PROBE = b"\r\x1b[6n\xc3\xa4\x1b[6n"


def bbsdev_text(comm="stdio", parameter="", alias="Jane Public", charset="IBM437", display="N",
                version="1.0", columns="80", rows="24", node="1"):
    """The guide's BBSDEV.DRP with some of its lines replaced, CR LF."""
    lines = guide_examples()["bbsdev-drp"].rstrip("\n").split("\n")
    assert len(lines) == 19, lines
    for index, value in ((0, version), (1, comm), (2, parameter), (3, alias), (5, columns), (6, rows),
                         (11, charset), (17, node), (18, display)):
        lines[index] = value
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


class BbsdevTest(HostCalls, unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)
        self.site.use_guide_control_file()
        control = os.path.join(self.site.door, "TMBLR.CTL")
        with open(control, newline="") as f:
            text = f.read()
        with open(control, "w", newline="") as f:
            f.write(text.replace("BBSTYPE DOOR32", "BBSTYPE BBSDEV") + "LOGFILE door.log\r\n")

    def drop(self, name="bbsdev.drp", **lines):
        """Writes a BBSDEV.DRP in node 1's directory; returns its path."""
        directory = os.path.join(self.site.root, "node1")
        os.makedirs(directory, exist_ok=True)
        path = os.path.join(directory, name)
        with open(path, "wb") as f:
            f.write(bbsdev_text(**lines))
        return path

    def pty_caller(self):
        caller = PtyCaller()
        self.addCleanup(caller.close)
        return caller

    def on_pty(self, caller, script="bbsdev-script", **env):
        process = run_on_pty(self.site, ["sh", self.site.script(script), "1"], caller, self.site.env(**env))
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def host(self, profile, *options, **env):
        """hingeway-host playing profile for telnet callers, the guide's script
        as the door's start; the host knows the caller by her name."""
        return self.listening_host(profile, ["sh", self.site.script("bbsdev-script"), "{node}"], self.site.root,
                                   self.site.host_env(**env),
                                   ["--root", self.site.root, "--alias", "Jane Public", *options])

    def assert_nothing_local(self, received):
        for text in LOCAL_ONLY:
            self.assertNotIn(text, received)

    def players(self):
        return self.site.read("doors", "tumblerock", "TMBLR.DAT")

    def log(self):
        return self.site.read("doors", "tumblerock", "door.log").decode("cp437")


class StatedLineTest(BbsdevTest):
    def test_stdio_on_the_callers_pseudo_terminal_with_no_sysop_side(self):
        # A host writing BBSDEV.DRP with channel stdio, the caller on the door's terminal.
        path = os.path.join(self.site.root, "node1", "BBSDEV.DRP")
        host = self.host("bbsdev-stdio")
        caller = self.call(host)
        lose(caller)
        self.assertEqual(finish(host), 0)
        self.assert_nothing_local(caller.received)
        self.assertIn(b"\xdb", caller.received)  # IBM437: the door's CP437 as it is
        self.assertNotIn(b"\x1b[6n", caller.received)  # nobody set auto: his terminal is not asked
        self.assertIn(b"JANE PUBLIC", self.players())
        self.assertIn("start: JANE PUBLIC, " + path + ", COM1 stdio", self.log())

    def test_a_socket_handed_over_with_utf8_on_line_12_gets_utf8_with_no_setting(self):
        door_end, caller_end = socket.socketpair()
        handle = door_end.fileno()
        path = self.drop(comm="socket", parameter=str(handle), charset="UTF-8", display="N")
        process = subprocess.Popen(["sh", self.site.script("bbsdev-script"), "1"], cwd=self.site.root,
                                   env=self.site.env(BBSDEV_DRP=path), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   pass_fds=[door_end.fileno()], start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        door_end.close()
        caller = TelnetCaller(caller_end)
        self.addCleanup(caller.close)
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        while caller.pump(0.2):
            pass
        self.assertIn("█".encode(), caller.received)
        self.assertNotIn(b"\xdb", caller.received)
        self.assertNotIn(b"\x0c", caller.received)  # the form feed as clear-screen and home
        self.assertIn(b"\x1b[2J\x1b[H", caller.received)
        self.assertTrue(caller.received.endswith(b"\x1b[0m"), caller.received[-40:])
        self.assert_nothing_local(caller.received)
        self.assertIn("start: JANE PUBLIC, %s, COM1 fd:%d" % (path, handle), self.log())

    def test_a_socket_with_an_operator_side_display_shows_the_sysop_his_screen(self):
        # hingeway-host's bbsdev-socket in the sysop's pane: BBSDEV.DRP says
        # socket 3 with an operator-side display, in BBSDEV_DRP; the door's
        # standard input and output are the host's, the pane.
        # A sanitized build's settings reach the pane too.
        env = {k: v for k, v in self.site.host_env().items()
               if k in ("PATH", "LANG", "LC_ALL", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")}
        env.update(TERM="xterm-256color")
        sysop = HostPane("bbsdev-socket", ["sh", self.site.script("bbsdev-script"), "{node}"], self.site.root, env,
                         ["--root", self.site.root])
        self.addCleanup(sysop.close)
        caller = sysop.call()
        self.addCleanup(caller.close)
        caller.play_to_entry()
        sysop.wait_for(r"Correct Numbers: \d \d \d \d")
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(sysop.door_exit(), 0)
        self.assert_nothing_local(caller.received)
        drop = os.path.join(self.site.root, "node1", "BBSDEV.DRP")
        self.assertIn(" start: JANE, " + drop + ", COM1 fd:3", self.log())

    def test_local_is_the_sysops_own_game_at_his_terminal(self):
        # hingeway-host's local profile on the sysop's terminal (the pane): BBSDEV.DRP says local.
        path = os.path.join(self.site.root, "node1", "BBSDEV.DRP")
        argv = host_argv("local", ["sh", self.site.script("bbsdev-script"), "{node}"], (),
                         ["--root", self.site.root, "--drop", "BBSDEV", "--alias", "Jane Public"])
        sysop = Sysop(argv, self.site.root, env={"PATH": self.site.host_env()["PATH"]}, faketime=False)
        self.addCleanup(sysop.close)
        sysop.wait_for("Do you have ANSI (Y/n):")
        sysop.type("Y")
        sysop.wait_for("Do you need Instructions (y/N):")
        sysop.type("n")
        sysop.wait_for("Enter correct combation")
        # Played under the alias, with the combination shown as for any player but the sysop.
        self.assertIn("JANE PUBLIC", sysop.row(25))
        sysop.wait_for(re.compile(r"Correct Numbers: \d \d \d \d"))
        sysop.type("1234")
        sysop.wait_for("Accept this entry (Yes/no/quit)?")
        sysop.type("q")
        self.assertEqual(sysop.wait_exit(), 0)
        self.assertRegex(sysop.screen_text(), r"the door ended on its own after [0-9.]+ s: exit code 0")
        self.assertTrue(sysop.terminal_restored())
        self.assertIn(b"JANE PUBLIC", self.players())
        self.assertIn("start: JANE PUBLIC, " + path + ", local", self.log())


class RefusedTest(BbsdevTest):
    def test_a_file_the_door_cannot_use_stops_it_naming_the_line(self):
        cases = [
            ({"version": "2.0"}, "BBSDEV.DRP line 1: format 2.0, this door reads 1.x"),
            ({"comm": "fossil"}, "BBSDEV.DRP line 2: communications type FOSSIL is not available on Linux"),
            ({"charset": "KLINGON-8"},
             'BBSDEV.DRP line 12: character set "KLINGON-8": not a character set this system knows'),
        ]
        for lines, error in cases:
            with self.subTest(error=error):
                path = self.drop(**lines)
                caller = self.pty_caller()
                process = self.on_pty(caller, BBSDEV_DRP=path)
                caller.wait_for("ERROR: " + error)
                self.assertEqual(finish(process), 0)
                self.assertIn("end: start-up error, " + error + " (" + path + "), exit code 0", self.log())
                self.assertNotIn(b"Hingeway Door Kit", caller.received)
                # The node's check says the same.
                check = subprocess.run([os.path.join(self.site.bin, "tumblerock"), "--check", "/N1"],
                                       cwd=self.site.door, env=self.site.env(BBSDEV_DRP=path),
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                self.assertIn(("FAULT drop file: ERROR: " + error).encode(), unwrap_check(check.stdout))

    def test_a_fifo_is_never_waited_on(self):
        fifo = os.path.join(self.site.root, "node1", "BBSDEV.DRP")
        os.makedirs(os.path.dirname(fifo), exist_ok=True)
        os.mkfifo(fifo)
        caller = self.pty_caller()
        began = time.time()
        process = self.on_pty(caller, BBSDEV_DRP=fifo)
        caller.wait_for("ERROR: Cannot load BBSDEV.DRP: " + fifo + " is not a regular file")
        self.assertEqual(finish(process, timeout=10), 0)
        self.assertLess(time.time() - began, 10)


class AutoTest(BbsdevTest):
    """HINGEWAY_UTF8=auto by the guide's example, started as ENiGMA½ starts a
    door with io: stdio (DOOR32.SYS comm type 2, handle -1, the caller's
    terminal relayed to him) by hingeway-host."""

    def setUp(self):
        super().setUp()
        self.site.use_guide_control_file()
        script = self.site.script("utf8-auto", [(f'/P{self.site.root}/node"$1"', f'/P{self.site.root}/drop/node"$1"')])
        self.host = self.listening_host("enigma-stdio", ["sh", script, "{node}"], self.site.root,
                                        self.site.host_env(), ["--root", self.site.root])

    def test_a_utf8_terminal_answers_and_gets_utf8(self):
        # The caller's terminal is tmux, through Debian's telnet.
        port = self.host.wait_said(LISTENING).group(1)
        caller = Sysop(["telnet", "127.0.0.1", port], self.site.root, env={"PATH": self.site.env()["PATH"]},
                       faketime=False, record=True)
        self.addCleanup(caller.close)
        caller.wait_for("Do you have ANSI (Y/n):")
        caller.type("Y")
        caller.wait_for("Do you need Instructions (y/N):")
        caller.type("n")
        screen = caller.wait_for("Enter correct combation")
        self.assertIn("█", screen)  # the vault's blocks, drawn by the terminal from UTF-8
        caller.type("1234")
        caller.wait_for("Accept this entry (Yes/no/quit)?")
        caller.type("q")
        self.assertEqual(finish(self.host), 0)
        received = caller.recorded()
        self.assertIn(PROBE, received)
        self.assertLess(received.index(PROBE), received.index(b"Hingeway Door Kit"))
        self.assertIn("█".encode(), received)
        self.assertNotIn(b"\xdb", received)

    def test_a_terminal_that_never_answers_gets_cp437_within_the_bound(self):
        caller = self.call(self.host)
        caller.wait_for(PROBE)
        asked = time.time()
        caller.wait_for("Hingeway Door Kit")
        # Two seconds on the door's clock, a tenth of that under faketime.
        self.assertLess(time.time() - asked, 1.5)
        caller.quit_game()
        self.assertEqual(finish(self.host), 0)
        self.assertIn(b"\x0c", caller.received)
        self.assertIn(b"\xdb", caller.received)


# A door on the library that tells, for every key, what the library reports
# of the caller's terminal; q ends it.
SIZE_DOOR = r"""
#include <hingeway/hingeway.h>
int main(int argc, char **argv)
{
  hw_session *s = hw_new();
  int key;
  if (s == NULL || hw_start(s, argc, argv, "SIZE.CTL") != HW_OK) return 1;
  for (;;) {
    hw_printf(s, "[%dx%d %s utf8=%d drop=%d]\r\n", hw_columns(s), hw_rows(s), hw_terminal_type(s), hw_utf8(s),
              hw_drop_file(s));
    key = hw_read_key(s, HW_WAIT);
    if (key == 'q') break;
  }
  hw_end(s, 0);
  return 0;
}
"""


class SizedTelnetCaller(TelnetCaller):
    """A telnet client that tells its window size when the test says, and its
    terminal type when asked."""
    NAWS, TTYPE = 31, 24

    def __init__(self, sock):
        super().__init__(sock)
        self.sub = None

    def feed(self, b):
        if self.state == "sb" and self.sub is not None:
            if b == self.IAC:
                self.state = "sb-iac"
            else:
                self.sub.append(b)
            return
        if self.state == "sb-iac" and self.sub is not None:
            if b == self.SE and self.sub == [self.TTYPE, 1]:
                self.sock.sendall(bytes([self.IAC, self.SB, self.TTYPE, 0]) + b"XTERM-256COLOR"
                                  + bytes([self.IAC, self.SE]))
            self.sub = None
            self.state = None
            return
        super().feed(b)
        if self.state == "sb":
            self.sub = []

    def answer(self, verb, option):
        if verb == self.DO and option == self.TTYPE:
            self.sock.sendall(bytes([self.IAC, self.WILL, option]))
        elif verb == self.DO and option == self.NAWS:
            pass  # told later, when the test says
        else:
            super().answer(verb, option)

    def tell_size(self, columns, rows):
        size = bytes([columns >> 8, columns & 255, rows >> 8, rows & 255]).replace(b"\xff", b"\xff\xff")
        self.sock.sendall(bytes([self.IAC, self.WILL, self.NAWS, self.IAC, self.SB, self.NAWS]) + size
                          + bytes([self.IAC, self.SE]))


class LibraryTerminalTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="hingeway-size-")
        source = os.path.join(cls.work, "size.c")
        with open(source, "w") as f:
            f.write(SIZE_DOOR)
        cls.door = os.path.join(cls.work, "size")
        library = os.path.join(BUILD, "libhingeway")
        flags = []
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            if re.search(r"^TUMBLEROCK_SANITIZE:BOOL=ON$", f.read(), re.M):
                flags = ["-fsanitize=address,undefined"]
        subprocess.run(["cc", "-o", cls.door, source, "-I" + os.path.join(SOURCE, "include"), "-L" + library,
                        "-Wl,-rpath," + library, "-lhingeway"] + flags, check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_the_window_size_a_telnet_client_tells_changes_what_the_library_reports(self):
        directory = tempfile.mkdtemp(prefix="hingeway-size-door-")
        self.addCleanup(shutil.rmtree, directory, True)
        with open(os.path.join(directory, "SIZE.CTL"), "w", newline="") as f:
            f.write("BBSTYPE BBSDEV\r\n")
        door_end, caller_end = socket.socketpair()
        with open(os.path.join(directory, "BBSDEV.DRP"), "wb") as f:
            f.write(bbsdev_text(comm="socket", parameter=str(door_end.fileno()), columns="90", rows="30"))
        process = subprocess.Popen([self.door, "/N1"], cwd=directory, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   pass_fds=[door_end.fileno()], start_new_session=True,
                                   env={"PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        door_end.close()
        caller = SizedTelnetCaller(caller_end)
        self.addCleanup(caller.close)
        # The drop file's size first; the terminal's name once the client has told it.
        caller.wait_for("[90x30 ")
        caller.wait_for("drop=10]")
        caller.send("a")
        caller.wait_for("[90x30 XTERM-256COLOR utf8=0 drop=10]")
        for columns, rows in ((100, 40), (132, 50), (255, 60)):
            caller.tell_size(columns, rows)
            time.sleep(0.2)
            caller.send("a")
            caller.wait_for("[%dx%d XTERM-256COLOR" % (columns, rows))
        caller.send("q")
        self.assertEqual(finish(process), 0)
        # The library door asked for both, as a library door does whenever it speaks telnet.
        self.assertIn((TelnetCaller.DO, SizedTelnetCaller.NAWS), caller.negotiation)
        self.assertIn((TelnetCaller.DO, SizedTelnetCaller.TTYPE), caller.negotiation)


if __name__ == "__main__":
    unittest.main()

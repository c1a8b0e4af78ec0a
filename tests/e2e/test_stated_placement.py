"""The sysop's side only where it is stated, and never a guess between two
lines, as real hosts start doors: drop files that say local for a caller on
the door's terminal (ENiGMA's newer releases), the host's console beside the
caller's socket (MagickaBBS's socket mode), a relay terminal beside the
handle (its Stdio mode), handles that name the door's own descriptors, a
closed standard output, and a console every node shares."""
import os
import re
import subprocess
import tempfile
import time

from doorgame import drop_file
from harness import faketime_speed
from hosting_support import BUILD, door32_text, finish, unwrap_check
from test_caller_placement import PlacementTest, Relay, open_devices

PLAYER_RECORD = 25  # the name field of a player log record


class PlayTest(PlacementTest):
    def use_drop_file(self, name, data, bbstype):
        node = self.site.node(1)
        os.remove(os.path.join(node, "DOOR32.SYS"))
        with open(os.path.join(node, name), "wb") as f:
            f.write(data)
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write(f"BBSTYPE {bbstype}\r\n")

    def log_to(self):
        log = os.path.join(self.site.root, "door.log")
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write(f"LOGFILE {log}\r\n")
        return log

    def check(self, terminal=None, pass_fds=(), **env):
        """tumblerock --check started as the door would be, on a terminal
        (the console given, or a new one): its report."""
        terminal = terminal or self.relay()
        terminal.received = b""
        argv = [os.path.join(BUILD, "tumblerock")] + self.argv()[1:] + ["--check"]
        process = subprocess.Popen(argv, cwd=self.site.door, env=self.env(**env), stdin=terminal.slave,
                                   stdout=terminal.slave, stderr=subprocess.DEVNULL, pass_fds=pass_fds,
                                   start_new_session=True)
        finish(process)
        terminal.pump()
        return unwrap_check(terminal.received.decode("cp437").replace("\r\n", "\n"))

    def play_as_caller_on_pty(self, **env):
        """The door on a caller's pseudo-terminal: he plays; the sysop's hot
        key does nothing, nothing of the sysop's reaches him."""
        caller = self.pty_caller()
        process = subprocess.Popen(self.argv(), cwd=self.site.door, env=self.env(**env), stdin=caller.slave,
                                   stdout=caller.slave, stderr=caller.slave, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller.close_slave()
        caller.play_to_entry()
        caller.send("\x1bd")  # ALT-D, as his terminal sends it
        self.assert_no_shell()
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(finish(process), 0)
        self.assert_nothing_local(caller.received, "the caller")
        self.assertIn(b"JANE PUBLIC", self.players())
        return caller


class LocalDropFilesOnACallersTerminalTest(PlayTest):
    """ENiGMA since its change: io: stdio writes drop files that say local,
    and the door runs on the caller's pseudo-terminal."""

    def test_each_drop_file_that_says_local_is_a_caller_with_no_setting(self):
        door32 = "0\r\n0\r\n115200\r\nENiGMA 1/2 BBS\r\n1\r\nJane Public\r\nJane Public\r\n20\r\n546\r\n1\r\n1\r\n"
        dorinfo = "\r\n".join(["THE TUMBLEROCK BBS", "ALDER", "FINCH", "0", "57600", "0", "JANE", "PUBLIC",
                               "Springfield", "2", "20", "546"]) + "\r\n"
        door_sys = drop_file("DOOR.SYS", "JANE", "PUBLIC", port=0)
        for name, data, bbstype in (("DOOR32.SYS", door32.encode(), "DOOR32"),
                                    ("DORINFO1.DEF", dorinfo.encode(), "QUICK"), door_sys):
            with self.subTest(drop_file=name):
                for stale in ("TMBLR.DAT", "TMBLR.CTL"):
                    if os.path.exists(os.path.join(self.site.door, stale)):
                        os.remove(os.path.join(self.site.door, stale))
                self.site.use_guide_control_file()
                self.use_drop_file(name, data, bbstype)
                self.play_as_caller_on_pty()
                report = self.check()
                self.assertRegex(report, r"ok    caller's line: COM1 stdio \(" + re.escape(name) + " says local")
                self.assertIn("no sysop side", report)

    def test_the_sysop_gets_his_local_game_back_by_saying_so(self):
        self.site.node(1, comm_type=0, handle=0)
        relay = self.relay()
        process = self.start(relay.slave, relay.slave, HINGEWAY_SYSOP="stdio")
        deadline = time.time() + 20
        while b"Enter your first name" not in relay.received and b"Do you have ANSI" not in relay.received:
            self.assertLess(time.time(), deadline, "the local game never asked its first question")
            relay.pump()
            time.sleep(0.05)
        # His screen: the alternate screen with the status line.
        self.assertIn(b"\x1b[?1049h", relay.received)
        process.kill()
        process.wait()


class TwoPossibleLinesTest(PlayTest):
    """MagickaBBS in socket mode: the host's console on standard input and
    output, the caller's socket inherited, a DOOR.SYS that cannot name it."""

    def test_the_door_stops_naming_both_and_the_setting_for_each(self):
        log = self.log_to()
        self.use_drop_file(*drop_file("DOOR.SYS", "JANE", "PUBLIC"))
        door_end, caller = self.socket_pair()
        fd = door_end.fileno()
        console = self.relay()
        process = self.start(console.slave, console.slave, pass_fds=[fd])
        self.assertEqual(finish(process, timeout=20), 0)
        console.pump()
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|[\r\n]", b"", console.received).decode("cp437")
        words = (f"Two lines could be the caller's: standard input and output (a terminal) (HINGEWAY_COM1=stdio) "
                 f"and the socket on descriptor {fd} (HINGEWAY_COM1=fd:{fd}); DOOR.SYS names neither")
        self.assertIn("ERROR: " + words, shown)
        with open(log) as f:
            self.assertIn(words, f.read().splitlines()[-1])
        caller.pump(0.2)
        self.assertEqual(caller.received, b"")
        self.assertEqual(self.players(), b"")
        report = self.check(console, pass_fds=[fd])
        self.assertIn("FAULT caller's line: ERROR: " + words, report)
        # Either setting chooses, and the door plays on that line.
        report = self.check(console, pass_fds=[fd], HINGEWAY_COM1=f"fd:{fd}")
        self.assertIn(f"ok    caller's line: COM1 fd:{fd}", report)

    def test_the_relay_terminal_beside_the_handle_is_noted(self):
        """MagickaBBS's Stdio mode: the handle is used, and the sysop is told
        that a relaying host needs HINGEWAY_COM1=stdio."""
        log = self.log_to()
        door_end, caller = self.socket_pair()
        self.site.node(1, handle=door_end.fileno())
        relay = self.relay()
        note = "standard input and output are a terminal too: a host that relays it to the caller needs " \
               "HINGEWAY_COM1=stdio"
        report = self.check(relay, pass_fds=[door_end.fileno()])
        self.assertIn(f"ok    caller's line: COM1 fd:{door_end.fileno()}", report)
        self.assertIn("note  caller's line: " + note, report)
        process = self.start(relay.slave, relay.slave, pass_fds=[door_end.fileno()])
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        with open(log) as f:
            self.assertIn("note: " + note, f.read())


class TheDoorsOwnDescriptorsTest(PlayTest):
    """A DOOR32.SYS handle the host did not pass (sudo and others close what
    they do not know) may be a number the door itself uses."""

    def own_pipe_descriptors(self):
        """The numbers of the pipes a door opens itself (both ends in its
        own hands: its signal pipe), as it starts on a caller's terminal."""
        self.site.node(1)
        caller = self.pty_caller()
        process = subprocess.Popen(self.argv(), cwd=self.site.door, env=self.env(), stdin=caller.slave,
                                   stdout=caller.slave, stderr=caller.slave, start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller.close_slave()
        caller.wait_for("Do you have ANSI (Y/n): ")
        # faketime's wrapper starts the door as its child.
        pid = process.pid
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            pid = int((f.read().split() or [pid])[0])
        ends = {}
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                ends.setdefault(os.readlink(f"/proc/{pid}/fd/{fd}"), []).append(int(fd))
            except OSError:
                pass
        process.kill()
        process.wait()
        return sorted(fd for target, fds in ends.items() if target.startswith("pipe:") and len(fds) == 2 for fd in fds)

    def test_a_handle_naming_the_doors_own_descriptor_is_never_the_callers(self):
        own = self.own_pipe_descriptors()
        self.assertTrue(own, "the door keeps no pipe of its own")
        for handle in own:
            with self.subTest(handle=handle):
                if os.path.exists(os.path.join(self.site.door, "TMBLR.DAT")):
                    os.remove(os.path.join(self.site.door, "TMBLR.DAT"))
                self.site.node(1, handle=handle)
                caller = self.play_as_caller_on_pty()
                self.assertNotIn(b"Carrier Dropped", caller.received)

    def test_a_closed_standard_output_never_reaches_the_game_files(self):
        door_end, caller = self.socket_pair()
        self.site.node(1, handle=door_end.fileno())
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write("NEWDAY AUTO\r\n")
        # faketime's library takes the lowest free descriptor for itself in
        # the door's process: with standard input closed too, it takes that
        # one, and standard output is still closed when the door starts.
        door = os.path.join(BUILD, "tumblerock")
        argv = " ".join([door] + self.argv()[1:])
        process = subprocess.Popen(faketime_speed(10) + ["sh", "-c", f"exec {argv} 0<&- 1>&-"],
                                   cwd=self.site.door, env=self.env(), stdin=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, pass_fds=[door_end.fileno()], start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        players = self.players()
        self.assertEqual(players[1:12], b"JANE PUBLIC")
        self.assertNotIn(b"Returning you", players)
        self.assertNotIn(b"\x1b[", players)
        # The nightly maintenance the same way: TMBLR.DAY holds the day alone.
        maintenance = subprocess.run(faketime_speed(10) + ["sh", "-c", f"exec {door} /M 0<&- 1>&-"],
                                     cwd=self.site.door, env=self.env(), stdin=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, timeout=30)
        self.assertEqual(maintenance.returncode, 0)
        with open(os.path.join(self.site.door, "TMBLR.DAY"), "rb") as f:
            day = f.read()
        self.assertRegex(day, rb"^\d{4}-\d{2}-\d{2}\r?\n?$")


class OneConsoleForEveryNodeTest(PlayTest):
    """MagickaBBS's nodes share its one console: with HINGEWAY_SYSOP=stdio
    the first door draws the sysop's screen there, the second does not."""

    def test_the_second_door_runs_without_the_sysops_screen_and_says_so(self):
        log = self.log_to()
        console = self.relay()
        doors = []
        for node in (1, 2):
            door_end, caller = self.socket_pair()
            name = ("Jane Public", "John Doe")[node - 1]
            path = self.site.node(node, door32_text(name=name, handle=door_end.fileno(), node=node))
            argv = [self.argv()[0], f"/N{node}", "/P" + path]
            process = subprocess.Popen(argv, cwd=self.site.door, env=self.env(HINGEWAY_SYSOP="stdio"),
                                       stdin=console.slave, stdout=console.slave, stderr=console.slave,
                                       pass_fds=[door_end.fileno()], start_new_session=True)
            self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
            caller.wait_for("Do you have ANSI (Y/n): ")
            doors.append((process, caller))
        for process, caller in doors:
            caller.send("Y")
            caller.wait_for("Do you need Instructions (y/N): ")
            caller.send("n")
            caller.wait_for("Enter correct combation : ")
            caller.enter("1234", "q")
            caller.wait_for("Returning you to your Renegade BBS...")
            self.assertEqual(finish(process), 0)
        with open(log) as f:
            lines = f.read().splitlines()
        taken = [line for line in lines if "another door draws the sysop's screen on this terminal" in line]
        self.assertEqual(len(taken), 1, lines)
        self.assertIn(" node 2 note: ", taken[0])

"""The sysop's side only where it is stated, and never a guess between two
lines, as real hosts start doors (played by hingeway-host): drop files that
say local for a caller on the door's terminal (ENiGMA's newer releases), the
sysop's own terminal, the host's console beside the caller's socket
(MagickaBBS's socket mode), a relay terminal beside the handle (its Stdio
mode), a console every node shares; and, by hand, handles that name the
door's own descriptors and a closed standard output."""
import os
import re
import subprocess
import tempfile
import time

from harness import faketime_speed
from hosting_support import BUILD, ENDING, HostRun, finish, unwrap_check
from test_caller_placement import PlacementTest

PLAYER_RECORD = 25  # the name field of a player log record


class PlayTest(PlacementTest):
    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="host-run-", dir=self.site.root)

    def append_control(self, *lines):
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write("".join(line + "\r\n" for line in lines))

    def log_to(self):
        log = os.path.join(self.site.root, "door.log")
        self.append_control(f"LOGFILE {log}")
        return log

    def scripted(self, profile, argv, script="", *options, console=None, alias="Jane Public", **env):
        """hingeway-host playing profile for a scripted caller, the door (argv,
        {node} and {dropdir} replaced) started in its directory on the node
        the host lays out below the site."""
        extra = ["--root", self.site.root, *(["--alias", alias] if alias else []), *options]
        return HostRun(self.work, profile, argv, script, self.site.door,
                       self.site.host_env(COMSPEC=self.shell, SHELL=self.shell, TMPDIR=self.work, **env), extra,
                       console=console)

    def check(self, profile, *options, console=None, **env):
        """tumblerock --check started as that host starts the door: its report
        (where the door's standard output is the caller's, what he received)."""
        # The real clock: a check never waits.
        argv = [os.path.join(BUILD, "tumblerock"), "/N{node}", "/P{dropdir}", "--check"]
        r = self.scripted(profile, argv, "", *options, console=console, **env)
        self.assertEqual(r.code, 0, str(r))
        report = r.out if console is not None else r.received.decode("cp437").replace("\r\n", "\n")
        return unwrap_check(report)

    def play_as_caller(self, profile, *options, name=b"JANE PUBLIC", alias="Jane Public", **env):
        """The door on a caller's pseudo-terminal, as the host starts it."""
        host = self.host(profile, *options, alias=alias, **env)
        return self.caller_plays(self.call(host), host.door_exit, name)

    def caller_plays(self, caller, door_exit, name=b"JANE PUBLIC"):
        """He plays; the sysop's hot key does nothing, nothing of the sysop's
        reaches him."""
        caller.play_to_entry()
        caller.send("\x1bd")  # ALT-D, as his terminal sends it
        self.assert_no_shell()
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(door_exit(), 0)
        self.assert_nothing_local(caller.received, "the caller")
        self.assertIn(name, self.players())
        return caller


class LocalDropFilesOnACallersTerminalTest(PlayTest):
    """ENiGMA since its change: io: stdio writes drop files that say local,
    and the door runs on the caller's pseudo-terminal."""

    def test_each_drop_file_that_says_local_is_a_caller_with_no_setting(self):
        # DORINFO carries ENiGMA's login name on both name lines.
        for kind, name, bbstype, player in (("DOOR32", "DOOR32.SYS", "DOOR32", b"JANE PUBLIC"),
                                            ("DORINFO", "DORINFO1.DEF", "QUICK", b"JANE JANE"),
                                            ("DOORSYS", "DOOR.SYS", "DOORSYS", b"JANE PUBLIC")):
            with self.subTest(drop_file=name):
                for stale in ("TMBLR.DAT", "TMBLR.CTL"):
                    if os.path.exists(os.path.join(self.site.door, stale)):
                        os.remove(os.path.join(self.site.door, stale))
                self.site.use_guide_control_file()
                self.append_control(f"BBSTYPE {bbstype}")
                alias = None if kind == "DORINFO" else "Jane Public"
                self.play_as_caller("enigma-stdio-local", "--drop", kind, name=player, alias=alias)
                report = self.check("enigma-stdio-local", "--drop", kind)
                self.assertRegex(report, r"ok    caller's line: COM1 stdio \(" + re.escape(name) + " says local")
                self.assertIn("no sysop side", report)

    def test_the_sysop_gets_his_local_game_back_by_saying_so(self):
        # The sysop's own terminal (a pseudo-terminal standing for it), with
        # drop files that say local: DOOR32.SYS comm type 0, handle 0.
        r = self.scripted("local", [os.path.join(self.site.fast_bin, "tumblerock"), "/N{node}", "/P{dropdir}"],
                          "expect Do you have ANSI (Y/n):\nhangup\n", HINGEWAY_SYSOP="stdio")
        self.assertEqual(r.code, 0, str(r))
        # His screen: the alternate screen with the status line.
        self.assertIn(b"\x1b[?1049h", r.received)


class TwoPossibleLinesTest(PlayTest):
    """MagickaBBS in socket mode: the host's console on standard input and
    output, the caller's socket inherited, a DOOR.SYS that cannot name it."""

    def test_the_door_stops_naming_both_and_the_setting_for_each(self):
        log = self.log_to()
        self.append_control("BBSTYPE DOORSYS")
        console = self.relay()
        # MagickaBBS starts "COMMAND NODE SOCKET".
        door = [os.path.join(self.site.fast_bin, "tumblerock"), "/N{node}", "/P{dropdir}"]
        r = self.scripted("magicka-socket", door, "", "--drop", "DOORSYS", console=console)
        self.assertEqual(r.code, 0, str(r))
        self.assertEqual(r.door_exit(), 0)
        shown = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]|[\r\n]", "", r.out)
        words = ("Two lines could be the caller's: standard input and output (a terminal) (HINGEWAY_COM1=stdio) "
                 "and the socket on descriptor 4 (HINGEWAY_COM1=fd:4); DOOR.SYS names neither")
        self.assertIn("ERROR: " + words, shown)
        with open(log) as f:
            self.assertIn(words, f.read().splitlines()[-1])
        self.assertEqual(r.received, b"")
        self.assertEqual(self.players(), b"")
        report = self.check("magicka-socket", "--drop", "DOORSYS", console=console)
        self.assertIn("FAULT caller's line: ERROR: " + words, report)
        # Either setting chooses, and the door plays on that line.
        report = self.check("magicka-socket", "--drop", "DOORSYS", console=console, HINGEWAY_COM1="fd:4")
        self.assertIn("ok    caller's line: COM1 fd:4", report)

    def test_the_relay_terminal_beside_the_handle_is_noted(self):
        """MagickaBBS's Stdio mode: the handle is used, and the sysop is told
        that a relaying host needs HINGEWAY_COM1=stdio."""
        log = self.log_to()
        note = "standard input and output are a terminal too: a host that relays it to the caller needs " \
               "HINGEWAY_COM1=stdio"
        report = self.check("magicka-stdio")
        self.assertIn("ok    caller's line: COM1 fd:4", report)
        self.assertIn("note  caller's line: " + note, report)
        # The host reads the socket too, so a key may go either way: the caller
        # takes the door's first question on the handle and hangs up.
        door = [os.path.join(self.site.fast_bin, "tumblerock"), "/N{node}", "/P{dropdir}"]
        r = self.scripted("magicka-stdio", door, "expect Do you have ANSI (Y/n):\nhangup\n")
        self.assertEqual(r.code, 0, str(r))
        self.assertEqual(r.door_exit(), 0)
        with open(log) as f:
            text = f.read()
        self.assertIn("note: " + note, text)
        self.assertIn(" start: JANE PUBLIC, " + os.path.join(self.site.root, "node1", "door32.sys") +
                      ", COM1 fd:4", text)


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
                caller = self.pty_caller()
                process = subprocess.Popen(self.argv(), cwd=self.site.door, env=self.env(), stdin=caller.slave,
                                           stdout=caller.slave, stderr=caller.slave, start_new_session=True)
                self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
                caller.close_slave()
                self.caller_plays(caller, lambda: finish(process))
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
        callers = []
        for node, name in ((1, "Jane Public"), (2, "John Doe")):
            # A host for each node, both on the one console.
            host = self.host("magicka-socket", "--node", str(node), "--user", name, console=console, alias=name,
                             HINGEWAY_SYSOP="stdio")
            caller = self.call(host)
            caller.wait_for("Do you have ANSI (Y/n): ")
            callers.append(caller)
        for caller in callers:
            caller.send("Y")
            caller.wait_for("Do you need Instructions (y/N): ")
            caller.send("n")
            caller.wait_for("Enter correct combation : ")
            caller.enter("1234", "q")
            caller.wait_for("Returning you to your Renegade BBS...")
        # Both ends, as the hosts say them on the console.
        deadline = time.time() + 30
        while len(ENDING.findall(host.text())) < 2:
            self.assertLess(time.time(), deadline, "the doors did not both end:\n" + host.text()[-2000:])
            time.sleep(0.05)
        self.assertEqual([code for code, _ in ENDING.findall(host.text())], ["0", "0"])
        with open(log) as f:
            lines = f.read().splitlines()
        taken = [line for line in lines if "another door draws the sysop's screen on this terminal" in line]
        self.assertEqual(len(taken), 1, lines)
        self.assertIn(" node 2 note: ", taken[0])

"""hingeway-host, installed with the library's development files, playing
each BBS host for the real doors: Tumblerock and the wall (examples/wall,
built only against the installed library) reach their first prompt and end
cleanly under every profile, by scripts; the door's descriptors,
environment, terminal and drop files are what each profile says; hang-ups
end the doors; a script waiting for text that never comes fails naming its
step; and --listen takes a real telnet client (Debian's telnet) in tmux.

The doors' pauses are compressed with faketime's library preloaded (the
faketime wrapper would stand between a host's signal and the door); the
scripts' own timeouts are real, short waits for text that does come."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from harness import Sysop
from hosting_support import (BUILD, FAST, QUIT_GAME_SCRIPT, SOURCE, Site, install_library, run_checked,
                             staged_pkg_config_env)
from hosting_support import HostRun as ScriptedHost

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(SOURCE, "tests", "hosts", "fixtures")

PROFILES = ("enigma-stdio", "enigma-stdio-local", "enigma-socket", "enigma-bbsdev-stdio", "magicka-stdio",
            "magicka-socket", "door32-socket", "synchronet-socket", "synchronet-stdio", "bbsdev-stdio",
            "bbsdev-socket", "local")
BBSDEV = {"enigma-bbsdev-stdio", "bbsdev-stdio", "bbsdev-socket"}
# What a sysop's start script sets for these hosts, as the guides say: not
# part of the host's profile.
START_SCRIPT = {"enigma-socket": ["HINGEWAY_COM1=tcp:127.0.0.1:{port},raw"], "magicka-stdio": ["HINGEWAY_COM1=stdio"]}



TUMBLEROCK_SCRIPT = "# Tumblerock: its first prompt, then out through the vault's quit\n" + QUIT_GAME_SCRIPT
WALL_SCRIPT = """# The wall: its first prompt, Enter alone to leave
expect The Wall
expect Your line (Enter alone to leave):
send \\r
expect Press any key to continue
send x
"""
# What only the sysop's side shows.
SYSOP_SIDE = (b"\x1b[?1049h", b"Correct Numbers", b"Local Screen Only", b"System Information")

STAGE = None
WALL = None
HOST = None
WORK = None


def setUpModule():
    """The library and hingeway-host installed into a scratch root; the wall
    built against it with pkg-config."""
    global STAGE, WALL, HOST, WORK
    WORK = tempfile.mkdtemp(prefix="hingeway-host-e2e-")
    STAGE = os.path.join(WORK, "stage")
    install_library(STAGE)
    HOST = os.path.join(STAGE, "usr", "bin", "hingeway-host")
    source = os.path.join(WORK, "wall")
    shutil.copytree(os.path.join(STAGE, "usr/share/doc/hingeway/examples/wall"), source)
    run_checked(["nice", "make", "-C", source, "wall"], env=staged_pkg_config_env(STAGE))
    WALL = os.path.join(source, "wall")


def tearDownModule():
    # The panes close with their tests; the tmux server is every test file's.
    if WORK:
        shutil.rmtree(WORK, ignore_errors=True)


class Door:
    """A door's directory, ready for a profile: Tumblerock's (the demo with
    the guide's TMBLR.CTL) or the wall's."""

    def __init__(self, name, profile):
        self.name = name
        self.site = None
        if name == "tumblerock":
            self.site = Site()
            self.site.use_guide_control_file()
            self.directory = self.site.door
            self.control = os.path.join(self.directory, "TMBLR.CTL")
            self.program = os.path.join(BUILD, "tumblerock")
            self.script = TUMBLEROCK_SCRIPT
        else:
            self.directory = tempfile.mkdtemp(prefix="wall-door-")
            self.control = os.path.join(self.directory, "WALL.CTL")
            shutil.copy(os.path.join(SOURCE, "examples", "wall", "WALL.CTL"), self.control)
            self.program = WALL
            self.script = WALL_SCRIPT
        if profile in BBSDEV:
            with open(self.control, "rb") as f:
                text = f.read().replace(b"BBSTYPE DOOR32\r\n", b"BBSTYPE BBSDEV\r\n")
            with open(self.control, "wb") as f:
                f.write(text)

    def command(self, profile):
        return FAST + START_SCRIPT.get(profile, []) + [self.program, "/N{node}", "/P{dropdir}"]

    def close(self):
        if self.site:
            self.site.close()
        else:
            shutil.rmtree(self.directory, ignore_errors=True)


class HostRun(ScriptedHost):
    """One run of the installed hingeway-host with a script."""

    def __init__(self, work, profile, command, script, cwd, extra=(), timeout=120, env_extra=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWAY_")}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm",
                   LD_LIBRARY_PATH=os.path.join(STAGE, "usr", "lib"), TMPDIR=work)
        env.update(env_extra or {})
        super().__init__(work, profile, command, script, cwd, env, extra, timeout, host=HOST)


class HostTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="host-run-", dir=WORK)
        self.addCleanup(shutil.rmtree, self.work, True)

    def door(self, name, profile):
        door = Door(name, profile)
        self.addCleanup(door.close)
        return door

    def play(self, door_name, profile, script=None, extra=()):
        door = self.door(door_name, profile)
        return door, HostRun(self.work, profile, door.command(profile), script or door.script, door.directory, extra)


# ---- every profile, both doors ------------------------------------------------

class ProfilePlayTest(HostTest):
    """The first prompt reached and the door ended on its own, exit code 0,
    with nothing of the sysop's side sent to a caller."""

    def check_play(self, door_name, profile):
        _, r = self.play(door_name, profile)
        self.assertEqual(r.code, 0, str(r))
        self.assertIn("the script held", r.out, str(r))
        self.assertRegex(r.out, r"the door ended on its own after [0-9.]+ s: exit code 0\n", str(r))
        if profile != "local":
            for text in SYSOP_SIDE:
                self.assertNotIn(text, r.received, f"{text!r} reached the caller\n{r}")


def add_profile_tests(cls, check, door_name, name):
    """A test a profile, named after it."""
    for profile in PROFILES:
        def test(self, profile=profile):
            check(self, door_name, profile)
        test.__name__ = name.format(door=door_name, profile=profile.replace("-", "_"))
        setattr(cls, test.__name__, test)


for door_name in ("tumblerock", "wall"):
    add_profile_tests(ProfilePlayTest, ProfilePlayTest.check_play, door_name, "test_{door}_under_{profile}")


class HangupTest(HostTest):
    """A caller hanging up at the first prompt ends the door promptly, the
    way each host hangs up."""

    def check_hangup(self, door_name, profile):
        script = "expect Do you have ANSI (Y/n):\ntimeout 5\nhangup\n"
        _, r = self.play(door_name, profile, script)
        self.assertEqual(r.code, 0, str(r))
        m = re.search(r"the door ended ([0-9.]+) s after the hang-up: exit code 0\n", r.out)
        self.assertIsNotNone(m, str(r))
        self.assertLess(float(m.group(1)), 5.0, str(r))

    def test_synchronet_stdio_signals_sighup_then_sigterm_then_sigkill(self):
        door = os.path.join(self.work, "stubborn.sh")
        with open(door, "w") as f:
            f.write("trap 'echo HUP >&2' HUP\ntrap 'echo TERM >&2' TERM\necho ready\n"
                    "while :; do sleep 0.1; done\n")
        r = HostRun(self.work, "synchronet-stdio", ["sh", door], "expect ready\ntimeout 2\nhangup\n", self.work)
        self.assertEqual(r.code, 0, str(r))
        self.assertIn("the door ended 10.", r.out, str(r))
        self.assertIn("ended by SIGKILL", r.out, str(r))
        # Its standard error is a pipe the host logs line by line.
        self.assertEqual(re.findall(r"door's standard error: (\w+)", r.err), ["HUP", "TERM"], str(r))

    def test_a_door_that_outlives_the_hang_up_fails_the_step_and_is_ended(self):
        door = os.path.join(self.work, "deaf.sh")
        with open(door, "w") as f:
            f.write("trap '' HUP TERM\necho ready\nwhile :; do sleep 0.1; done\n")
        r = HostRun(self.work, "door32-socket", ["sh", door], "timeout 1\nhangup\n", self.work)
        self.assertEqual(r.code, 1, str(r))
        self.assertIn("the script failed at line 2 (hangup): the door was still running 1 s after the hang-up",
                      r.out, str(r))
        self.assertIn("hingeway-host killed it", r.out)


add_profile_tests(HangupTest, HangupTest.check_hangup, "tumblerock", "test_{door}_ends_after_the_hang_up_under_{profile}")


class SynchronetSocketTest(HostTest):
    """Synchronet's socket relay does telnet itself: a door that sends
    telnet of its own has its 0xFF doubled, and the caller sees them as
    text. The door sends none there: the kit's line is raw under
    Synchronet's socket I/O."""

    def check_no_telnet_from_the_door(self, door_name):
        _, r = self.play(door_name, "synchronet-socket")
        self.assertEqual(r.code, 0, str(r))
        self.assertNotIn(b"\xff", r.received, str(r))

    def test_no_0xff_from_tumblerock_reaches_the_caller(self):
        self.check_no_telnet_from_the_door("tumblerock")

    def test_no_0xff_from_the_wall_reaches_the_caller(self):
        self.check_no_telnet_from_the_door("wall")


class ScriptFailureTest(HostTest):
    def test_text_that_never_comes_fails_naming_the_step_and_keeps_what_came(self):
        script = TUMBLEROCK_SCRIPT.replace("expect Do you need Instructions (y/N):", "timeout 1\nexpect Open sesame")
        door = self.door("tumblerock", "enigma-stdio")
        work = os.path.join(self.work, "no-received-option")
        os.makedirs(work)
        script_file = os.path.join(work, "script.txt")
        with open(script_file, "w") as f:
            f.write(script)
        env = dict(os.environ, TMPDIR=work, LANG="C.UTF-8")
        started = time.time()
        result = subprocess.run([HOST, "--host", "enigma-stdio", "--script", script_file, "--",
                                 *door.command("enigma-stdio")], cwd=door.directory, env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertLess(time.time() - started, 20)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("the script failed at line 5 (expect \"Open sesame\"): not received within 1 s\n",
                      result.stdout)
        self.assertRegex(result.stdout, r"the door ended [0-9.]+ s after the hang-up: exit code 0\n")
        kept = re.search(r"what the caller received is in (\S+)\n", result.stdout)
        self.assertIsNotNone(kept, result.stdout)
        self.assertEqual(os.path.dirname(kept.group(1)), work)
        with open(kept.group(1), "rb") as f:
            self.assertIn(b"Do you need Instructions (y/N): ", f.read())

    def test_stopping_hingeway_host_hangs_up_on_the_door_and_fails_the_script(self):
        door = self.door("tumblerock", "synchronet-socket")
        script = os.path.join(self.work, "s.txt")
        with open(script, "w") as f:
            f.write("timeout 60\nexpect Do you have ANSI (Y/n):\nexpect never\n")
        process = subprocess.Popen([HOST, "--host", "synchronet-socket", "--script", script, "--",
                                    *door.command("synchronet-socket")], cwd=door.directory,
                                   env=dict(os.environ, TMPDIR=self.work), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        self.assertIn("the door starts:", process.stdout.readline() + process.stdout.readline())
        time.sleep(1)
        process.terminate()
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 1, out + err)
        self.assertIn("the script failed: hingeway-host was stopped (SIGTERM)\n", out)
        self.assertRegex(out, r"the door ended [0-9.]+ s after the hang-up: exit code 0\n")

    def test_usage_and_setup_errors_end_with_2(self):
        script = os.path.join(self.work, "s.txt")
        with open(script, "w") as f:
            f.write("expect x\nsned y\n")
        cases = [
            (["--host", "nosuch", "--script", script, "--", "true"], "no profile nosuch"),
            (["--host", "door32-socket", "--script", script, "--", "true"], f"script {script}: line 2:"),
            (["--host", "door32-socket", "--script", os.path.join(self.work, "none.txt"), "--", "true"],
             "cannot read"),
        ]
        with open(os.path.join(self.work, "ok.txt"), "w") as f:
            f.write("expect x\n")
        cases.append((["--host", "door32-socket", "--script", os.path.join(self.work, "ok.txt"), "--",
                       os.path.join(self.work, "no-such-door")], "cannot start"))
        for argv, said in cases:
            with self.subTest(argv=argv):
                result = subprocess.run([HOST, *argv], capture_output=True, text=True, timeout=30,
                                        stdin=subprocess.DEVNULL, env=dict(os.environ, TMPDIR=self.work))
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertIn(said, result.stderr)


# ---- what the door gets, profile by profile -----------------------------------

PROBE = r"""
import json, os, struct, sys, termios, fcntl
out = {"argv": sys.argv[1:], "cwd": os.getcwd(), "fds": {}, "sid": os.getsid(0) == os.getpid(),
       "env": {k: v for k, v in os.environ.items()
               if k in ("SBBSNODE", "SBBSNNUM", "SBBSCTRL", "SBBSDATA", "SBBSEXEC", "DSZLOG", "DAY", "WEEKDAY",
                        "MONTHNAME", "MONTH", "YEAR", "TERM", "BBSDEV_DRP")}}
for fd in os.listdir("/proc/self/fd"):
    try:
        out["fds"][fd] = os.readlink("/proc/self/fd/" + fd)
    except OSError:
        pass
try:
    a = termios.tcgetattr(0)
    out["cooked"] = [bool(a[3] & termios.ICANON), bool(a[3] & termios.ECHO), bool(a[0] & termios.ICRNL),
                     bool(a[1] & termios.ONLCR)]
    out["speed"] = a[4]
    out["size"] = list(struct.unpack("HHHH", fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8))[:2])
    out["controlling"] = os.tcgetpgrp(0) == os.getpgrp()
except (OSError, termios.error):
    pass
drop = sys.argv[2]
out["drops"] = sorted(os.listdir(os.path.dirname(drop))) if drop else []
with open(os.environ["PROBE_OUT"], "w") as f:
    json.dump(out, f)
"""


class ArrangementTest(HostTest):
    """A probe in the door's place records what it was given."""

    def probe(self, profile, drop=None, root=None):
        probe = os.path.join(self.work, "probe.py")
        with open(probe, "w") as f:
            f.write(PROBE)
        out = os.path.join(self.work, profile + ".json")
        extra = (["--drop", drop] if drop else []) + (["--root", root] if root else [])
        r = HostRun(self.work, profile, [sys.executable, probe, "{node}", "{dropfile}"], "", self.work, extra,
                    env_extra={"PROBE_OUT": out})
        self.assertEqual(r.code, 0, str(r))
        with open(out) as f:
            return json.load(f), r

    def kinds(self, fds):
        """fd -> what it is: pty, null, pipe, socket."""
        kinds = {}
        for fd, target in fds.items():
            kinds[int(fd)] = ("pty" if target.startswith("/dev/pts/") else "null" if target == "/dev/null" else
                              target.split(":")[0])
        return kinds

    def test_descriptors_terminal_and_session_of_each_profile(self):
        # Where the door has the host's own, 0, 1 and 2 are what the test gives
        # hingeway-host: /dev/null and pipes.
        rows = {
            "enigma-stdio": ({0: "pty", 1: "pty", 2: "pty"}, True),
            "enigma-socket": ({0: "pty", 1: "pty", 2: "pty"}, True),
            "enigma-bbsdev-stdio": ({0: "pty", 1: "pty", 2: "pty"}, True),
            "bbsdev-stdio": ({0: "pty", 1: "pty", 2: "pty"}, True),
            "synchronet-stdio": ({0: "pty", 1: "pty", 2: "pipe"}, True),
            "magicka-stdio": ({0: "pty", 1: "pty", 2: "pipe", 4: "socket"}, False),
            "magicka-socket": ({0: "null", 1: "pipe", 2: "pipe", 4: "socket"}, False),
            "door32-socket": ({0: "null", 1: "null", 2: "pipe", 3: "socket"}, False),
            "bbsdev-socket": ({0: "null", 1: "pipe", 2: "pipe", 3: "socket"}, False),
            "synchronet-socket": ({0: "null", 1: "null", 2: "pipe", 7: "socket"}, False),
            "local": ({0: "pty", 1: "pty", 2: "pty"}, True),
        }
        for profile, (fds, leader) in rows.items():
            with self.subTest(profile=profile):
                got, _ = self.probe(profile)
                self.assertEqual(self.kinds(got["fds"]), fds, got["fds"])
                self.assertEqual(got["sid"], leader)
                if fds[0] == "pty":
                    self.assertEqual(got.get("controlling", False), leader)
        got, _ = self.probe("synchronet-stdio")
        self.assertEqual(got["cooked"], [True, True, True, True])
        self.assertEqual(got["speed"], 14)  # B19200
        self.assertEqual(got["size"], [24, 80])
        self.assertEqual(self.probe("magicka-stdio")[0]["size"], [24, 80])
        self.assertEqual(self.probe("local")[0]["size"], [25, 80])

    def test_magicka_starts_the_command_through_the_shell_with_node_and_socket(self):
        got, r = self.probe("magicka-socket")
        self.assertEqual(got["argv"][:1], ["1"])
        self.assertEqual(got["argv"][-2:], ["1", "4"])
        self.assertIn("/bin/sh -c", r.out)

    def test_synchronet_environment(self):
        root = os.path.join(self.work, "sbbs")
        got, _ = self.probe("synchronet-socket", root=root)
        env = got["env"]
        self.assertEqual(env["SBBSNODE"], root + "/node1/")
        self.assertEqual(env["SBBSNNUM"], "1")
        self.assertEqual(env["SBBSCTRL"], root + "/ctrl/")
        self.assertEqual(env["DSZLOG"], root + "/node1/PROTOCOL.LOG")
        self.assertRegex(env["DAY"], r"^ \d\d$")
        self.assertEqual(env["TERM"], "pc3")
        self.assertEqual(env["YEAR"], time.strftime("%Y"))
        for directory in ("ctrl", "data", "exec"):
            self.assertTrue(os.path.isdir(os.path.join(root, directory)))

    def test_drop_files_in_the_hosts_directories_byte_for_byte(self):
        root = os.path.join(self.work, "magicka")
        got, _ = self.probe("magicka-socket", drop="DORINFO", root=root)
        self.assertEqual(got["drops"], ["door.sys", "door32.sys", "dorinfo1.def"])
        self.assertEqual(got["argv"][1], root + "/node1/dorinfo1.def")
        for name in got["drops"]:
            with open(os.path.join(root, "node1", name), "rb") as a, open(os.path.join(FIXTURES, "magicka", name),
                                                                          "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        # ENiGMA½ writes the one file under drop/, and removes it afterwards.
        root = os.path.join(self.work, "enigma")
        got, _ = self.probe("enigma-stdio", root=root)
        self.assertEqual(got["drops"], ["door32.sys"])
        self.assertEqual(got["argv"][1], root + "/drop/node1/door32.sys")
        self.assertEqual(os.listdir(os.path.join(root, "drop", "node1")), [])
        # BBSDEV.DRP, named in BBSDEV_DRP.
        got, _ = self.probe("bbsdev-socket")
        self.assertEqual(got["env"]["BBSDEV_DRP"], got["argv"][1])
        self.assertTrue(got["argv"][1].endswith("/node1/BBSDEV.DRP"))


# ---- a real telnet client -------------------------------------------------------

@unittest.skipUnless(shutil.which("telnet"), "needs Debian's telnet")
class ListenTest(HostTest):
    def pane(self, argv, cwd, rows=25):
        env = {"LD_LIBRARY_PATH": os.path.join(STAGE, "usr", "lib"), "TMPDIR": self.work, "PATH": os.environ["PATH"]}
        pane = Sysop(argv, cwd, env=env, faketime=False, rows=rows, state_dir=self.work)
        self.addCleanup(pane.close)
        return pane

    def test_a_telnet_caller_plays_the_host_shows_how_the_door_ended_and_waits_for_the_next(self):
        door = self.door("tumblerock", "enigma-stdio")
        host = self.pane([HOST, "--host", "enigma-stdio", "--listen", "0", "--", *door.command("enigma-stdio")],
                         door.directory, rows=40)
        port = re.search(r"waiting for a call on 127\.0\.0\.1 port (\d+)", host.wait_for(re.compile(
            r"waiting for a call on 127\.0\.0\.1 port \d+"))).group(1)
        caller = self.pane(["telnet", "127.0.0.1", port], self.work)
        caller.wait_for("Do you have ANSI (Y/n):")
        caller.type("Y")
        caller.wait_for("Do you need Instructions (y/N):")
        caller.type("n")
        caller.wait_for("Enter correct combation :")
        caller.type("1234")
        caller.wait_for("Accept this entry (Yes/no/quit)?")
        caller.type("q")
        caller.wait_for("Returning you to your Renegade BBS...")
        caller.wait_for("Connection closed by foreign host.")
        screen = host.wait_for("waiting for the next call")
        self.assertRegex(screen, r"a call from 127\.0\.0\.1:\d+")
        self.assertRegex(screen, r"the door ended on its own after [0-9.]+ s: exit code 0")
        # The next caller hangs up at the first prompt (telnet's escape, then quit).
        caller = self.pane(["telnet", "-e", "^]", "127.0.0.1", port], self.work)
        caller.wait_for("Do you have ANSI (Y/n):")
        caller.keys("C-]")
        caller.wait_for("telnet>")
        caller.type("quit")
        caller.keys("Enter")
        screen = host.wait_for(re.compile(r"the door ended [0-9.]+ s after the hang-up: exit code 0"))
        self.assertEqual(screen.count("waiting for the next call"), 2, screen)
        host.keys("C-c")
        host.wait_for("stopped (SIGINT)")
        self.assertEqual(host.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()

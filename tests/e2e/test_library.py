"""Hingeway as a library for other doors: installed with DESTDIR into a
scratch root, the sample door (examples/wall, in plain C) is built only
against that install, through pkg-config (its files found where they lie,
with no sysroot) and through find_package(Hingeway), statically, and with
the sources added to its own build; then it is played as BBS hosts play it
(hingeway-host's profiles): a DOOR32.SYS socket caller with the sysop
watching (MagickaBBS's console), a caller on standard input and output
(ENiGMA½'s terminal), two nodes posting at once, a hang-up in the middle of
a line. The author's guide's first door is built and run exactly as the guide
prints it. An outside author's kind of doors: one in C with globals named
like the kit's, linked statically, that only writes when its caller hangs
up; one in C++ that returns from main with its hook set."""
import fcntl
import os
import re
import shlex
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from harness import FAKETIME
from hosting_support import (BUILD, FAST, SOURCE, HostPane, ListeningHost, PtyCaller, connect_when_listening, finish,
                             guide_examples, install_library, run_checked, tmux)
from hosting_support import staged_pkg_config_env as pkg_config_env

HERE = os.path.dirname(os.path.abspath(__file__))
AUTHORS_GUIDE = os.path.join(SOURCE, "docs", "authors.md")
EXAMPLES_RUN = {"first-door", "first-door-ctl", "build-pkg-config", "build-cmake", "try-listen", "node-door32",
                "host-script", "host-enigma", "host-synchronet"}
RECORD = 128
WHEN, WHO, TEXT = 16, 36, 76

STAGE = None      # the DESTDIR install: STAGE/usr/...
BUILDS = {}       # name -> the wall's binary
WORK = None


def nice(argv):
    return ["nice"] + argv


run = run_checked


def staged_pkg_config_env():
    return pkg_config_env(STAGE)


def staged_libdir():
    return os.path.join(STAGE, "usr", "lib")


def setUpModule():
    global STAGE, WORK
    WORK = tempfile.mkdtemp(prefix="hingeway-e2e-")
    STAGE = os.path.join(WORK, "stage")
    install_library(STAGE)
    # The sample door's sources as the -dev package ships them, away from ours.
    wall_src = os.path.join(WORK, "wall-src")
    shutil.copytree(os.path.join(STAGE, "usr/share/doc/hingeway/examples/wall"), wall_src)
    pc = os.path.join(WORK, "wall-pkg-config")
    shutil.copytree(wall_src, pc)
    run(nice(["make", "-C", pc, "wall", "wall-static"]), env=staged_pkg_config_env())
    BUILDS["pkg-config"] = os.path.join(pc, "wall")
    BUILDS["pkg-config static"] = os.path.join(pc, "wall-static")
    for name, extra in (("cmake", []), ("cmake static", ["-DWALL_STATIC=ON"])):
        out = os.path.join(WORK, name.replace(" ", "-"))
        run(nice(["cmake", "-S", wall_src, "-B", out, f"-DCMAKE_PREFIX_PATH={STAGE}/usr"] + extra))
        with open(os.path.join(out, "CMakeCache.txt")) as f:
            found = re.search(r"^Hingeway_DIR:PATH=(.*)$", f.read(), re.M).group(1)
        if not found.startswith(STAGE):
            raise AssertionError(f"find_package found Hingeway at {found}, not in the DESTDIR install")
        run(nice(["cmake", "--build", out]))
        BUILDS[name] = os.path.join(out, "wall")
    # Hingeway's sources inside the door's own build (add_subdirectory).
    sub = os.path.join(WORK, "subdirectory")
    run(nice(["cmake", "-S", wall_src, "-B", sub, "-G", "Ninja", f"-DHINGEWAY_SOURCE_DIR={SOURCE}"]))
    run(nice(["cmake", "--build", sub, "-j", "2"]))
    BUILDS["subdirectory"] = os.path.join(sub, "wall")


def tearDownModule():
    tmux("kill-server", check=False)
    if WORK:
        shutil.rmtree(WORK, ignore_errors=True)


def authors_examples():
    return guide_examples(AUTHORS_GUIDE)


# ---- the wall's file --------------------------------------------------------

def wall_record(who, text, when="2026-12-16 10:00"):
    return (when.encode().ljust(WHEN, b"\0") + who.encode("cp437").ljust(WHO, b"\0")
            + text.encode("cp437").ljust(TEXT, b"\0"))


def wall_posts(path):
    """(who, text) of every record; fails on a record cut short."""
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % RECORD == 0, f"WALL.DAT holds a torn record ({len(data)} bytes)"
    posts = []
    for at in range(0, len(data), RECORD):
        r = data[at:at + RECORD]
        assert re.fullmatch(rb"\d{4}-\d\d-\d\d \d\d:\d\d", r[:WHEN]), r[:WHEN]
        posts.append((r[WHEN:WHEN + WHO].rstrip(b"\0").decode("cp437"),
                      r[WHEN + WHO:].rstrip(b"\0").decode("cp437")))
    return posts


def door32(name, node, ansi=True, comm_type=2, handle=-1):
    lines = [str(comm_type), str(handle), "38400", "Wall test host", "1", name, "", "20", "60",
             "1" if ansi else "0", str(node)]
    return "\r\n".join(lines) + "\r\n"


class WallSite:
    """The wall's directory (its control file, a door log) and node drop
    directories, in a scratch root."""

    def __init__(self, control_extra=()):
        self.root = tempfile.mkdtemp(prefix="wall-")
        self.door = os.path.join(self.root, "doors", "wall")
        os.makedirs(self.door)
        with open(os.path.join(SOURCE, "examples", "wall", "WALL.CTL"), newline="") as f:
            control = f.read()
        control += "".join(line + "\r\n" for line in ["LOGFILE wall.log", *control_extra])
        with open(self.path("WALL.CTL"), "w", newline="") as f:
            f.write(control)

    def path(self, *parts):
        return os.path.join(self.door, *parts)

    def node(self, number, name="Jane Public", **kw):
        directory = os.path.join(self.root, f"node{number}")
        os.makedirs(directory, exist_ok=True)
        with open(os.path.join(directory, "DOOR32.SYS"), "w", newline="") as f:
            f.write(door32(name, number, **kw))
        return directory

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWAY_")}
        env.update(LD_LIBRARY_PATH=staged_libdir(), LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm")
        env.update(extra)
        return env

    def log(self):
        path = self.path("wall.log")
        if not os.path.exists(path):
            return ""
        with open(path, encoding="cp437") as f:
            return f.read()

    def fill(self, posts):
        with open(self.path("WALL.DAT"), "wb") as f:
            for who, text in posts:
                f.write(wall_record(who, text))

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


class WallTest(unittest.TestCase):
    def setUp(self):
        self.cleanups = []

    def tearDown(self):
        for step in reversed(self.cleanups):
            step()

    def site(self, control_extra=()):
        site = WallSite(control_extra)
        self.cleanups.append(site.close)
        return site

    def on_pty(self, site, node, build="pkg-config", faketime=True, args=None):
        """The wall with the caller on its standard input and output."""
        caller = PtyCaller()
        self.cleanups.append(caller.close)
        argv = (FAKETIME if faketime else []) + [BUILDS[build], f"/N{node}", f"/P{site.root}/node{node}"]
        process = subprocess.Popen(argv + (args or []), cwd=site.door, env=site.env(HINGEWAY_COM1="stdio"),
                                   stdin=caller.slave, stdout=caller.slave, stderr=caller.slave,
                                   start_new_session=True)
        caller.close_slave()
        self.cleanups.append(lambda: process.poll() is None and (process.kill(), process.wait()))
        return caller, process

    def hosted(self, site, node, build="pkg-config", faketime=True, name="Jane Public", binary=None,
               profile="enigma-stdio"):
        """The wall (or binary) started by hingeway-host for a telnet caller,
        who is known by his name, with the caller on its standard input and
        output and the sysop's HINGEWAY_COM1=stdio set: as ENiGMA½ starts a
        door with io: stdio (the caller's terminal, whose end is a SIGHUP;
        DOOR32.SYS comm type 2, handle -1) unless profile says another host
        (magicka-stdio: a relay, whose end is the terminal's alone). (The
        caller, the host.)"""
        argv = (FAST if faketime else []) + [binary or BUILDS[build], "/N{node}", "/P{dropdir}"]
        host = ListeningHost(profile, argv, site.door, site.env(HINGEWAY_COM1="stdio"),
                             ["--root", site.root, "--node", str(node), "--user", name, "--alias", name])
        self.cleanups.append(host.close)
        caller = host.call()
        self.cleanups.append(caller.close)
        return caller, host

    def post(self, caller, text):
        caller.wait_for("> ")
        caller.send(text + "\r")
        caller.wait_for("Your line is on the wall.")
        caller.wait_for("Press any key to continue")
        caller.send(" ")


class WallPlayTest(WallTest):
    def test_a_door32_socket_caller_reads_the_last_lines_and_posts_one(self):
        site = self.site()
        site.fill([("CALLER %d" % n, "line number %d" % n) for n in range(1, 13)])
        script = os.path.join(site.root, "wall.sh")
        with open(script, "w") as f:
            # The host's console, where it starts its doors, is the sysop's.
            f.write(f"#!/bin/sh\ncd {shlex.quote(site.door)} || exit 1\nexport HINGEWAY_SYSOP=stdio\n"
                    f"exec {shlex.join(FAST)} {shlex.quote(BUILDS['pkg-config'])} /N\"$1\" "
                    f"/P{shlex.quote(site.root)}/node\"$1\"\n")
        env = {k: v for k, v in site.env().items() if k in ("PATH", "LANG", "LC_ALL", "HOME", "LD_LIBRARY_PATH")}
        env["TERM"] = "xterm-256color"
        # MagickaBBS with Stdio = false: the caller's socket named in door32.sys,
        # the door on the host's console (the sysop's pane); the host knows
        # her by her name.
        sysop = HostPane("magicka-socket", ["sh", script], site.root, env,
                         ["--root", site.root, "--alias", "Jane Public"])
        self.cleanups.append(sysop.close)
        caller = sysop.call()
        self.cleanups.append(caller.close)
        try:
            caller.wait_for("> ")
        except AssertionError:
            raise AssertionError("the sysop's screen:\n" + "\n".join(sysop.screen()))
        # The last ten lines, oldest first, each name in light cyan.
        self.assertIn(b"\x1b[1;33mThe Wall\x1b[0;37m - lines left by the callers of this board\r\n",
                      caller.received)
        shown = re.findall(rb"\x1b\[1;36m(CALLER \d+) +\x1b\[0;37m(line number \d+)\r\n", caller.received)
        self.assertEqual([n.decode() for n, _ in shown], ["CALLER %d" % n for n in range(3, 13)])
        # The sysop watches the same wall, with the door's name on his status line.
        sysop.wait_for(r"CALLER 12 +line number 12")
        sysop.wait_for(r"JANE PUBLIC +The Wall - Node 1")
        self.post(caller, "Hello from node one")
        self.assertEqual(sysop.door_exit(), 0)
        self.assertEqual(wall_posts(site.path("WALL.DAT"))[-1], ("JANE PUBLIC", "Hello from node one"))
        self.assertEqual(len(wall_posts(site.path("WALL.DAT"))), 13)
        log = site.log()
        # The kit's start line, which names the drop file and the line in its own
        # way, and the time MagickaBBS gives.
        self.assertRegex(log, r"(?i)node 1 start: JANE PUBLIC, .*DOOR32\.SYS.*, COM1 .*, 224 min left\n")
        self.assertIn("node 1 posted line 13: Hello from node one\n", log)
        self.assertIn("node 1 end: normal, exit code 0\n", log)

    def test_a_caller_on_standard_input_and_output_without_ansi(self):
        site = self.site(["WALLLINES 3"])
        site.fill([("CALLER %d" % n, "line %d" % n) for n in range(1, 6)])
        site.node(2, name="Bob Smith", ansi=False)
        caller, process = self.on_pty(site, 2)
        caller.wait_for("> ")
        self.assertIn(b"CALLER 3         line 3\r\nCALLER 4         line 4\r\nCALLER 5         line 5\r\n",
                      caller.received)
        self.assertNotIn(b"CALLER 2", caller.received)
        self.post(caller, "plain and simple")
        self.assertEqual(finish(process), 0)
        # Not one escape sequence reached a caller without ANSI; the kit's
        # banner and the text did.
        self.assertNotIn(b"\x1b", caller.received)
        self.assertIn(b"Hingeway Door Kit", caller.received)
        self.assertEqual(wall_posts(site.path("WALL.DAT"))[-1], ("BOB SMITH", "plain and simple"))

    def test_two_nodes_post_at_once_and_nothing_is_lost_or_torn(self):
        site = self.site()
        site.fill([])
        names = {1: "Jane Public", 2: "Bob Smith"}
        expected = []
        for round_ in range(3):
            # Without faketime: the kit's patience with a lock is real time here.
            plays = {n: self.hosted(site, n, faketime=False, name=name) for n, name in names.items()}
            for n, (caller, _) in plays.items():
                caller.wait_for("> ")
                text = f"round {round_} from node {n} " + "x" * 30
                caller.send(text)
                caller.wait_for(text)
                expected.append((names[n].upper(), text))
            # Another program holds the wall while both press Enter at once:
            # both wait for it, then both lines land whole.
            with open(site.path("WALL.DAT"), "r+b") as held:
                fcntl.lockf(held, fcntl.LOCK_EX)
                for caller, _ in plays.values():
                    caller.send("\r")
                time.sleep(0.5)
                self.assertEqual(os.path.getsize(site.path("WALL.DAT")), 2 * RECORD * round_)
                fcntl.lockf(held, fcntl.LOCK_UN)
            for caller, process in plays.values():
                caller.wait_for("Your line is on the wall.")
                caller.wait_for("Press any key to continue")
                caller.send(" ")
                self.assertEqual(finish(process), 0)
        self.assertEqual(sorted(wall_posts(site.path("WALL.DAT"))), sorted(expected))
        log = site.log()
        for n in names:
            self.assertEqual(len(re.findall(rf"node {n} posted line \d+: round", log)), 3)

    def test_a_caller_who_hangs_up_in_the_middle_of_a_line_posts_nothing(self):
        site = self.site()
        site.fill([("CALLER 1", "the only line")])
        # MagickaBBS's relay: the hang-up reaches the door as the end of its terminal.
        caller, host = self.hosted(site, 1, profile="magicka-stdio")
        caller.wait_for("> ")
        caller.send("half a li")
        caller.wait_for("half a li")
        caller.close()
        self.assertEqual(finish(host), 0)
        self.assertEqual(wall_posts(site.path("WALL.DAT")), [("CALLER 1", "the only line")])
        log = site.log()
        self.assertIn("node 1 left without posting\n", log)
        self.assertIn("node 1 end: carrier lost, exit code 0\n", log)

    def test_a_walllines_value_the_wall_does_not_take_stops_the_start(self):
        site = self.site(["WALLLINES 99"])
        site.node(1)
        result = subprocess.run(FAKETIME + [BUILDS["pkg-config"], f"/P{site.root}/node1"], cwd=site.door,
                                env=site.env(HINGEWAY_COM1="tcp:127.0.0.1:1"), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertIn(b"ERROR: Invalid parameter", result.stdout)
        self.assertIn("start-up error, Invalid parameter (WALL.CTL line 9: WALLLINES 99)", site.log())
        self.assertFalse(os.path.exists(site.path("WALL.DAT")))

    def test_every_build_plays(self):
        """Linked with libhingeway.a, found by CMake, or built from the sources:
        the same door."""
        for build in ("cmake", "cmake static", "pkg-config static", "subdirectory"):
            with self.subTest(build=build):
                site = self.site()
                caller, host = self.hosted(site, 1, build=build)
                caller.wait_for("Nobody has written on the wall yet.")
                self.post(caller, f"built by {build}")
                self.assertEqual(finish(host), 0)
                self.assertEqual(wall_posts(site.path("WALL.DAT")), [("JANE PUBLIC", f"built by {build}")])
                needed = subprocess.run(["ldd", BUILDS[build]], capture_output=True, text=True,
                                        env=site.env()).stdout
                self.assertEqual("libhingeway.so.1" in needed, "static" not in build, needed)


class AuthorsGuideTest(WallTest):
    """The first door of docs/authors.md, built and run as the guide prints it."""

    def test_every_example_of_the_guide_is_run(self):
        self.assertEqual(set(authors_examples()), EXAMPLES_RUN)

    def test_the_first_door_builds_and_a_telnet_caller_plays_it(self):
        examples = authors_examples()
        work = tempfile.mkdtemp(prefix="hello-door-")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        with open(os.path.join(work, "hello.c"), "w") as f:
            f.write(examples["first-door"])
        code_lines = [l for l in examples["first-door"].splitlines() if l.strip()]
        self.assertLessEqual(len(code_lines), 35, "the first door is about 30 lines")
        with open(os.path.join(work, "HELLO.CTL"), "w", newline="") as f:
            f.write(examples["first-door-ctl"].replace("\n", "\r\n"))
        result = subprocess.run(["sh", "-e", "-c", examples["build-pkg-config"]], cwd=work,
                                env=staged_pkg_config_env(), capture_output=True, text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        # Its CMake build, against the same install.
        with open(os.path.join(work, "CMakeLists.txt"), "w") as f:
            f.write(examples["build-cmake"])
        run(nice(["cmake", "-S", work, "-B", os.path.join(work, "cmake"), f"-DCMAKE_PREFIX_PATH={STAGE}/usr"]))
        run(nice(["cmake", "--build", os.path.join(work, "cmake")]))
        self.assertTrue(os.access(os.path.join(work, "cmake", "hello"), os.X_OK))
        # The guide's node directory, and the door waiting for a telnet caller.
        root = os.path.join(work, "srv")
        node = os.path.join(root, "node1")
        os.makedirs(node)
        with open(os.path.join(node, "DOOR32.SYS"), "w", newline="") as f:
            f.write(examples["node-door32"].replace("\n", "\r\n"))
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        command = examples["try-listen"].replace("/srv/bbs", root).replace("2323", str(port))
        log = open(os.path.join(work, "sysop.log"), "wb")
        self.cleanups.append(log.close)
        env = dict(os.environ, LD_LIBRARY_PATH=staged_libdir(), LANG="C.UTF-8")
        process = subprocess.Popen(["sh", "-c", command], cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.cleanups.append(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller = connect_when_listening(port)
        self.cleanups.append(caller.close)
        caller.wait_for("Hello, JANE, and welcome to The Tumblerock BBS!")
        caller.wait_for("You are on node 1 with 60 minutes left.")
        caller.wait_for("What brings you here? ")
        caller.send("curiosity\r")
        caller.wait_for("\"curiosity\" - noted.")
        caller.wait_for("Leave now? (Y/n) ")
        caller.send("n")
        caller.wait_for("You stay a moment longer")
        caller.wait_for("Press any key to continue")
        caller.send("x")
        self.assertEqual(finish(process), 0)
        self.assertIn(b"\x1b[1;33mHello, JANE", caller.received)
        with open(os.path.join(work, "hello.log")) as f:
            self.assertIn("node 1 said: curiosity\n", f.read())
        with open(os.path.join(work, "sysop.log"), "rb") as f:
            self.assertIn(f"Waiting for a caller on 127.0.0.1 port {port}...".encode(), f.read())

    def test_the_first_door_under_two_hosts_by_the_guides_script(self):
        """The guide's script plays the first door the way ENiGMA½ and
        Synchronet start it, with the installed hingeway-host."""
        examples = authors_examples()
        work = tempfile.mkdtemp(prefix="hello-hosts-")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        door = os.path.join(work, "doors", "hello")
        os.makedirs(door)
        with open(os.path.join(door, "hello.c"), "w") as f:
            f.write(examples["first-door"])
        with open(os.path.join(door, "HELLO.CTL"), "w", newline="") as f:
            f.write(examples["first-door-ctl"].replace("\n", "\r\n"))
        run(["sh", "-e", "-c", examples["build-pkg-config"]], cwd=door, env=staged_pkg_config_env())
        with open(os.path.join(door, "hello.txt"), "w") as f:
            f.write(examples["host-script"])
        env = dict(os.environ, LD_LIBRARY_PATH=staged_libdir(), TMPDIR=work, LANG="C.UTF-8",
                   PATH=os.path.join(STAGE, "usr", "bin") + os.pathsep + os.environ["PATH"])
        for name in ("host-enigma", "host-synchronet"):
            with self.subTest(example=name):
                result = subprocess.run(["sh", "-e", "-c", examples[name].replace("/srv/bbs", work)], env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertIn("the script held", result.stdout)
                self.assertRegex(result.stdout, r"the door ended on its own after [0-9.]+ s: exit code 0\n")
        with open(os.path.join(door, "hello.log")) as f:
            self.assertEqual(f.read().count("node 1 said: curiosity\n"), 2)


GLOBALS_DOOR = r"""
/* An outside author's door: globals of its own named like the kit's. */
#include <stdio.h>
#include <string.h>
#include <hingeway/hingeway.h>

int Console = 1, Platform = 2, Session = 3, CommPort = 4, DoorOutput = 5, AnsiDriver = 6;
int CallerScreen = 7, FossilPortNumber = 8, HwSession = 9, ConsoleTeletype = 10;

static void on_end(hw_session *s, int reason, int code, void *user)
{
  (void)user;
  hw_logf(s, "hook: reason %d, code %d", reason, code);
}

int main(int argc, char **argv)
{
  char line[16];
  int busy, cut;
  hw_records *scores, *again;
  hw_session *s = hw_new();
  hw_set_kit_banner(s, 0);
  hw_set_exit_hook(s, on_end, NULL);
  if (hw_start(s, argc, argv, "GLOBALS.CTL") != HW_OK)
    return 1;
  hw_printf(s, "Globals: %d %d %d %d %d %d %d %d %d %d\r\n", Console, Platform, Session, CommPort, DoorOutput,
            AnsiDriver, CallerScreen, FossilPortNumber, HwSession, ConsoleTeletype);
  if (hw_records_open(s, "SCORES.DAT", 4, &scores) != HW_OK)
    return 2;
  hw_records_append(scores, "abcd");
  hw_records_append(scores, "efgh");
  busy = hw_records_open(s, "scores.dat", 4, &again);
  cut = hw_records_truncate(scores, 1);
  hw_printf(s, "Again: %s; cut: %s, %ld left\r\n", hw_err_name(busy), hw_err_name(cut), hw_records_count(scores));
  hw_write(s, "Command? ");
  hw_read_line(s, line, sizeof line, HW_ECHO, HW_WAIT);
  while (strcmp(line, "write") == 0) {
    /* Only writes and pauses: a hang-up must still end the door. */
    hw_printf(s, "tick\r\n");
    hw_pause(s, 200);
  }
  hw_end(s, 0);
  return 0;
}
"""

KEEPER_DOOR = r"""
// An outside author's C++ door: it returns from main, its hook set.
#include <string>
#include <hingeway/hingeway.hpp>

int main(int argc, char** argv) {
  std::string goodbye = "Goodbye from main";
  hingeway::session door;
  door.on_exit([&](int, int) { door.write_line(goodbye); });
  if (door.start(argc, argv, "KEEPER.CTL") != HW_OK) return 1;
  door.write_line("Keeper here.");
  std::string line;
  door.read_line(line, 20);
  return line == "three" ? 3 : 0;
}
"""

KEEPER_CMAKE = """
cmake_minimum_required(VERSION 3.16)
project(Keeper CXX)
# Older than the C++ face needs: the Hingeway target asks for C++17.
set(CMAKE_CXX_STANDARD 11)
find_package(Hingeway 1 REQUIRED)
add_executable(keeper keeper.cpp)
target_link_libraries(keeper PRIVATE Hingeway::hingeway)
"""


class OutsideAuthorTest(WallTest):
    """Doors written as an author outside the project writes them, built against
    the DESTDIR install."""

    def door_dir(self, control_name):
        site = self.site()
        with open(site.path(control_name), "w", newline="") as f:
            f.write("BBSTYPE DOOR32\r\nLOGFILE door.log\r\n")
        return site

    def log(self, site):
        with open(site.path("door.log"), encoding="cp437") as f:
            return f.read()

    def test_a_c_door_with_globals_like_the_kits_links_statically_and_ends_when_its_caller_hangs_up(self):
        work = tempfile.mkdtemp(prefix="globals-door-")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        with open(os.path.join(work, "globals.c"), "w") as f:
            f.write(GLOBALS_DOOR)
        run(nice(["sh", "-e", "-c", "cc -Wall -o globals globals.c $(pkg-config --cflags --libs hingeway-static)"]),
            cwd=work, env=staged_pkg_config_env())
        binary = os.path.join(work, "globals")
        self.assertNotIn("libhingeway", run(["ldd", binary]).stdout)
        # pkg-config --static for the shared library's file lists what the
        # static one needs as well.
        static = run(["pkg-config", "--static", "--libs", "hingeway"], env=staged_pkg_config_env()).stdout
        for library in ("-ltelnet", "-lutil", "-lstdc++"):
            self.assertIn(library, static)
        site = self.door_dir("GLOBALS.CTL")
        # MagickaBBS's relay: the hang-up reaches the door as the end of its terminal.
        caller, host = self.hosted(site, 1, binary=binary, profile="magicka-stdio")
        caller.wait_for("Command? ")
        self.assertIn(b"Globals: 1 2 3 4 5 6 7 8 9 10\r\n", caller.received)
        self.assertIn(b"Again: HW_EBUSY; cut: HW_OK, 1 left\r\n", caller.received)
        self.assertNotIn(b"Hingeway Door Kit", caller.received)
        caller.send("write\r")
        caller.wait_for("tick")
        caller.close()
        self.assertEqual(finish(host), 0)
        log = self.log(site)
        self.assertIn("node 1 hook: reason 1, code 0\n", log)
        self.assertIn("node 1 end: carrier lost, exit code 0\n", log)
        self.assertEqual(os.path.getsize(site.path("SCORES.DAT")), 4)

    def test_a_cpp_door_returns_from_main_with_its_hook_set(self):
        work = tempfile.mkdtemp(prefix="keeper-door-")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        with open(os.path.join(work, "keeper.cpp"), "w") as f:
            f.write(KEEPER_DOOR)
        with open(os.path.join(work, "CMakeLists.txt"), "w") as f:
            f.write(KEEPER_CMAKE)
        out = os.path.join(work, "build")
        run(nice(["cmake", "-S", work, "-B", out, f"-DCMAKE_PREFIX_PATH={STAGE}/usr"]))
        run(nice(["cmake", "--build", out]))
        for answer, code in (("three", 3), ("other", 0)):
            with self.subTest(answer=answer):
                site = self.door_dir("KEEPER.CTL")
                caller, host = self.hosted(site, 1, binary=os.path.join(out, "keeper"))
                caller.wait_for("Keeper here.")
                caller.send(answer + "\r")
                # The process ends with main's code, not a signal's.
                self.assertEqual(finish(host), code)
                self.assertIn(f"node 1 end: normal, exit code {code}\n", self.log(site))

    def test_make_install_compiles_the_kit_once(self):
        work = tempfile.mkdtemp(prefix="install-build-")
        self.cleanups.append(lambda: shutil.rmtree(work, ignore_errors=True))
        # As the Makefile's install target configures its build.
        run(["cmake", "-S", SOURCE, "-B", work, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
             "-DTUMBLEROCK_TESTS=OFF", "-DTUMBLEROCK_BENCH=OFF"])
        commands = run(["ninja", "-C", work, "-t", "commands"]).stdout
        for source in ("doorkit/door_io.cpp", "platform/line/line.cpp", "comm/uart.cpp", "ansi/ansi_write.cpp"):
            compiled = re.findall(r" -c \S*/" + re.escape(source) + r"(?:\s|$)", commands)
            self.assertEqual(len(compiled), 1, source)


if __name__ == "__main__":
    unittest.main()

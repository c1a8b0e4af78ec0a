"""The files the door and the setups write, against a door user who may
write the door's directory (here nobody) while root runs them: nobody
else's symbolic link is followed, not even one swapped in while root
writes; and nothing that is not a regular file (a FIFO) holds the door or
--check, nor is a file that cannot be read called missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from doorgame import DoorTestCase, control_file, drop_file, users_file
from harness import TUMBLEROCK, DOORSETUP, door_directory
from hosting_support import unwrap_check

NOBODY = 65534
ROOT = os.geteuid() == 0
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0)]
FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
SETUP_ANSWERS = b"TMBLR.CTL\nAlder\nFinch\nThe Test BBS\nDOOR32\n1\nY\nY\n"
PRIZE_ANSWERS = b"RGDATA/\n15\n250\n"
CONTROL_FILE = (b"SYSOPFIRST Alder\r\nSYSOPLAST Finch\r\nBBSNAME The Test BBS\r\nBBSTYPE DOOR32\r\nCOMPORT 1\r\n"
                b"INTERNAL\r\nSTATUS ON\r\nSTATFORE 0\r\nSTATBACK 7\r\n")
PRIZE_FILE = b"RGDATA/USERS.DAT\r\n15\r\n250\r\n"
SECRET = b"SECRET\n"
QUICK = 15  # seconds: a door that waits on a FIFO never ends at all

# The door user's side of the race: root's own link and his own, swapped by
# name as fast as the system allows (renameat2 with RENAME_EXCHANGE).
SWAPPER = r"""
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = os.fsencode(sys.argv[1]), os.fsencode(sys.argv[2])
AT_FDCWD, RENAME_EXCHANGE = -100, 2
if libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
    sys.exit("renameat2: " + os.strerror(ctypes.get_errno()))
print("swapping", flush=True)
while True:
    libc.renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE)
"""


def link(path, to, owner):
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(to, path)
    os.lchown(path, owner, owner)


def log_events(path):
    with open(path, "rb") as f:
        return [re.sub(r"^\S+ \S+ (local|node \d+) ", "", line) for line in f.read().decode("cp437").splitlines()]


class RootAndADoorUser(unittest.TestCase):
    """A door directory the door's user may write, and a file of root's
    elsewhere that only root may read or write."""

    def setUp(self):
        self.dir = door_directory(FILES)
        self.outside = tempfile.mkdtemp(prefix="tmbroot")
        for d in (self.dir, self.outside):
            self.addCleanup(shutil.rmtree, d, True)
        os.chmod(self.dir, 0o777)
        self.secret = os.path.join(self.outside, "root-only")
        self.renew_secret()

    def renew_secret(self):
        """Root's file as it was, for the next case."""
        with open(self.secret, "wb") as f:
            f.write(SECRET)
        os.chmod(self.secret, 0o600)

    def path(self, *name):
        return os.path.join(self.dir, *name)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def clear(self, *names):
        for name in names:
            if os.path.lexists(self.path(name)):
                os.remove(self.path(name))

    def assert_logged(self, lines):
        """The lines, one after the other, in the door log."""
        events = log_events(self.path("door.log"))
        self.assertIn(lines[0], events)
        at = events.index(lines[0])
        self.assertEqual(events[at:at + len(lines)], lines, events)

    def assert_secret_kept(self):
        self.assertEqual(self.read(self.secret), SECRET)
        self.assertEqual(os.stat(self.secret).st_mode & 0o7777, 0o600)
        # Nothing new beside it either (a setup's work file, a file a link led to).
        self.assertEqual(sorted(n for n in os.listdir(self.outside) if not n.startswith("shared")), ["root-only"])


@unittest.skipUnless(ROOT, "root's setups against another user's links")
class SwappedLinkTest(RootAndADoorUser):
    RUNS = 100

    def swapper(self, a, b):
        """The door user swapping two names in the door's directory."""
        process = subprocess.Popen(AS_NOBODY + [sys.executable, "-c", SWAPPER, a, b], cwd=self.dir,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        self.assertEqual(process.stdout.readline(), b"swapping\n", process.stderr.read() if process.poll() else "")
        return process

    def test_a_link_swapped_while_root_runs_a_setup_never_leads_it_to_the_other_users_file(self):
        for name, command, answers, written in (("TMBLR.CTL", [DOORSETUP], SETUP_ANSWERS, CONTROL_FILE),
                                                ("TMBLR.CFG", [TUMBLEROCK, "/C"], PRIZE_ANSWERS, PRIZE_FILE)):
            with self.subTest(name=name):
                self.renew_secret()
                shared = os.path.join(self.outside, "shared-" + name.lower())
                with open(shared, "wb") as f:
                    f.write(b"OLD\r\n")
                link(self.path(name), shared, 0)  # the sysop's own arrangement
                link(self.path("planted"), self.secret, NOBODY)
                swapper = self.swapper(name, "planted")
                for run in range(1, self.RUNS + 1):
                    result = subprocess.run(command, cwd=self.dir, input=answers, capture_output=True, timeout=30)
                    # Root's own link was followed, or the other user's was refused.
                    self.assertIn(result.returncode, (0, 5), result.stdout)
                    if result.returncode == 5:
                        self.assertIn(b"Refused: ", result.stdout)
                    self.assertEqual(self.read(self.secret), SECRET, f"run {run}: root wrote the other user's target")
                swapper.kill()
                swapper.wait()
                self.assert_secret_kept()
                self.assertIn(self.read(shared), (b"OLD\r\n", written))  # whole, whichever won
                for n in (name, "planted"):
                    os.remove(self.path(n))
                os.remove(shared)


@unittest.skipUnless(ROOT, "root's maintenance and plays against another user's links")
class PlantedLinkTest(RootAndADoorUser, DoorTestCase):
    """Links the door user planted, each to root's file, met by root's
    nightly /M (NEWDAY AUTO, a bulletin, a door log) and by a play as root:
    each refused and said, the file untouched."""

    CONTROL = ["NEWDAY AUTO", "LOGFILE door.log", "BULLETIN bulletins/TMBWIN"]

    def setUp(self):
        super().setUp()
        os.mkdir(self.path("bulletins"))
        os.chmod(self.path("bulletins"), 0o777)
        with open(self.path("TMBLR.CTL"), "w", newline="") as f:
            f.write(control_file("DOORSYS", self.CONTROL))

    def maintenance(self):
        result = subprocess.run([TUMBLEROCK, "/M"], cwd=self.dir, capture_output=True, timeout=30)
        return result.returncode, result.stdout.decode("cp437")

    def test_nightly_maintenance_refuses_each_planted_link(self):
        cases = [  # (the link, the exit code, what the screen says, what the log says)
            # (The screen's copy on standard output is cut into lines of 80 columns.)
            ("TMBLR.DAY", 5, ["Runtime error 5: File access denied (TMBLR.DAY)",
                              "Refused: TMBLR.DAY is a symbolic link owned by nobody"],
             ["Refused: TMBLR.DAY is a symbolic link owned by nobody; only your own links and root's are followed",
              "end: Runtime error 5: File access denied (TMBLR.DAY), exit code 5"]),
            ("bulletins/TMBWIN.ANS", 0, ["Not written: File access denied: bulletins/TMBWIN.ANS",
                                         "Refused: TMBWIN.ANS is a symbolic link owned by nobody"],
             ["bulletin not written (File access denied): bulletins/TMBWIN.ANS",
              "Refused: TMBWIN.ANS is a symbolic link owned by nobody; only your own links and root's are followed"]),
            ("door.log", 0, ["Door log not written (File access denied): door.log",
                             "Refused: door.log is a symbolic link owned by nobody"], None),
            # Deleted as the day's file it stands for: the link goes, what it names stays.
            ("TMBLR.DAT", 0, ["Deleting TMBLR.DAT file..."], ["maintenance: deleted TMBLR.DAT"]),
        ]
        for name, code, screen, log in cases:
            with self.subTest(link=name):
                self.renew_secret()
                self.clear("door.log", "TMBLR.DAY")
                link(self.path(name), self.secret, NOBODY)
                exit_code, output = self.maintenance()
                self.assertEqual(exit_code, code, output)
                for line in screen:
                    self.assertIn(line, output)
                if log:
                    self.assert_logged(log)
                self.assert_secret_kept()
                self.clear(name)

    def test_a_play_as_root_refuses_each_planted_link(self):
        refused = "Refused: {} is a symbolic link owned by nobody; only your own links and root's are followed"
        cases = [  # (the link, the caller's answer if asked, exit code, the sysop's screen, the log's lines)
            # A new day is due: TMBLR.DAY is written before the caller is asked anything.
            ("TMBLR.DAY", None, 5, ["Runtime error 5: File access denied (TMBLR.DAY)",
                                    "Refused: TMBLR.DAY is a symbolic link owned by nobody"],
             [refused.format("TMBLR.DAY"), "end: Runtime error 5: File access denied (TMBLR.DAY), exit code 5"]),
            # Opened before the door's session, so before its log.
            ("TMBLR.DAT", None, 5, ["Runtime error 5: File access denied (TMBLR.DAT)",
                                    "Refused: TMBLR.DAT is a symbolic link owned by nobody"], None),
            ("TMBWIN.DAT", b"Y", 5, ["Runtime error 5: File access denied (TMBWIN.DAT)",
                                     "Refused: TMBWIN.DAT is a symbolic link owned by nobody"],
             [refused.format("TMBWIN.DAT"), "end: Runtime error 5: File access denied (TMBWIN.DAT), exit code 5"]),
            ("door.log", b"Y", 0, ["Door log not written (File access denied): door.log",
                                   "Refused: door.log is a symbolic link owned by nobody"], None),
            ("bulletins/TMBWIN.ASC", b"Y", 0, [],
             ["bulletin not written (File access denied): bulletins/TMBWIN.ASC", refused.format("TMBWIN.ASC")]),
        ]
        today = time.strftime("%Y-%m-%d")
        for name, answer, code, screen, log in cases:
            with self.subTest(link=name):
                self.renew_secret()
                self.clear("door.log", "TMBLR.DAT", "TMBWIN.DAT", "TMBLR.DAY", "bulletins/TMBWIN.ASC",
                           "bulletins/TMBWIN.ANS")
                # Only TMBLR.DAY's case starts a new day (which would take the day's files away).
                with open(self.path("TMBLR.DAY"), "wb") as f:
                    f.write(b"2000-01-01\r\n" if name == "TMBLR.DAY" else today.encode() + b"\r\n")
                link(self.path(name), self.secret, NOBODY)
                door = self.start(directory=self.dir)
                if answer:
                    door.expect(b"Do you have ANSI (Y/n): ")
                    if code == 0:
                        for line in screen:
                            door.sysop.wait_for(line)  # while the door goes on
                    door.send(answer)
                    if code == 0:
                        door.expect(b"Do you need Instructions (y/N): ")
                        door.caller.hang_up()
                self.assertEqual(door.finish(), code)
                if code:
                    shown = door.sysop.wait_for("SHELL-AFTER-DOOR")  # the report outlives the door
                    for line in screen:
                        self.assertIn(line, shown)
                if log:
                    self.assert_logged(log)
                self.assert_secret_kept()
                door.close()


class NoRegularFileTest(unittest.TestCase):
    """A FIFO where the door reads a file, or a file it may not read: a clear
    error at once, for a play and for --check."""

    def setUp(self):
        self.dir = door_directory(dict(FILES, **{"TMBLR.CTL": control_file("DOORSYS")}))
        self.addCleanup(shutil.rmtree, self.dir, True)
        name, data, _ = drop_file("DOOR.SYS", "JANE", "PUBLIC")
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def run_door(self, *args, prefix=()):
        started = time.monotonic()
        try:
            result = subprocess.run([*prefix, TUMBLEROCK, *args], cwd=self.dir, env=dict(os.environ, HINGEWAY_COM1="stdio"),
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=QUICK)
        except subprocess.TimeoutExpired:
            self.fail(f"tumblerock {' '.join(args)} still waited after {QUICK} seconds")
        self.assertLess(time.monotonic() - started, QUICK)
        return result.returncode, result.stdout.decode("cp437")

    def test_a_fifo_in_a_files_place_is_an_error_at_once(self):
        cases = [  # (the FIFO, what a play says, what --check says)
            ("TMBLR.CTL", "ERROR: Configuration file, TMBLR.CTL, cannot be read (a FIFO, not a regular file)!",
             "FAULT TMBLR.CTL: cannot be read (a FIFO, not a regular file)"),
            ("DOOR.SYS", "ERROR: Cannot load DOOR.SYS: a FIFO, not a regular file",
             "FAULT drop file: ERROR: Cannot load DOOR.SYS: a FIFO, not a regular file (" + self.dir + "/DOOR.SYS)"),
            ("TMBLR.CFG", "Runtime error 5: File access denied (TMBLR.CFG)\nRefused: TMBLR.CFG is a FIFO, not a "
                          "regular file",
             "FAULT TMBLR.CFG: Runtime error 5: File access denied (TMBLR.CFG): Refused: TMBLR.CFG is a FIFO, not a "
             "regular file"),
        ]
        for name, play, check in cases:
            with self.subTest(fifo=name):
                path = os.path.join(self.dir, name)
                kept = path + ".kept"
                os.rename(path, kept)
                os.mkfifo(path)
                code, output = self.run_door()
                self.assertIn(play, output.replace("\r\n", "\n"))
                self.assertEqual(code, 5 if name == "TMBLR.CFG" else 0, output)
                code, output = self.run_door("--check")
                self.assertIn(check, unwrap_check(output))
                self.assertEqual(code, 1, output)
                os.remove(path)
                os.rename(kept, path)

    @unittest.skipUnless(ROOT, "as root every file can be read: the door runs as nobody")
    def test_a_control_file_nobody_may_read_is_not_called_missing(self):
        # All else open to the door's user, as on a BBS.
        os.chmod(self.dir, 0o777)
        for name in os.listdir(self.dir):
            os.chmod(os.path.join(self.dir, name), 0o666)
        os.chmod(os.path.join(self.dir, "TMBLR.CTL"), 0)
        code, output = self.run_door(prefix=AS_NOBODY)
        self.assertIn("ERROR: Configuration file, TMBLR.CTL, cannot be read (permission denied)!", output)
        self.assertEqual(code, 0, output)
        code, output = self.run_door("--check", prefix=AS_NOBODY)
        self.assertIn("FAULT TMBLR.CTL: cannot be read (permission denied)", unwrap_check(output))
        self.assertNotIn("missing", output.split("TMBLR.CTL")[1].split("\n")[0])
        self.assertEqual(code, 1, output)


if __name__ == "__main__":
    unittest.main()

"""The programs as a Linux sysop first meets them: --help and --version
anywhere, the door started outside its directory, the DOS-style "?" hot-key
help, and make play's scratch copy of the demo."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from harness import DOORSETUP, SOURCE, TUMBLEROCK, BUILD, Sysop, door_directory


def listing(path):
    return sorted(os.listdir(path))


class InformationOptionTest(unittest.TestCase):
    CASES = [
        # (program, arguments, what standard output begins with)
        (TUMBLEROCK, ["--help"], "Usage: tumblerock "),
        (TUMBLEROCK, ["--version"], "tumblerock (Tumblerock) 1.3\n"),
        (TUMBLEROCK, ["/L", "--help"], "Usage: tumblerock "),
        (TUMBLEROCK, ["/M", "--version"], "tumblerock (Tumblerock) 1.3\n"),
        (DOORSETUP, ["--help"], "Usage: doorsetup\n"),
        (DOORSETUP, ["--version"], "doorsetup (Hingeway door kit) 1.0\n"),
    ]

    def test_help_and_version_anywhere_touch_no_file(self):
        empty = tempfile.mkdtemp(prefix="tmbnowhere")
        self.addCleanup(shutil.rmtree, empty, True)
        door = door_directory({"TMBLR.DAT": b"x" * 41})
        self.addCleanup(shutil.rmtree, door, True)
        for program, args, begins in self.CASES:
            for where in (empty, door):
                with self.subTest(program=os.path.basename(program), args=args, where=where):
                    before = {name: os.stat(os.path.join(where, name)).st_mtime_ns for name in listing(where)}
                    result = subprocess.run([program, *args], cwd=where, stdin=subprocess.DEVNULL,
                                            capture_output=True, timeout=30)
                    self.assertEqual(result.returncode, 0)
                    self.assertTrue(result.stdout.decode().startswith(begins), result.stdout)
                    self.assertEqual(result.stderr, b"")
                    self.assertNotIn(b"\x1b", result.stdout)
                    self.assertLess(max(len(line) for line in result.stdout.decode().split("\n")), 80)
                    after = {name: os.stat(os.path.join(where, name)).st_mtime_ns for name in listing(where)}
                    self.assertEqual(after, before)

    def test_help_on_a_terminal_stays_on_the_normal_screen(self):
        empty = tempfile.mkdtemp(prefix="tmbnowhere")
        self.addCleanup(shutil.rmtree, empty, True)
        sysop = Sysop([TUMBLEROCK, "--help"], empty, faketime=False)
        self.addCleanup(sysop.close)
        self.assertEqual(sysop.wait_exit(), 0)
        screen = sysop.wait_for("SHELL-AFTER-DOOR")
        self.assertIn("SHELL-BEFORE-DOOR\nUsage: tumblerock ", screen)
        self.assertTrue(sysop.terminal_restored())


class UnknownOptionTest(unittest.TestCase):
    """A mistyped option is a usage error: exit code 2, a line on standard
    error, nothing started or created; the door's own switches are /X and ?."""
    CASES = [
        (TUMBLEROCK, ["--chek"], "--chek"),
        (TUMBLEROCK, ["-h"], "-h"),
        (TUMBLEROCK, ["/N1", "/P/tmp", "--check", "--verbose"], "--verbose"),
        (TUMBLEROCK, ["/M", "-x"], "-x"),
        (TUMBLEROCK, ["--"], "--"),
        (DOORSETUP, ["--setup"], "--setup"),
    ]

    def test_usage_error_and_nothing_touched(self):
        door = door_directory({"TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"})
        self.addCleanup(shutil.rmtree, door, True)
        before = listing(door)
        for program, args, option in self.CASES:
            with self.subTest(program=os.path.basename(program), args=args):
                result = subprocess.run([program, *args], cwd=door, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=30)
                name = os.path.basename(program)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 f"{name}: unknown option '{option}'\nTry '{name} --help'.\n")
                self.assertEqual(listing(door), before)

    def test_the_doors_own_words_are_no_options(self):
        # A negative number (a node the local logon reads) and a lone "-" are words.
        door = door_directory({"TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"})
        self.addCleanup(shutil.rmtree, door, True)
        result = subprocess.run([TUMBLEROCK, "/M", "-5", "-"], cwd=door, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Nightly Maintenance Complete!", result.stdout)


class OutsideTheDoorsDirectoryTest(unittest.TestCase):
    def setUp(self):
        self.empty = tempfile.mkdtemp(prefix="tmbnowhere")
        self.addCleanup(shutil.rmtree, self.empty, True)

    def test_play_and_the_hot_key_help_say_where_they_looked_and_leave_nothing(self):
        for args in ([], ["?"], ["/L"]):
            with self.subTest(args=args):
                result = subprocess.run(["env", "-i", TUMBLEROCK, *args], cwd=self.empty,
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(f"Runtime error 2: File not found ({self.empty}/TMBLR.CFG)".encode(), result.stdout)
                self.assertEqual(listing(self.empty), [])

    def test_the_report_stays_on_the_sysops_terminal(self):
        sysop = Sysop([TUMBLEROCK, "?"], self.empty, faketime=False, state_dir=tempfile.gettempdir())
        self.addCleanup(sysop.close)
        self.assertEqual(sysop.wait_exit(), 2)
        screen = sysop.wait_for("SHELL-AFTER-DOOR")
        self.assertIn(f"Runtime error 2: File not found ({self.empty}/TMBLR.CFG)", screen)
        self.assertTrue(sysop.terminal_restored())
        self.assertEqual(listing(self.empty), [])


class HotKeyHelpTest(unittest.TestCase):
    def test_question_mark_in_the_doors_directory_still_shows_the_hot_keys(self):
        door = door_directory({"TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"})
        self.addCleanup(shutil.rmtree, door, True)
        sysop = Sysop([TUMBLEROCK, "?"], door)
        self.addCleanup(sysop.close)
        screen = sysop.wait_for("- Any key to continue -")
        self.assertIn("Hingeway Hot-Key Help Info", screen)
        self.assertIn("ALT-D:  Drop To Dos", screen)
        sysop.keys("x")
        self.assertEqual(sysop.wait_exit(), 0)


class PlayScriptTest(unittest.TestCase):
    def test_the_scratch_copy_goes_when_the_game_ends(self):
        scratch_root = tempfile.mkdtemp(prefix="tmbplay")
        self.addCleanup(shutil.rmtree, scratch_root, True)
        sysop = Sysop([os.path.join(SOURCE, "scripts", "play.sh"), os.path.abspath(BUILD)],
                      os.path.abspath(SOURCE), env={"TMPDIR": scratch_root}, state_dir=scratch_root)
        self.addCleanup(sysop.close)
        sysop.wait_for("Please enter your name")
        (copy,) = [name for name in listing(scratch_root) if name.startswith("tumblerock-play-")]
        self.assertIn("VAULT.ANS", listing(os.path.join(scratch_root, copy)))
        for prompt, keys in (("Please enter your name", "jane public"), ("Do you have ANSI", "Y"),
                             ("Do you need Instructions", "n"), ("Enter correct combation", "1234"),
                             ("Accept this entry", "q")):
            sysop.wait_for(prompt)
            sysop.type(keys)
            if prompt.startswith("Please"):
                sysop.keys("Enter")
        self.assertEqual(sysop.wait_exit(), 0)
        self.assertEqual([n for n in listing(scratch_root) if n.startswith("tumblerock-play-")], [])
        self.assertTrue(os.path.isfile(os.path.join(SOURCE, "demo", "VAULT.ANS")))
        self.assertFalse(os.path.exists(os.path.join(SOURCE, "demo", "TMBLR.DAT")))


if __name__ == "__main__":
    unittest.main()

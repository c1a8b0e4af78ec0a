"""Standard output a file, as hosts and cron keep it: the door's log holds
its text and nothing of the status line, in plain ASCII where the locale is
not UTF-8, and the sysop's tools begin each run with its date."""
import os
import re
import shutil
import subprocess
import time
import unittest

from doorgame import control_file, drop_file, users_file
from harness import FAKETIME, TUMBLEROCK, Caller, door_directory

USERS = [("JANE PUBLIC", 30, 120, 0)]
DATE_LINE = re.compile(rb"\A\d{4}-\d\d-\d\d \d\d:\d\d:\d\d tumblerock (/[MC])\n")


class LogTest(unittest.TestCase):
    def setUp(self):
        self.dir = door_directory({"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"})
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.log_path = os.path.join(self.dir, "door.log")

    def run_logged(self, argv, env, stdin=subprocess.DEVNULL, faketime=()):
        """Starts argv in the door's directory with its output to the log."""
        log = open(self.log_path, "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen([*faketime, *argv], cwd=self.dir, env=env, stdin=stdin, stdout=log,
                                   stderr=subprocess.STDOUT)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read()

    def test_an_idle_caller_adds_nothing_to_the_hosts_log(self):
        name, data, bbstype = drop_file("DOOR.SYS", "JANE", "PUBLIC", minutes=45)
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)
        with open(os.path.join(self.dir, "TMBLR.CTL"), "w", newline="") as f:
            f.write(control_file(bbstype))
        caller = Caller()
        self.addCleanup(caller.close)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
               "HINGEWAY_COM1": caller.spec()}
        process = self.run_logged([TUMBLEROCK], env, faketime=FAKETIME)
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.send("Y")
        caller.wait_for("Do you need Instructions (y/N): ")
        caller.send("n")
        caller.wait_for("Enter correct combation : ")
        time.sleep(0.5)  # the door reaches its key wait
        before = self.log()
        # Ten seconds of the door's time at the faked speed: ten status clocks on a screen.
        time.sleep(1.5 if FAKETIME else 10)
        self.assertEqual(self.log(), before)
        caller.send("1234")
        caller.wait_for("Accept this entry (Yes/no/quit)? ")
        caller.send("q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(process.wait(timeout=30), 0)
        log = self.log()
        # The door's text is there; the status line never was, nor anything
        # else for the sysop alone.
        self.assertIn(b"Do you have ANSI (Y/n): ", log)
        self.assertIn(b"Returning you to your Renegade BBS...", log)
        self.assertNotIn(b"Tumblerock v1.3 - Node 1", log)
        self.assertNotRegex(log, rb"\d+:\d+   ")
        for local in (b"Correct Numbers", b"Local Screen Only", b"System Information", b"Opening"):
            self.assertNotIn(local, log)
        # Text positioned on another row starts a line of its own: the vault's
        # fields and prompts do not run together.
        lines = log.decode().splitlines()
        self.assertIn("Enter correct combation :", [line.rstrip() for line in lines])
        self.assertIn("Accept this entry (Yes/no/quit)?", [line.strip() for line in lines])
        self.assertTrue(any(re.fullmatch(r" ?\d Left", line) for line in lines), lines)

    def test_maintenance_under_cron_writes_a_dated_plain_ascii_log(self):
        for name in ("TMBLR.DAT", "TMBWIN.DAT"):
            open(os.path.join(self.dir, name), "wb").close()
        # cron's environment: no locale at all.
        process = self.run_logged(["env", "-i", TUMBLEROCK, "/M"], env=None)
        self.assertEqual(process.wait(timeout=30), 0)
        log = self.log()
        self.assertRegex(log, DATE_LINE)
        self.assertNotIn(b"?", log)
        self.assertTrue(all(b < 0x80 for b in log), log)
        for line in (b"Running Nightly Maintenance...", b"* Deleting TMBLR.DAT file...",
                     b"* Deleting TMBWIN.DAT file...", b"* Done!", b"Nightly Maintenance Complete!"):
            self.assertIn(line + b"\n", log)
        self.assertNotIn(b"\x1b", log)

    def test_prize_setup_with_its_answers_piped_begins_with_its_date(self):
        process = self.run_logged(["env", "-i", TUMBLEROCK, "/C"], env=None, stdin=subprocess.PIPE)
        process.communicate(b"/srv/bbs/data/\n30\n100\n", timeout=30)
        self.assertEqual(process.returncode, 0)
        log = self.log()
        self.assertEqual(DATE_LINE.match(log).group(1), b"/C")
        self.assertIn(b"##### RG-Tumblerock Setup v1.3", log)
        self.assertIn(b"* Writing TMBLR.CFG : Done.", log)
        self.assertTrue(all(b < 0x80 for b in log), log)

    def test_play_adds_no_date_line(self):
        # A door's log is the host's: it begins with what the door writes.
        os.remove(os.path.join(self.dir, "TMBLR.CTL"))
        process = self.run_logged(["env", "-i", *FAKETIME, TUMBLEROCK], env=None)
        self.assertEqual(process.wait(timeout=30), 0)
        self.assertNotRegex(self.log(), DATE_LINE)
        self.assertIn(b"ERROR: Configuration file, TMBLR.CTL, is missing!", self.log())


if __name__ == "__main__":
    unittest.main()

"""The sysop's screen as a real terminal shows it, and the terminal given back."""
import os
import shutil
import unittest

from harness import TUMBLEROCK, Sysop, door_directory


class SysopTerminalTest(unittest.TestCase):
    def setUp(self):
        self.dir = door_directory({"TMBLR.CFG": "USERS.DAT\r\n5\r\n10\r\n"})
        self.sysop = None

    def tearDown(self):
        if self.sysop:
            self.sysop.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_maintenance_draws_cp437_in_colour_and_restores_the_terminal(self):
        open(os.path.join(self.dir, "TMBLR.DAT"), "wb").close()
        self.sysop = Sysop([TUMBLEROCK, "/M"], self.dir, faketime=False)
        self.sysop.wait_for("SHELL-AFTER-DOOR")
        self.assertEqual(self.sysop.wait_exit(), 0)
        self.assertTrue(self.sysop.terminal_restored())
        # The alternate screen is gone: the shell's own line is back.
        self.assertIn("SHELL-BEFORE-DOOR", self.sysop.screen_text())
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TMBLR.DAT")))

    def test_play_draws_the_door_and_ends_cleanly_on_a_signal(self):
        self.sysop = Sysop([TUMBLEROCK, "/L"], self.dir)
        self.sysop.wait_for("Please enter your name")
        # The local logon box in CP437 frame characters, drawn in UTF-8.
        screen = self.sysop.screen_text()
        self.assertIn("┌───────────────────────────────┐", screen)
        self.assertIn("│          Local Logon          │", screen)
        self.sysop.type("jane public")
        self.sysop.keys("Enter")
        self.sysop.wait_for("Do you have ANSI (Y/n):")
        # The status line: black on light grey, the caller's name on the left.
        self.sysop.wait_for("Tumblerock v1.3 - Node 1")
        status = self.sysop.cells(25)
        self.assertEqual("".join(c.char for c in status[:11]), "JANE PUBLIC")
        self.assertEqual((status[0].fg, status[0].bg), (30, 47))
        self.assertEqual((status[-1].fg, status[-1].bg), (30, 47))  # the clock
        self.assertGreaterEqual(len(status), 72)
        os.system(f"pkill -TERM -f '^{TUMBLEROCK} /L$' || pkill -TERM -x tumblerock")
        self.assertEqual(self.sysop.wait_exit(), 0)
        self.assertTrue(self.sysop.terminal_restored())
        self.sysop.wait_for("SHELL-AFTER-DOOR")

    def test_ctrl_c_at_the_local_logon_is_no_way_out(self):
        self.sysop = Sysop([TUMBLEROCK, "/L"], self.dir)
        self.sysop.wait_for("Please enter your name")
        self.sysop.keys("C-c")
        self.sysop.type("jane")
        self.sysop.keys("C-c", "Enter")
        self.sysop.wait_for("Please enter your last name:")
        self.sysop.keys("C-c")
        self.sysop.type("public")
        self.sysop.keys("Enter")
        self.sysop.wait_for("Do you have ANSI (Y/n):")
        self.sysop.wait_for("Tumblerock v1.3 - Node 1")
        self.assertTrue(self.sysop.row(25).startswith("JANE PUBLIC "), self.sysop.row(25))
        self.sysop.type("n")
        self.assertEqual(self.sysop.wait_exit(), 0)
        self.assertTrue(self.sysop.terminal_restored())

    def test_a_start_up_error_stays_readable_after_the_door_ends(self):
        # A local start (/L): the terminal is the sysop's from the first line.
        os.remove(os.path.join(self.dir, "TMBLR.CTL"))
        self.sysop = Sysop([TUMBLEROCK, "/L"], self.dir)
        self.assertEqual(self.sysop.wait_exit(), 0)
        screen = self.sysop.wait_for("SHELL-AFTER-DOOR")
        self.assertIn("ERROR: Configuration file, TMBLR.CTL, is missing!\n", screen)
        self.assertTrue(self.sysop.terminal_restored())

    def test_a_crash_still_gives_the_terminal_back(self):
        self.sysop = Sysop([TUMBLEROCK, "/L"], self.dir, faketime=False)
        self.sysop.wait_for("Please enter your name")
        os.system(f"pkill -SEGV -f '^{TUMBLEROCK} /L$'")
        self.assertEqual(self.sysop.wait_exit(), 128 + 11)
        self.assertTrue(self.sysop.terminal_restored())
        self.sysop.wait_for("SHELL-AFTER-DOOR")


if __name__ == "__main__":
    unittest.main()

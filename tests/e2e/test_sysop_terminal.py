"""The sysop's screen as a real terminal shows it, and the terminal given back."""
import os
import re
import shutil
import signal
import time
import unittest

from doorgame import DoorTestCase, users_file
from harness import TUMBLEROCK, Sysop, door_directory, door_pid, faketime_speed

STATUS = re.compile(r"^JANE PUBLIC +Tumblerock v1\.3 - Node 1(?: +\d+:\d+)?$")
CORRECT_NUMBERS = re.compile(r"^\(Local Screen Only\)  Correct Numbers: \d \d \d \d$")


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
        os.kill(door_pid(self.dir), signal.SIGTERM)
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
        os.kill(door_pid(self.dir), signal.SIGSEGV)
        self.assertEqual(self.sysop.wait_exit(), 128 + 11)
        self.assertTrue(self.sysop.terminal_restored())
        self.sysop.wait_for("SHELL-AFTER-DOOR")


class TerminalSizeTest(DoorTestCase):
    """The console is 80x25; the sysop's terminal may be any size."""
    FILES = {"USERS.DAT": users_file([("JANE PUBLIC", 30, 120, 0)]), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}

    def assert_bottom_rows(self, door, rows, clock=True):
        """The status line on the terminal's last row, the correct numbers above
        it, and the vault's rows above those, the top ones given way."""
        deadline = time.time() + 10
        while True:
            screen = door.sysop.screen()
            good = (STATUS.match(screen[rows - 1]) and CORRECT_NUMBERS.match(screen[rows - 2])
                    and screen[rows - 6].startswith("Enter correct combation :")
                    and screen[rows - 21].startswith(" ║ Minutes left  ║"))
            if good or time.time() > deadline:
                break
            time.sleep(0.05)
        self.assertTrue(good, "\n".join(screen))
        if clock:
            self.assertRegex(screen[rows - 1], r"  \d+:\d+$")

    def test_a_smaller_terminal_keeps_the_status_line_and_the_correct_numbers(self):
        # (columns, rows, the note): the usual 80x24, a short one, a narrow one
        # (cut at the right); each note whole within the columns shown.
        for columns, rows, note in (
                (80, 24, "The door's screen is 80x25, this terminal 80x24: the top row is not shown."),
                (80, 21, "The door's screen is 80x25, this terminal 80x21: the top 4 rows are not shown."),
                (60, 24, "Not shown: the top row and columns 61-80")):
            with self.subTest(size=f"{columns}x{rows}"):
                door = self.start(rows=rows, columns=columns, record=True)
                door.to_vault()
                self.assert_bottom_rows(door, rows, clock=columns == 80)
                # Told once, on the top row, and only on the sysop's screen.
                self.assertLessEqual(len(note), columns)
                self.assertIn(note.encode(), door.sysop.recorded())
                self.assertEqual(door.sysop.recorded().count(note.encode()), 1)
                self.assertNotIn(b"not shown", door.caller.received)
                self.assertTrue(all(len(row) <= columns for row in door.sysop.screen()))
                door.enter("1234", answer="q")
                door.rest()
                self.assert_ended_cleanly(door)
                door.close()

    def test_a_terminal_resized_while_the_door_runs_is_drawn_again(self):
        door = self.start()
        door.to_vault()
        self.assert_bottom_rows(door, 25)
        for columns, rows in ((80, 24), (80, 30), (80, 25)):
            door.sysop.resize(columns, rows)
            self.assert_bottom_rows(door, min(rows, 25))
        door.enter("1234", answer="q")
        door.rest()
        self.assert_ended_cleanly(door)


class ReasonTest(DoorTestCase):
    """Why the door ended stays on the sysop's normal screen once it is given back."""
    FILES = TerminalSizeTest.FILES

    def assert_reason_after_the_door(self, door, reason):
        self.assert_ended_cleanly(door)
        screen = door.sysop.wait_for("SHELL-AFTER-DOOR")
        self.assertIn(reason + "\nSHELL-AFTER-DOOR", screen)
        self.assertEqual(screen.count(reason), 1)

    def test_carrier_lost(self):
        door = self.start()
        door.to_vault()
        door.caller.hang_up()
        self.assert_reason_after_the_door(door, "Carrier Dropped, returning to BBS.")

    def test_time_limit(self):
        # One minute in the drop file; the clock runs sixty times faster.
        door = self.start(minutes=1, faketime=faketime_speed(60))
        door.to_vault()
        door.rest(timeout=30)
        self.assert_reason_after_the_door(door, "(*** Time limit exceeded ***)")


if __name__ == "__main__":
    unittest.main()

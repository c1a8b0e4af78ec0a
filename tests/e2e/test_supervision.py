"""What the door watches while it waits: the caller's carrier, the time
limit, and the sysop's keys (arrows, chat, help, information, shell)."""
import os
import re
import stat
import time
import unittest

from doorgame import Door, DoorTestCase, colour, log_names, users_file, vault_state_bytes, winners
from harness import faketime_speed

USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0)]
FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}


class SupervisionTest(DoorTestCase):
    FILES = FILES

    def test_carrier_lost_at_each_waiting_point(self):
        def at_ansi_question(door):
            door.expect(b"Do you have ANSI (Y/n): ")

        def at_vault(door):
            door.to_vault()

        def at_prize_menu(door):
            door.to_vault()
            door.enter(door.combination())
            door.expect(b" Press Any Key ")
            door.send(" ")
            door.expect(b"Your choices are 1 or 2 : ")

        # where, player log records, winners
        cases = [(at_ansi_question, 0, []), (at_vault, 1, []), (at_prize_menu, 1, [("JANE PUBLIC", 1)])]
        for where, logged, won in cases:
            with self.subTest(where=where.__name__):
                door = self.start()
                users = door.read("USERS.DAT")
                where(door)
                door.caller.hang_up()
                self.assert_ended_cleanly(door)
                self.assertEqual(len(door.read("TMBLR.DAT")), 41 * logged)
                if won:
                    self.assertEqual(winners(door.path("TMBWIN.DAT")), won)
                else:
                    self.assertFalse(door.exists("TMBWIN.DAT"))
                # No prize without a choice.
                self.assertEqual(door.read("USERS.DAT"), users)

    def test_a_caller_who_hangs_up_right_after_answering_still_counts(self):
        # The answer and the hang-up arrive together: the door takes the
        # answer, writes what comes before its next key wait (nobody reads it
        # any more) and ends at that wait.
        def after_the_ansi_answer(door):
            door.expect(b"Do you have ANSI (Y/n): ")

        def after_confirming_the_win(door):
            door.to_vault()
            combination = door.combination()
            for d in combination:
                door.send(d)
            door.expect(b"Accept this entry (Yes/no/quit)? ")

        # where, player log records, winners
        cases = [(after_the_ansi_answer, ["JANE PUBLIC"], []),
                 (after_confirming_the_win, ["JANE PUBLIC"], [("JANE PUBLIC", 1)])]
        for where, logged, won in cases:
            with self.subTest(where=where.__name__):
                door = self.start()
                users = door.read("USERS.DAT")
                where(door)
                door.send("Y")
                door.caller.hang_up()
                self.assert_ended_cleanly(door)
                self.assertEqual(log_names(door.path("TMBLR.DAT"), 41), logged)
                if won:
                    self.assertEqual(winners(door.path("TMBWIN.DAT")), won)
                else:
                    self.assertFalse(door.exists("TMBWIN.DAT"))
                self.assertEqual(door.read("USERS.DAT"), users)

    def test_the_time_limit_ends_the_play_on_both_screens(self):
        # One minute in the drop file; the clock runs sixty times faster.
        door = self.start(minutes=1, faketime=faketime_speed(60))
        screen = door.to_vault()
        self.assertIn(b"\x1b[6;3f" + colour(15) + b"1\x1b[10;5f", screen)
        self.assertEqual(door.rest(timeout=30), b"(*** Time limit exceeded ***)\r\n\r\n")
        self.assert_ended_cleanly(door)
        self.assertEqual(len(door.read("TMBLR.DAT")), 41)
        self.assertFalse(door.exists("TMBWIN.DAT"))

    def test_the_status_clock_starts_at_the_whole_time_left(self):
        # The door's clock ten times slower than the real one: its first
        # second lasts long enough to be read off the sysop's screen.
        for minutes in (60, 59, 1):
            with self.subTest(minutes=minutes):
                door = self.start(minutes=minutes, faketime=faketime_speed(0.1))
                door.expect(b"Do you have ANSI (Y/n): ", timeout=60)
                clock = re.search(r"(\d+):(\d\d)$", door.sysop.row(25))
                self.assertIsNotNone(clock, door.sysop.row(25))
                left = int(clock.group(1)) * 60 + int(clock.group(2))
                self.assertLess(int(clock.group(2)), 60)
                self.assertLessEqual(left, minutes * 60)
                self.assertGreaterEqual(left, minutes * 60 - 2)
                door.close()

    def test_arrows_information_and_help(self):
        door = self.start()
        screen = door.to_vault()
        combination = door.combination()
        hint = screen[screen.rfind(b"\x1b[14;4f"):].split(b"\r\n")[0][len(b"\x1b[14;4f") + len(colour(15)):]
        hint = hint.replace(b" ", b"").decode()
        # Up three times and Down once: two minutes each.
        for key in ("Up", "Up", "Up", "Down"):
            door.sysop.keys(key)
        door.sysop.wait_for(re.compile(r"JANE PUBLIC.*Tumblerock v1\.3 - Node 1 +4[78]:"))

        # ALT-I: the information screen, on the local screen only.
        mark = len(door.caller.received)
        door.sysop.keys("M-i")
        info = door.sysop.wait_for("Drop Path...:")
        self.assertIn("Software....: DOORSYS", info)
        self.assertIn("Drop file...: DOOR.SYS", info)
        self.assertIn("User: JANE PUBLIC", info)

        # ALT-H: the help on the local screen; the caller is told to wait.
        door.sysop.keys("M-h")
        door.expect(b"\r\nSysop using system, please stand-by....\r\n")
        help_screen = door.sysop.wait_for("- Any key to continue -")
        for line in ("Hingeway Hot-Key Help Info", "UP-ARR: Time limit + 2", "DN-ARR: Time limit - 2",
                     "ALT-C:  Forced Chat", "ALT-D:  Drop To Dos", "ALT-H:  Help", "ALT-I:  System Info"):
            self.assertIn(line, help_screen)
        door.sysop.keys("x")
        door.sysop.wait_for("Correct Numbers: " + " ".join(combination))
        self.assertEqual(door.caller.received[mark:], b"\r\nSysop using system, please stand-by....\r\n")

        # The arrows counted: the next attempt shows 45 + 4 minutes (48 once
        # a minute of the door's time has gone by).
        guess = door.wrong(combination)
        door.enter(guess)
        shown = door.expect(b" Left")
        self.assertRegex(shown, re.escape(b"\x1b[6;3f" + colour(15)) + b"4[89]" + re.escape(b"\x1b[10;5f4 Left"))
        state = vault_state_bytes(48, 4, hint)
        door.expect(state[state.index(b" Left") + len(b" Left"):])
        door.enter(combination, answer="q")
        door.rest()
        self.assert_ended_cleanly(door)

    def test_forced_chat_with_the_caller_typing(self):
        door = self.start()
        door.to_vault()
        combination = door.combination()
        door.sysop.keys("M-c")
        door.expect(b"\r\n" + colour(12) + b"Chat mode enabled. ESC exits.\r\n" + colour(9))
        door.send("hi")
        self.assertEqual(door.expect(b"i"), colour(14) + b"hi")
        door.sysop.type("yo")
        self.assertEqual(door.expect(b"o"), colour(9) + b"yo")
        door.sysop.wait_for("hiyo")
        door.send(b"\x1b")
        # ESC is echoed on both channels, then the colour goes back to grey.
        self.assertEqual(door.expect(colour(7)), colour(14) + b"\x1b" + colour(7))
        # The game goes on where it waited.
        door.enter(combination)
        door.expect(b"Congradulations you did it! ")
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ")
        door.send("1")
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.rest()
        self.assert_ended_cleanly(door)
        self.assertEqual(winners(door.path("TMBWIN.DAT")), [("JANE PUBLIC", 1)])

    def test_drop_to_shell_runs_comspec_on_a_normal_terminal(self):
        door = self.start(start=False)
        marker = door.path("shell-ran")
        shell = door.path("shell.sh")
        with open(shell, "w") as f:
            f.write(f"#!/bin/sh\nstty -g > {marker}.tmp && mv {marker}.tmp {marker}\n")
        os.chmod(shell, os.stat(shell).st_mode | stat.S_IXUSR)
        door.env["COMSPEC"] = shell
        door.start()
        door.to_vault()
        combination = door.combination()
        door.sysop.keys("M-d")
        door.expect(b"\r\nSysop dropping to Dos, please stand-by....\r\n")
        deadline = time.time() + 20
        while not os.path.exists(marker) and time.time() < deadline:
            time.sleep(0.05)
        with open(marker) as f, open(door.sysop.stty_before) as g:
            self.assertEqual(f.read(), g.read(), "the shell did not get the sysop's terminal in its normal mode")
        # Back from the shell: the screen as it was, and the caller still there.
        door.sysop.wait_for("Correct Numbers: " + " ".join(combination))
        door.enter(combination, answer="q")
        door.rest()
        self.assert_ended_cleanly(door)


if __name__ == "__main__":
    unittest.main()

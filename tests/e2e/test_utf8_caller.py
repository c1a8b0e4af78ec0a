"""A caller whose terminal speaks UTF-8 (xterm, PuTTY, tmux, the Linux telnet
client) sees the door as the sysop does: the bytes he receives, fed untouched
into a real terminal emulator, draw the same vault."""
import os
import time
import unittest

from doorgame import DoorTestCase, users_file
from harness import replay

USERS = [("JANE PUBLIC", 30, 120, 0)]
FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
# The rows the caller and the sysop share: 23 is the door's last prompt row
# and may differ in what is left of a prompt; 24 and 25 are the sysop's own.
SHARED_ROWS = 22


class Utf8CallerTest(DoorTestCase):
    FILES = FILES

    def caller_screen(self, door, rows=24):
        return replay(door.caller.received, os.path.join(door.dir, ".caller-bytes"), rows=rows).split("\n")

    def assert_same_screen(self, door, text):
        """The caller's screen, rows 1 to 22, is the sysop's (given the
        sysop's terminal a moment to take in its last bytes)."""
        door.sysop.wait_for(text)
        caller = self.caller_screen(door)[:SHARED_ROWS]
        deadline = time.time() + 10
        while door.sysop.screen()[:SHARED_ROWS] != caller and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(caller, door.sysop.screen()[:SHARED_ROWS])
        return caller

    def test_the_vault_on_a_utf8_terminal_is_the_sysops_vault(self):
        for setting in ("HINGEWAY_UTF8=1", ",utf8"):
            with self.subTest(setting=setting):
                door = self.start(start=False)
                if setting == ",utf8":
                    door.env["HINGEWAY_COM1"] += setting
                else:
                    door.env["HINGEWAY_UTF8"] = "1"
                door.start()
                door.to_vault()
                # The vault with its fields: the screen file, then what the game puts in it.
                screen = "\n".join(self.assert_same_screen(door, "Enter correct combation"))
                self.assertIn("Minutes left", screen)
                self.assertIn("5 Left", screen)
                # A wrong entry: the vault's fields change in place on both screens.
                combination = door.combination()
                door.enter(door.wrong(combination))
                door.expect(b"4 Left")
                door.expect(b"Enter correct combation : ")
                self.assertIn("4 Left", "\n".join(self.assert_same_screen(door, "4 Left")))
                door.enter(combination, answer="q")
                door.rest()
                self.assertEqual(door.finish(), 0)
                # The door's last bytes give the caller's terminal its own colours back.
                self.assertTrue(door.caller.received.endswith(b"\x1b[0m"), door.caller.received[-40:])
                self.assertNotIn(b"\x0c", door.caller.received)
                door.close()

    def test_a_cp437_caller_gets_the_door_bytes_unchanged(self):
        door = self.start()
        door.to_vault()
        door.enter("1234", answer="q")
        door.rest()
        self.assertEqual(door.finish(), 0)
        self.assertIn(b"\x0c", door.caller.received)
        self.assertIn(b"\xdb", door.caller.received)
        self.assertFalse(door.caller.received.endswith(b"\x1b[0m"))


if __name__ == "__main__":
    unittest.main()

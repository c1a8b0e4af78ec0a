"""The door log and the inactivity limit of the real program: an idle caller
is warned and let go, and a log the door cannot write costs the game nothing."""
import os
import re
import unittest

from doorgame import DoorTestCase, users_file, winners
from harness import faketime_speed

USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0)]
FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
LINE = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 1 (.*)$")


def log_events(path):
    """The events of a log's lines, each line checked whole."""
    with open(path, "rb") as f:
        text = f.read().decode("cp437")
    assert text.endswith("\n"), f"the log ends in the middle of a line: {text[-80:]!r}"
    events = []
    for line in text[:-1].split("\n"):
        m = LINE.match(line)
        assert m, f"not a log line: {line!r}"
        events.append(m.group(1))
    return events


class DoorLogTest(DoorTestCase):
    FILES = FILES

    def test_an_idle_caller_is_warned_and_the_door_ends(self):
        # Two minutes without a key; the clock runs sixty times faster.
        door = self.start(faketime=faketime_speed(60), control_extra=["INACTIVITY 120", "LOGFILE door.log"])
        door.to_vault()
        # The warning on the ANSI caller's bottom row, the cursor back at the
        # prompt; the row put back before the last words.
        rest = door.rest(timeout=30)
        warning = b"(*** Still there? Press a key within 60 seconds or the door closes ***)"
        self.assertTrue(rest.startswith(b"\x1b[24;1H\x1b[0;1;33;40m" + warning + b" " * 8 + b"\x1b[20;27H"), rest)
        self.assertEqual(rest.count(warning), 1)
        self.assertTrue(rest.endswith(b"\x1b[20;27H\x1b[0;1;31m(*** Inactivity timeout, returning to BBS ***)\r\n\r\n"),
                        rest)
        self.assert_ended_cleanly(door)
        events = log_events(door.path("door.log"))
        self.assertRegex(events[0], r"^start: JANE PUBLIC, " + re.escape(door.dir) + r"/DOOR\.SYS, COM1 tcp:127\.0\.0\.1:"
                                    r"\d+,raw 2400 bps, 4[45] min left$")
        self.assertEqual(events[1:], ["ansi: yes", "plays: added to TMBLR.DAT",
                                      "end: inactivity, no key for 120 seconds, exit code 0"])

    def test_a_log_the_door_cannot_write_does_not_stop_a_game(self):
        door = self.start(start=False, control_extra=["LOGFILE closed/door.log"])
        closed = door.path("closed")
        os.mkdir(closed)
        os.chmod(closed, 0o555)
        if os.geteuid() == 0:
            # Root writes anywhere: the door runs as nobody, in a directory
            # and with files that nobody may write, as a door user would.
            os.chmod(door.dir, 0o777)
            for name in os.listdir(door.dir):
                if os.path.isfile(door.path(name)):
                    os.chmod(door.path(name), 0o666)
            door.argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + door.argv
        door.start()
        # The note is on the sysop's screen while the caller answers; he never sees it.
        door.expect(b"Do you have ANSI (Y/n): ")
        door.sysop.wait_for("Door log not written (File access denied): closed/door.log")
        door.to_vault(asked=True)
        door.enter(door.combination())
        door.take_prize("1")
        rest = door.rest()
        self.assertTrue(rest.endswith(b"Returning you to your Renegade BBS...\r\n"), rest[-200:])
        self.assert_ended_cleanly(door)
        self.assertNotIn(b"Door log", door.caller.received)
        self.assertEqual(os.listdir(closed), [])
        self.assertEqual(winners(door.path("TMBWIN.DAT")), [("JANE PUBLIC", 1)])


if __name__ == "__main__":
    unittest.main()

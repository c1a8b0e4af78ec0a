"""What goes wrong on a BBS: a read-only directory, a full disk, a missing,
unreadable or truncated USERS.DAT, a corrupt TMBLR.CFG, a drop file of
garbage. Each ends with a message the sysop can read, the specified exit
code, the terminal given back and no file half-written."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from doorgame import Door, DoorTestCase, colour, player_log_record, users_file, winners, with_prize
from harness import FAKETIME, faketime_speed

USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0), ("BOB SMITH", 5, 40, 10)]
FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
ROOT = os.geteuid() == 0
# Root passes every permission check: the door then runs as nobody.
AS_NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if ROOT else []


def runtime_error(screen):
    m = re.search(r"Runtime error (\d+): .*", screen)
    return (int(m.group(1)), m.group(0).strip()) if m else (None, None)


class FaultTest(DoorTestCase):
    FILES = FILES

    def assert_reported(self, door, code, file_name):
        """The door ended with a run-time error naming the file, and the
        report is still on the sysop's screen after the door."""
        self.assertEqual(door.finish(), code)
        self.assertTrue(door.sysop.terminal_restored())
        door.sysop.wait_for("SHELL-AFTER-DOOR")
        number, line = runtime_error(door.sysop.screen_text())
        self.assertEqual(number, code, door.sysop.screen_text())
        self.assertIn(f"({file_name})", line)

    def assert_whole_records(self, door):
        for name, size in (("TMBLR.DAT", 41), ("TMBWIN.DAT", 43)):
            if door.exists(name):
                self.assertEqual(len(door.read(name)) % size, 0, f"{name} holds a torn record")

    def play_to_the_win(self, door):
        door.to_vault()
        door.enter(door.combination())

    def test_a_read_only_game_directory(self):
        # Nothing writable: the player log cannot be opened, before the caller is served.
        # (Started locally: a remote door says nothing on a terminal before it
        # knows the terminal is not its caller's.)
        door = self.start(start=False, files={"TMBLR.DAT": b""}, args=("/L",))
        door.argv = AS_NOBODY + door.argv
        os.chmod(door.dir, 0o755)
        for name in os.listdir(door.dir):
            os.chmod(door.path(name), 0o444)
        door.start()
        self.assert_reported(door, 5, "TMBLR.DAT")
        self.assertIsNone(door.caller.conn)
        self.assertEqual(door.read("TMBLR.DAT"), b"")

        # The files writable, the directory not: the win cannot be listed,
        # so it stops before the prize menu and USERS.DAT stays as it was.
        door = self.start(start=False, files={"TMBLR.DAT": b""})
        door.argv = AS_NOBODY + door.argv
        os.chmod(door.dir, 0o755)
        for name in ("TMBLR.DAT", "USERS.DAT"):
            os.chmod(door.path(name), 0o666)
        door.start()
        self.play_to_the_win(door)
        self.assert_reported(door, 5, "TMBWIN.DAT")
        self.assertFalse(door.exists("TMBWIN.DAT"))
        self.assertEqual(door.read("USERS.DAT"), FILES["USERS.DAT"])
        self.assertEqual(door.read("TMBLR.DAT")[:12], player_log_record("JANE PUBLIC"))

    def full_disk_cases(self):
        """(name, argv prefix, directory or None): a process size limit, and
        a small file system when this machine lets us mount one."""
        yield "size limit", ["bash", "-c", 'ulimit -f 4 && exec "$0" "$@"'], None
        if not ROOT:
            return
        mount = tempfile.mkdtemp(prefix="tumblerock-full-")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mount],
                          capture_output=True).returncode != 0:
            os.rmdir(mount)
            return
        self.addCleanup(lambda: (subprocess.run(["umount", "-l", mount]), os.rmdir(mount)))
        yield "full file system", [], mount

    def test_a_full_disk_leaves_no_torn_record(self):
        # 99 players today fill 4059 bytes; the 100th record would cross 4096.
        log = b"".join(player_log_record(f"PLAYER {n}").ljust(41, b"\0") for n in range(99))
        for name, prefix, mount in self.full_disk_cases():
            with self.subTest(name):
                door = self.start(start=False, files={"TMBLR.DAT": log})
                door.argv = prefix + door.argv
                if mount:
                    for entry in os.listdir(door.dir):
                        shutil.copy(door.path(entry), mount)
                    door.state_dir = door.dir
                    door.dir = mount
                    filler = os.open(os.path.join(mount, "filler"), os.O_WRONLY | os.O_CREAT)
                    try:
                        while os.write(filler, bytes(4096)) > 0:
                            pass
                    except OSError:
                        pass
                    os.close(filler)
                door.start()
                door.expect(b"Do you have ANSI (Y/n): ")
                door.send("Y")
                door.expect(b"Adding name to TMBLR.DAT : ")
                door.rest()
                code = door.finish()
                self.assertIn(code, (39, 101), door.sysop.screen_text())
                self.assert_reported(door, code, "TMBLR.DAT")
                self.assertEqual(door.read("TMBLR.DAT"), log)

    def test_a_missing_or_unreadable_user_file_stops_before_the_win_is_listed(self):
        cases = [("missing", 2), ("unreadable", 5)]
        for case, code in cases:
            with self.subTest(case):
                door = self.start(start=False)
                if case == "missing":
                    os.remove(door.path("USERS.DAT"))
                else:
                    door.argv = AS_NOBODY + door.argv
                    os.chmod(door.dir, 0o777)
                    os.chmod(door.path("USERS.DAT"), 0o600 if ROOT else 0o000)
                door.start()
                self.play_to_the_win(door)
                self.assert_reported(door, code, "USERS.DAT")
                self.assertNotIn(b"Congradulations", door.rest())
                self.assertFalse(door.exists("TMBWIN.DAT"))
                self.assert_whole_records(door)

    def test_a_truncated_user_file_counts_as_not_found(self):
        # The caller's record is the last one and the file ends inside it.
        data = FILES["USERS.DAT"][:1567 + 1000]
        door = self.start(files={"USERS.DAT": data})
        self.play_to_the_win(door)
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ")
        door.send("1")
        door.expect(b"Error : ")
        door.expect(b"JANE PUBLIC")
        door.expect(b" was NOT found in user records, ")
        door.sysop.wait_for("TELL THE SYSOP!")
        self.assertEqual(door.finish(), 0)
        self.assertTrue(door.sysop.terminal_restored())
        self.assertEqual(door.read("USERS.DAT"), data)
        self.assertEqual(winners(door.path("TMBWIN.DAT")), [("JANE PUBLIC", 1)])

    def test_a_corrupt_or_missing_prize_file(self):
        # A number that is not one stops the play at the win, before it is listed.
        door = self.start(files={"TMBLR.CFG": "USERS.DAT\r\nthirty\r\n100\r\n"})
        self.play_to_the_win(door)
        self.assert_reported(door, 106, "TMBLR.CFG")
        self.assertFalse(door.exists("TMBWIN.DAT"))
        self.assertEqual(door.read("USERS.DAT"), FILES["USERS.DAT"])
        self.assertEqual(door.read("TMBLR.CFG"), b"USERS.DAT\r\nthirty\r\n100\r\n")

        # No prize file: error 2, naming where it was looked for, before the
        # door session; the caller never connected and no player log was made.
        door = self.start(start=False, args=("/L",))
        os.remove(door.path("TMBLR.CFG"))
        door.start()
        self.assert_reported(door, 2, door.path("TMBLR.CFG"))
        self.assertIsNone(door.caller.conn)
        self.assertFalse(door.exists("TMBLR.DAT"))

    def test_a_drop_file_of_garbage(self):
        rng = random.Random(11)
        garbage = bytes(rng.randrange(256) for _ in range(60))
        # kind, file, message on the sysop's screen
        cases = [
            ("PCBOARD.SYS v12", "PCBOARD.SYS", "ERROR: Can't read system file PCBOARD.SYS"),
            ("PCBOARD.SYS v14", "PCBOARD.SYS", "ERROR: ... Unable to open pcboard.sys file..."),
            ("DOOR.SYS", None, "ERROR: Cannot load DOOR.SYS"),
        ]
        for kind, name, message in cases:
            with self.subTest(kind):
                door = self.start(kind=kind, start=False)
                if name:
                    with open(door.path(name), "wb") as f:
                        f.write(garbage)
                else:
                    os.remove(door.path("DOOR.SYS"))
                # Standard input from nowhere a caller types: the output is
                # the host's log, and the reason is in it.
                result = subprocess.run(FAKETIME + door.argv, cwd=door.dir, env=dict(os.environ, **door.env),
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 0)
                self.assertIn(message.encode(), result.stdout)
                self.assertIsNone(door.caller.conn)
                self.assertEqual(door.read("TMBLR.DAT"), b"")

                # On a terminal the door cannot tell the sysop's from a caller's
                # before it knows its line: the error is shown there as a
                # plain line (it is no secret), and nothing for the sysop alone.
                door.start()
                self.assertEqual(door.finish(), 0)
                self.assertTrue(door.sysop.terminal_restored())
                screen = door.sysop.wait_for("SHELL-AFTER-DOOR")
                self.assertIn(message, screen)
                self.assertNotIn("Opening", screen)

        # A text drop file of noise reads as a caller with nothing: no port
        # (a local call) and no time, so the door ends at its first wait.
        door = self.start(kind="DOOR.SYS", start=False)
        with open(door.path("DOOR.SYS"), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(2000)))
        door.start()
        door.sysop.wait_for("SHELL-AFTER-DOOR")
        self.assertEqual(door.finish(), 0)
        self.assertTrue(door.sysop.terminal_restored())
        self.assertEqual(door.read("TMBLR.DAT"), b"")

    def hold_lock(self, path, start, length):
        """Another program locking a byte range (as the BBS would) and keeping it."""
        holder = subprocess.Popen(
            [sys.executable, "-c", "import fcntl, sys, time\n"
             "f = open(sys.argv[1], 'r+b')\n"
             "fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, int(sys.argv[3]), int(sys.argv[2]))\n"
             "print('held', flush=True)\n"
             "time.sleep(600)\n", path, str(start), str(length)],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline().strip(), "held")

    def test_a_user_record_locked_for_minutes_delays_the_prize_ten_seconds_at_most(self):
        speed = 5  # door seconds per real second
        door = self.start(faketime=faketime_speed(speed))
        users = door.read("USERS.DAT")
        self.hold_lock(door.path("USERS.DAT"), 1567, 1567)  # JANE PUBLIC's record
        self.play_to_the_win(door)
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ")
        sent = time.time()
        door.send("1")
        # The choice is echoed while the door still waits for the lock.
        door.expect(b"1\r\n\r\n" + colour(14) + b"Searching user records ", timeout=5)
        echoed = time.time()
        door.expect(b"Found username JANE PUBLIC!", timeout=30)
        found = time.time()
        self.assertLess((echoed - sent) * speed, 2.5, "the choice was not echoed at once")
        self.assertGreater((found - echoed) * speed, 8, "the door did not wait for the lock")
        self.assertLess((found - sent) * speed, 15, "the lock held the door longer than about ten seconds")
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.rest()
        self.assert_ended_cleanly(door)
        self.assertEqual(door.read("USERS.DAT"), with_prize(users, "JANE PUBLIC", "1", 30, 100))
        self.assertEqual(winners(door.path("TMBWIN.DAT")), [("JANE PUBLIC", 1)])


if __name__ == "__main__":
    unittest.main()

"""The sysop's day with the real program: an idle warning that leaves both
screens as they were, callers let go whatever their terminals send on their
own, a new game day without cron (NEWDAY AUTO), a winners bulletin
(BULLETIN), and the small things a sysop meets on the way."""
import os
import re
import shutil
import subprocess
import threading
import time
import unittest

from doorgame import Door, DoorTestCase, control_file, log_names, player_log_record, users_file, winners
from harness import SOURCE, TUMBLEROCK, door_directory, faketime_speed, replay
from hosting_support import Site, guide_examples

USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0), ("BOB SMITH", 5, 40, 10)]
FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
WARNING = b"(*** Still there? Press a key within 60 seconds or the door closes ***)"
WAIT_FOR_SCREEN = 10
CALLER_ROWS = 24


def at(day_and_time, speed=10):
    """faketime from a given local time on, running speed times faster."""
    return ["faketime", "-f", f"@{day_and_time} x{speed}"] if shutil.which("faketime") else []


def as_bbs_terminal(received):
    """The caller's bytes as his ANSI-BBS terminal takes them, for a pane
    that reads UTF-8 and takes a form feed for a line feed."""
    return received.replace(b"\x0c", b"\x1b[2J\x1b[H").decode("cp437").encode("utf-8")


def caller_screen(door, received, name):
    """The caller's 24 rows, from his own bytes."""
    return replay(as_bbs_terminal(received), os.path.join(door.dir, f".caller-{name}"), rows=CALLER_ROWS)


def log_lines(path):
    with open(path, "rb") as f:
        return f.read().decode("cp437").splitlines()


class IdleWarningTest(DoorTestCase):
    FILES = FILES

    def idle_door(self, idle=True, **kw):
        # Warned after nine minutes, nine seconds here: time enough to look
        # at both screens before.
        extra = ["INACTIVITY 600"] if idle else []
        return self.start(faketime=faketime_speed(60), control_extra=extra + ["LOGFILE door.log"], **kw)

    def wait_quiet(self, door, seconds=0.4):
        """Until the caller has had nothing new for a while."""
        last = None
        while last != len(door.caller.received):
            last = len(door.caller.received)
            time.sleep(seconds)
            door.caller.pump()

    def sysop_rows(self, door, expected=None):
        """The sysop's rows 1-24; with expected, once they show it (or the last seen)."""
        deadline = time.time() + WAIT_FOR_SCREEN
        while True:
            rows = door.sysop.screen()[:24]
            if expected is None or rows == expected or time.time() > deadline:
                return rows
            time.sleep(0.05)

    def test_at_the_vault_a_key_it_ignores_leaves_both_screens_as_they_were(self):
        door = self.idle_door()
        door.to_vault()
        door.combination()  # the sysop's screen is drawn
        self.wait_quiet(door, 0.1)
        before = door.caller.received
        sysop_before = self.sysop_rows(door)
        self.assertNotIn(WARNING, before, "warned before the screens were taken")
        door.expect(WARNING, timeout=30)
        self.wait_quiet(door, 0.1)
        warned = caller_screen(door, door.caller.received, "warned").split("\n")
        self.assertTrue(warned[CALLER_ROWS - 1].startswith(WARNING.decode()), warned)
        self.assertEqual(warned[:CALLER_ROWS - 1], caller_screen(door, before, "before").split("\n")[:CALLER_ROWS - 1])
        sysop_warned = self.sysop_rows(door, sysop_before[:23] + [WARNING.decode()])
        self.assertTrue(sysop_warned[23].startswith(WARNING.decode()), sysop_warned)
        self.assertEqual(sysop_warned[:23], sysop_before[:23])
        # A key the vault does not take: the row comes back on both screens.
        door.send("x")
        door.expect(b"\x1b[24;1H")
        self.wait_quiet(door)
        self.assertEqual(caller_screen(door, door.caller.received, "after"), caller_screen(door, before, "before2"))
        self.assertEqual(self.sysop_rows(door, sysop_before), sysop_before)
        self.assertIn("(Local Screen Only)  Correct Numbers: ", sysop_before[23])
        self.assertNotIn(b"Local Screen Only", door.caller.received)
        # And the vault goes on as before: the next digit lands at its place.
        door.enter(door.wrong(door.combination()), answer="q")
        door.rest()
        self.assert_ended_cleanly(door)

    def test_at_the_prize_menu_the_screens_are_those_of_a_door_without_the_warning(self):
        screens = {}
        for idle in (False, True):
            door = self.idle_door(idle)
            door.to_vault()
            door.enter(door.combination())
            door.expect(b" Press Any Key ")
            door.send(" ")
            door.expect(b"Your choices are 1 or 2 : ")
            if idle:
                door.expect(WARNING, timeout=30)
            door.send("9")  # echoed, and the menu again
            door.expect(b"Your choices are 1 or 2 : ")
            self.wait_quiet(door)
            screens[idle] = (caller_screen(door, door.caller.received, f"menu{idle}"),
                             self.sysop_rows(door, screens[False][1] if idle else None))
            door.send("1")
            door.expect(b" Press Any Key ")
            door.send(" ")
            door.rest()
            self.assert_ended_cleanly(door)
        self.assertEqual(screens[True][0], screens[False][0])
        self.assertEqual(screens[True][1], screens[False][1])
        self.assertIn("Your choices are 1 or 2 : 9", screens[True][0])

    def test_bytes_a_terminal_sends_on_its_own_do_not_keep_a_caller(self):
        # Every five seconds of the door's time: a NUL, an XON, a back-tab.
        for name, keep_alive in (("NUL", b"\x00"), ("XON", b"\x11"), ("ESC [ Z", b"\x1b[Z")):
            with self.subTest(name):
                door = self.start(faketime=faketime_speed(10), control_extra=["INACTIVITY 60", "LOGFILE door.log"])
                door.to_vault()
                started = time.time()
                ended = None
                while time.time() - started < 30:
                    door.send(keep_alive)
                    time.sleep(0.5)
                    door.caller.pump()
                    if b"(*** Inactivity timeout, returning to BBS ***)" in door.caller.received:
                        ended = time.time() - started
                        break
                self.assertIsNotNone(ended, f"a caller whose terminal sends {name} was never let go")
                # At the limit (60 s of the door's time, 6 s here), not before.
                self.assertGreater(ended, 4.5)
                self.assertEqual(door.finish(), 0)
                self.assertIn("end: inactivity, no key for 60 seconds, exit code 0",
                              log_lines(door.path("door.log"))[-1])
                door.close()

    def test_a_caller_who_types_is_not_let_go(self):
        door = self.start(faketime=faketime_speed(10), control_extra=["INACTIVITY 60"])
        door.to_vault()
        started = time.time()
        while time.time() - started < 9:  # 90 s of the door's time
            door.send("x")  # a key, though the vault does not take it
            time.sleep(1.0)
        door.caller.pump()
        self.assertNotIn(b"Inactivity timeout", door.caller.received)
        self.assertFalse(door.sysop.finished())
        door.enter(door.wrong(door.combination()), answer="q")
        door.rest()
        self.assert_ended_cleanly(door)


class NewDayTest(unittest.TestCase):
    def setUp(self):
        self.dir = door_directory(dict(FILES, **{"TMBLR.CTL": control_file("DOORSYS", ["NEWDAY AUTO", "LOGFILE door.log",
                                                                                    "BULLETIN bulletins/TMBWIN"])}))
        os.mkdir(self.path("bulletins"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, *name):
        return os.path.join(self.dir, *name)

    def read(self, *name):
        with open(self.path(*name), "rb") as f:
            return f.read()

    def door(self, first, last, when, node=1, **kw):
        node_dir = self.path(f"node{node}")
        door = Door(first=first, last=last, directory=self.dir, drop_dir=node_dir, faketime=at(when),
                    args=[f"/P{node_dir}", f"/N{node}"], **kw)
        self.addCleanup(door.close)
        return door

    def test_two_game_days_without_maintenance(self):
        jane = self.door("JANE", "PUBLIC", "2026-12-16 10:00:00")
        jane.to_vault()
        jane.enter(jane.combination())
        jane.take_prize("1")
        jane.rest()
        self.assertEqual(jane.finish(), 0)
        self.assertEqual(winners(self.path("TMBWIN.DAT")), [("JANE PUBLIC", 1)])
        self.assertEqual(self.read("TMBLR.DAY"), b"2026-12-16\r\n")

        # The next day, nobody ran /M: Jane plays again, and the list is new.
        again = self.door("JANE", "PUBLIC", "2026-12-17 09:30:00")
        again.expect(b"Do you have ANSI (Y/n): ")
        again.send("Y")
        opening = again.expect(b"Do you need Instructions (y/N): ")
        self.assertNotIn(b"already played", opening)
        self.assertIn(b"*  NO ONE HAS WON TODAY! *", opening)
        self.assertNotIn(b"JANE PUBLIC", opening.split(b"Adding name to TMBLR.DAT")[1])
        again.send("n")
        again.expect(b"Enter correct combation : ")
        again.enter(again.wrong(again.combination()), answer="q")
        again.rest()
        self.assertEqual(again.finish(), 0)
        self.assertFalse(os.path.exists(self.path("TMBWIN.DAT")))
        self.assertEqual(log_names(self.path("TMBLR.DAT"), 41), ["JANE PUBLIC"])
        self.assertEqual(self.read("TMBLR.DAY"), b"2026-12-17\r\n")
        events = [re.sub(r"^\S+ \S+ node 1 ", "", line) for line in log_lines(self.path("door.log"))]
        day_two = events[events.index("new day: 2026-12-17, after 2026-12-16") - 1:]
        self.assertTrue(day_two[0].startswith("start: JANE PUBLIC"), day_two)
        self.assertEqual(day_two[1:5], ["new day: 2026-12-17, after 2026-12-16", "new day: deleted TMBLR.DAT",
                                        "new day: deleted TMBWIN.DAT", "ansi: yes"])
        self.assertNotIn("already played", "\n".join(day_two))

    def test_four_nodes_starting_together_on_a_new_day_start_it_once(self):
        with open(self.path("TMBLR.DAT"), "wb") as f:
            f.write(b"".join(player_log_record(n).ljust(41, b"\0") for n in ("JANE PUBLIC", "BOB SMITH")))
        with open(self.path("TMBWIN.DAT"), "wb") as f:
            f.write(bytes([11]) + b"JANE PUBLIC".ljust(40, b"\0") + b"\x02\x00")
        with open(self.path("TMBLR.DAY"), "wb") as f:
            f.write(b"2026-12-17\r\n")
        callers = [("JANE", "PUBLIC"), ("BOB", "SMITH"), ("ALDER", "FINCH"), ("GUEST", "")]
        doors = [self.door(first, last, "2026-12-18 00:00:05", node=n + 1, start=False)
                 for n, (first, last) in enumerate(callers)]
        for door in doors:
            door.start()
        for door in doors:
            door.expect(b"Do you have ANSI (Y/n): ")
            door.send("Y")
        for door in doors:
            door.expect(b"Do you need Instructions (y/N): ")
            door.caller.hang_up()
        for door in doors:
            self.assertEqual(door.finish(), 0)
        self.assertEqual(sorted(log_names(self.path("TMBLR.DAT"), 41)),
                         sorted(f"{first} {last}" for first, last in callers))
        self.assertFalse(os.path.exists(self.path("TMBWIN.DAT")))
        self.assertEqual(self.read("TMBLR.DAY"), b"2026-12-18\r\n")
        lines = log_lines(self.path("door.log"))
        self.assertEqual(len([l for l in lines if "new day: 2026-12-18, after 2026-12-17" in l]), 1, lines)
        self.assertEqual(len([l for l in lines if "new day: deleted TMBLR.DAT" in l]), 1, lines)
        self.assertEqual(len([l for l in lines if "plays: added to TMBLR.DAT" in l]), 4, lines)


class BulletinTest(unittest.TestCase):
    def setUp(self):
        self.dir = door_directory(dict(FILES, **{"TMBLR.CTL": control_file("DOORSYS", ["BULLETIN bulletins/TMBWIN",
                                                                                    "LOGFILE door.log"])}))
        os.mkdir(os.path.join(self.dir, "bulletins"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def bulletin(self, ext):
        with open(os.path.join(self.dir, "bulletins", "TMBWIN." + ext), "rb") as f:
            return f.read()

    def test_two_wins_on_two_nodes_at_once_then_maintenance(self):
        # A reader at the board's bulletin menu all the while.
        stop = threading.Event()
        torn = []
        reads = [0]

        def reader():
            while not stop.is_set():
                for ext in ("ASC", "ANS"):
                    try:
                        data = self.bulletin(ext)
                    except FileNotFoundError:
                        continue
                    reads[0] += 1
                    if not (b"Tumblerock - today's safecrackers\r\n" in data[:60]
                            and re.search(rb"Updated \d{4}-\d\d-\d\d \d\d:\d\d\r\n(\x1b\[0m)?$", data)):
                        torn.append(data)

        watcher = threading.Thread(target=reader)
        watcher.start()
        self.addCleanup(stop.set)
        doors = []
        for node, (first, last) in enumerate((("JANE", "PUBLIC"), ("BOB", "SMITH")), start=1):
            node_dir = os.path.join(self.dir, f"node{node}")
            door = Door(first=first, last=last, directory=self.dir, drop_dir=node_dir,
                        args=[f"/P{node_dir}", f"/N{node}"])
            self.addCleanup(door.close)
            doors.append(door)
        combinations = []
        for door in doors:
            door.to_vault()
            combinations.append(door.combination())
        for door, combination in zip(doors, combinations):  # both wins at once
            for digit in combination:
                door.send(digit)
        for door in doors:
            door.expect(b"Accept this entry (Yes/no/quit)? ")
        for door in doors:
            door.send("Y")
        for door in doors:
            door.take_prize("2")
        for door in doors:
            door.rest()
            self.assertEqual(door.finish(), 0)
        plain = self.bulletin("ASC")
        self.assertIn(b"   JANE PUBLIC" + b" " * 32 + b"   1\r\n", plain)
        self.assertIn(b"   BOB SMITH" + b" " * 34 + b"   1\r\n", plain)
        self.assertIn(b"\r\nPlays today: 2\r\n", plain)
        colour = self.bulletin("ANS")
        self.assertIn(b"\x1b[1;32m   JANE PUBLIC", colour)
        self.assertIn(b"\x1b[1;32m   BOB SMITH", colour)

        # The nightly maintenance: no one.
        result = subprocess.run([TUMBLEROCK, "/M"], cwd=self.dir, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn(b" Writing the bulletin...", result.stdout)
        plain = self.bulletin("ASC")
        self.assertIn(b"\r\n   No one has won today.\r\n\r\nPlays today: 0\r\n", plain)
        self.assertNotIn(b"JANE", plain)
        stop.set()
        watcher.join()
        self.assertGreater(reads[0], 0)
        self.assertEqual(torn, [], "a reader met a bulletin not whole")
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "bulletins"))), ["TMBWIN.ANS", "TMBWIN.ASC"])

    def test_a_bad_line_stops_the_door_as_the_kits_own_do(self):
        for line in ("NEWDAY SOMETIMES", "BULLETIN", "BULLETIN " + "x" * 80):
            with self.subTest(line):
                with open(os.path.join(self.dir, "TMBLR.CTL"), "w", newline="") as f:
                    f.write(control_file("DOORSYS", ["LOGFILE door.log", line]))
                door = Door(directory=self.dir)
                self.addCleanup(door.close)
                self.assertEqual(door.finish(), 0)
                self.assertRegex(log_lines(os.path.join(self.dir, "door.log"))[-1],
                                 r"node 1 end: start-up error, Invalid parameter \(TMBLR\.CTL line 9: "
                                 + re.escape(line[:80]) + r"\), exit code 0$")
                self.assertNotIn(b"Do you have ANSI", door.caller.received)
                door.close()


class GuideDayTest(unittest.TestCase):
    """The guide's examples for the game day and the bulletin, as printed."""

    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "w", newline="") as f:
            f.write(guide_examples()["tmblr-ctl"].replace("\n", "\r\n"))

    def test_the_lines_and_the_bulletin_menus_command(self):
        result = subprocess.run(["sh", "-e", "-c", self.site.example("newday-bulletin")], env=self.site.env(),
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(self.site.read("doors", "tumblerock", "TMBLR.CTL").endswith(
            b"\r\nNEWDAY AUTO\r\nBULLETIN " + self.site.root.encode() + b"/bulletins/TMBWIN\r\n"))
        result = subprocess.run(["tumblerock", "/M"], cwd=self.site.door, env=self.site.env(), capture_output=True,
                                timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertEqual(self.site.read("doors", "tumblerock", "TMBLR.DAY")[10:], b"\r\n")
        script = self.site.script("bulletin-show")
        for args, ext in (([], "ASC"), (["ansi"], "ANS")):
            shown = subprocess.run(["sh", script, *args], env=self.site.env(), capture_output=True, timeout=30)
            self.assertEqual(shown.returncode, 0)
            self.assertEqual(shown.stdout, self.site.read("bulletins", "TMBWIN." + ext))
            self.assertIn(b"No one has won today.", shown.stdout)


class SmallThingsTest(unittest.TestCase):
    def test_doorsetups_manual_lists_every_keyword_the_door_reads(self):
        with open(os.path.join(SOURCE, "doorkit", "control_file.cpp")) as f:
            kit = f.read()
        table = kit[kit.index("constexpr Keyword Keywords[]"):]
        keywords = set(re.findall(r'\{"([A-Z0-9]+)",', table[:table.index("};")]))
        with open(os.path.join(SOURCE, "game", "game_settings.cpp")) as f:
            keywords |= set(re.findall(r'keyword == "([A-Z]+)"', f.read()))
        self.assertGreaterEqual(len(keywords), 24)
        self.assertLessEqual({"LOGFILE", "INACTIVITY", "PRIZECOMMAND", "NEWDAY", "BULLETIN"}, keywords)
        with open(os.path.join(SOURCE, "docs", "doorsetup.8")) as f:
            manual = f.read()
        section = manual[manual.index(".SH CONTROL FILE"):manual.index(".SH EXIT STATUS")]
        listed = set(re.findall(r"^\.BR? ([A-Z0-9]+)", section, re.M))
        self.assertEqual(sorted(keywords - listed), [])

    def test_make_play_installs_only_what_the_game_needs(self):
        listed = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "install-deps.sh"), "--list", "play"],
                                capture_output=True, text=True, check=True).stdout.split()
        self.assertIn("g++", listed)
        self.assertIn("libtelnet-dev", listed)
        for tool in ("clang", "valgrind", "libbenchmark-dev", "libgtest-dev", "tmux", "faketime"):
            self.assertNotIn(tool, listed)
        everything = subprocess.run(["bash", os.path.join(SOURCE, "scripts", "install-deps.sh"), "--list"],
                                    capture_output=True, text=True, check=True).stdout.split()
        self.assertLessEqual(set(listed), set(everything))
        plan = subprocess.run(["make", "-n", "play"], cwd=SOURCE, capture_output=True, text=True, check=True).stdout
        self.assertIn("scripts/install-deps.sh play", plan)
        self.assertIn("-DTUMBLEROCK_TESTS=OFF", plan)
        self.assertIn("-DTUMBLEROCK_BENCH=OFF", plan)
        self.assertNotRegex(plan, r"install-deps\.sh\s*(\n|$)")  # not the whole set as well

    def test_the_demos_readme_works_where_it_is_installed(self):
        with open(os.path.join(SOURCE, "demo", "README.md")) as f:
            readme = f.read()
        self.assertIn("tumblerock /L", readme)
        for sentence in re.split(r"(?<=[.)])\s", readme):
            if "make play" in sentence:
                self.assertIn("source tree", sentence)


if __name__ == "__main__":
    unittest.main()

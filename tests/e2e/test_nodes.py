"""Eight nodes play at the same moment in one door directory, each with its
own drop file and caller: nothing lost, nothing doubled, and one door log
that holds every play whole."""
import os
import re
import threading
import unittest

from doorgame import Door, control_file, log_names, users_file, winners, with_prize
from harness import door_directory

NODES = 8
CALLERS = [("CALLER", f"NUMBER{n}") for n in range(1, NODES + 1)]
# Others on the BBS too, before, between and after the players.
USERS = ([("ALDER FINCH", 12, 500, 45)] + [(f"{f} {l}", n, 10 * n, 100 + n) for n, (f, l) in enumerate(CALLERS)]
         + [("BOB SMITH", 5, 40, 10)])
USERS.insert(4, ("GUEST", 0, 0, 0))
MINUTES_PRIZE, POINTS_PRIZE = 25, 7


class NodesTest(unittest.TestCase):
    def test_eight_nodes_at_once_in_one_directory(self):
        directory = door_directory({"TMBLR.CTL": control_file("QUICK", ["LOGFILE door.log"]),
                                    "USERS.DAT": users_file(USERS, seed=3),
                                    "TMBLR.CFG": f"USERS.DAT\r\n{MINUTES_PRIZE}\r\n{POINTS_PRIZE}\r\n"})
        before = open(os.path.join(directory, "USERS.DAT"), "rb").read()
        doors = []
        for node, (first, last) in enumerate(CALLERS, start=1):
            node_dir = os.path.join(directory, f"NODE{node}")
            door = Door(kind="DORINFO1.DEF", first=first, last=last, directory=directory, drop_dir=node_dir,
                        node=node, args=[f"/P{node_dir}", f"/N{node}"], start=False)
            self.addCleanup(door.close)
            doors.append(door)
        self.addCleanup(lambda: __import__("shutil").rmtree(directory, ignore_errors=True))

        # Nodes 1 to 6 win (on attempts 1 to 3, both prize choices), 7 loses, 8 quits.
        plan = {n: ("win", (n - 1) % 3, "12"[n % 2]) for n in range(1, 7)}
        plan[7] = ("lose", 5, None)
        plan[8] = ("quit", 0, None)
        at_the_vault = threading.Barrier(NODES, timeout=60)
        errors = []

        def play(node, door):
            try:
                outcome, wrong_first, choice = plan[node]
                door.start()
                door.to_vault()
                combination = door.combination()
                at_the_vault.wait()
                for _ in range(wrong_first):
                    door.enter(door.wrong(combination))
                    door.expect(b"  WRONG ")
                if outcome == "win":
                    door.enter(combination)
                    door.take_prize(choice)
                elif outcome == "lose":
                    door.expect(b" Press Any Key ")
                    door.send(" ")
                else:
                    door.enter(combination, answer="q")
                door.rest(timeout=60)
                code = door.finish(timeout=60)
                if code != 0:
                    errors.append(f"node {node} ended with {code}")
            except Exception as e:  # reported below, with the node
                errors.append(f"node {node}: {e}")
                at_the_vault.abort()

        threads = [threading.Thread(target=play, args=(n, d)) for n, d in enumerate(doors, start=1)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=180)
        self.assertEqual(errors, [])

        names = [f"{f} {l}" for f, l in CALLERS]
        self.assertEqual(sorted(log_names(os.path.join(directory, "TMBLR.DAT"), 41)), sorted(names))
        self.assertEqual(sorted(winners(os.path.join(directory, "TMBWIN.DAT"))),
                         sorted((names[n - 1], plan[n][1] + 1) for n in range(1, 7)))
        expected = before
        for n in range(1, 7):
            expected = with_prize(expected, names[n - 1], plan[n][2], MINUTES_PRIZE, POINTS_PRIZE)
        self.assertEqual(open(os.path.join(directory, "USERS.DAT"), "rb").read(), expected)

        # The one log: every line whole, and each node's play in its order.
        with open(os.path.join(directory, "door.log"), "rb") as f:
            text = f.read().decode("cp437")
        self.assertTrue(text.endswith("\n"), "the log ends in the middle of a line")
        events = {}
        for line in text[:-1].split("\n"):
            m = re.match(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node (\d) (.*)$", line)
            self.assertIsNotNone(m, f"a torn or mixed line: {line!r}")
            events.setdefault(int(m.group(1)), []).append(m.group(2))
        self.assertEqual(sorted(events), list(range(1, NODES + 1)))
        for node, name in enumerate(names, start=1):
            outcome, wrong_first, choice = plan[node]
            self.assertRegex(events[node][0], rf"^start: {name}, /.+/DORINFO{node}\.DEF, "
                                              rf"COM1 tcp:127\.0\.0\.1:\d+,raw 2400 bps, \d+ min left$")
            play = ["ansi: yes", "plays: added to TMBLR.DAT"]
            play += [f"attempt {k}: wrong" for k in range(1, wrong_first + 1)]
            if outcome == "win":
                kind, where = (("time bank", "to the time bank") if choice == "1"
                               else ("online time", "to today's online time"))
                play += [f"attempt {wrong_first + 1}: right",
                         f"win: attempt {wrong_first + 1}, prize {choice} ({kind}), {name} found in USERS.DAT, "
                         f"added {MINUTES_PRIZE} minutes {where} and {POINTS_PRIZE} file points"]
            elif outcome == "lose":
                play.append("loss: five wrong entries")
            else:
                play.append("quit at attempt 1")
            play.append("end: normal, exit code 0")
            self.assertEqual(events[node][1:], play, f"node {node}")


if __name__ == "__main__":
    unittest.main()

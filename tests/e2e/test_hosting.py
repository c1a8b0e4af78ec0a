"""The door started the ways BBS hosts start it, each by the sysop's guide's
own example: a DOOR32.SYS socket handle, standard input and output, a
connect-out TCP port, a serial device, listen:, several nodes, UTF-8, the
nightly maintenance, the start-up errors and make install."""
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

from hosting_support import (BUILD, HOST_GREETING, SOURCE, HostPane, ListeningHost, PtyCaller, Site, TelnetCaller,
                             connect_when_listening, finish, guide_examples, lose, run_on_pty, tmux,
                             win_within_six_plays)

# Every example of the guide is run by one of these tests, or by
# test_sysops_day.py (the game day and the bulletin), test_bbsdev.py
# (BBSDEV.DRP and HINGEWAY_UTF8=auto) and test_synchronet.py.
EXAMPLES_RUN = {"copy-demo", "doorsetup", "tmblr-ctl", "prize-setup", "door32-sys", "door32-socket",
                "door32-socket-sysop", "stdio", "tcp", "serial", "magicka-dorinfo", "listen", "utf8", "no-users-dat",
                "credit-prize", "prize-command", "cron", "newday-bulletin", "bulletin-show", "check-node", "enigma",
                "synchronet", "bbsdev-drp", "bbsdev-script", "utf8-auto"}
HERE = os.path.dirname(os.path.abspath(__file__))


# A shell command that lists the shell's open descriptors in FILE, one
# "number -> target" a line. Not by a redirection, which the shell would hold
# open itself while the listing runs; and not as the last command, which the
# shell would run in its own place.
Listing = "find /proc/$$/fd/ -mindepth 1 -fprintf \"FILE\" '%f -> %l\\n'"


def own_descriptors(fds, script=None):
    """A shell's descriptors (number: target) without what is its own: the
    script it reads, and faketime's shared memory, which the test's faketime
    opens in every process it runs."""
    return {fd: target for fd, target in fds.items()
            if not target.startswith("/dev/shm/faketime_shm_")
            and (script is None or target != os.path.realpath(script))}


class HostingTest(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        # The door's settings are the ones the guide shows doorsetup writing.
        self.site.use_guide_control_file()
        self.cleanups = []

    def tearDown(self):
        for step in reversed(self.cleanups):
            step()
        self.site.close()

    def pty_caller(self):
        caller = PtyCaller()
        self.cleanups.append(caller.close)
        return caller

    def run_script_on_pty(self, name, caller, node=1, replace=(), **env):
        script = self.site.script(name, replace)
        process = run_on_pty(self.site, ["sh", script, str(node)], caller, self.site.env(**env))
        self.cleanups.append(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def players(self):
        path = os.path.join(self.site.door, "TMBLR.DAT")
        return self.site.read("doors", "tumblerock", "TMBLR.DAT") if os.path.exists(path) else b""

    def enigma_host(self, name, node=1, user="Jane Public", **env):
        """The guide's script (name) started as ENiGMA½ starts a door with
        io: stdio (releases until mid-2026: DOOR32.SYS comm type 2, handle
        -1), by hingeway-host for telnet callers: the caller's terminal, the
        drop file in the host's drop directory for the node's own. The host
        knows the caller by his name."""
        script = self.site.script(name, [(f'/P{self.site.root}/node"$1"', f'/P{self.site.root}/drop/node"$1"')])
        host = ListeningHost("enigma-stdio", ["sh", script, "{node}"], self.site.root, self.site.host_env(**env),
                             ["--root", self.site.root, "--node", str(node), "--user", user, "--alias", user])
        self.cleanups.append(host.close)
        return host

    def call(self, host):
        caller = host.call()
        self.cleanups.append(caller.close)
        return caller


class GuideTest(HostingTest):
    def test_every_example_of_the_guide_is_run(self):
        self.assertEqual(set(guide_examples()), EXAMPLES_RUN)

    def test_the_doors_directory_from_the_installed_demo(self):
        shutil.rmtree(os.path.join(self.site.root, "doors"))
        demo = os.path.join(SOURCE, "demo")
        script = self.site.example("copy-demo", [("/usr/share/tumblerock/demo", demo)])
        result = subprocess.run(["sh", "-e", "-c", script], env=self.site.env(), capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(self.site.door)), sorted(os.listdir(demo)))

    def test_doorsetup_writes_the_control_file_the_guide_shows(self):
        os.remove(os.path.join(self.site.door, "TMBLR.CTL"))
        result = subprocess.run(["sh", "-c", self.site.example("doorsetup")], env=self.site.env(),
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-500:])
        written = self.site.read("doors", "tumblerock", "TMBLR.CTL")
        self.assertEqual(written, guide_examples()["tmblr-ctl"].replace("\n", "\r\n").encode())

    def test_prize_setup_points_the_game_at_renegades_user_file(self):
        os.remove(os.path.join(self.site.door, "TMBLR.CFG"))
        result = subprocess.run(["sh", "-c", self.site.example("prize-setup")], env=self.site.env(),
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-500:])
        cfg = self.site.read("doors", "tumblerock", "TMBLR.CFG").split(b"\r\n")
        self.assertEqual(cfg[:3], [os.path.join(self.site.data, "USERS.DAT").encode(), b"30", b"100"])

    def test_nightly_maintenance_from_the_crontab_line(self):
        for name in ("TMBLR.DAT", "TMBWIN.DAT"):
            with open(os.path.join(self.site.door, name), "wb") as f:
                f.write(b"x" * 41)
        line = [l for l in self.site.example("cron").splitlines() if l and not l.startswith("#")]
        self.assertEqual(len(line), 1)
        command = line[0].split(None, 5)[5]
        # cron runs the command with sh, no terminal and no input.
        result = subprocess.run(["sh", "-c", command], env=self.site.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.site.door, "TMBLR.DAT")))
        self.assertFalse(os.path.exists(os.path.join(self.site.door, "TMBWIN.DAT")))
        log = self.site.read("logs", "maintenance.log")
        self.assertNotIn(b"\x1b[", log)  # plain lines in a file
        self.assertRegex(log, rb"\A\d{4}-\d\d-\d\d \d\d:\d\d:\d\d tumblerock /M\n")  # as the guide says


class Door32Host(HostingTest):
    """MagickaBBS with Stdio = false, played by hingeway-host in the sysop's
    pane: it answers the caller's telnet connection and starts the door by
    the guide's script with the socket named in door32.sys; the host's
    console, where the door is started, is the sysop's terminal, and his
    script may say so."""
    SCRIPT = "door32-socket-sysop"

    def start(self, replace=(), **extra_env):
        script = self.site.script(self.SCRIPT, replace)
        env = {k: v for k, v in self.site.host_env().items() if k in ("PATH", "LANG", "LC_ALL", "HOME")}
        env["TERM"] = "xterm-256color"
        env.update(extra_env)
        # The host knows her by her name, as the guide's DOOR32.SYS gives it:
        # the key of Renegade's user file.
        self.sysop = HostPane("magicka-socket", ["sh", script], self.site.root, env,
                              ["--root", self.site.root, "--alias", "Jane Public"])
        self.cleanups.append(self.sysop.close)
        caller = self.sysop.call()
        self.cleanups.append(caller.close)
        return caller

    def open_the_vault(self, caller, choice, at_the_vault=None):
        """Plays to the vault, enters the combination the sysop's screen shows
        on row 24 and takes the prize as choice ('1' or '2'); at_the_vault
        runs before the entry."""
        caller.play_to_entry()
        combination = "".join(self.sysop.wait_for(
            r"\(Local Screen Only\)  Correct Numbers: (\d) (\d) (\d) (\d)").groups())
        self.assertTrue(self.sysop.screen()[23].startswith("(Local Screen Only)  Correct Numbers: "))
        if at_the_vault:
            at_the_vault()
        caller.enter(combination, "y")
        caller.wait_for("Congradulations you did it!")
        caller.wait_for(" Press Any Key ")
        caller.send(" ")
        caller.wait_for("Your choices are 1 or 2 : ")
        caller.send(choice)


class Door32SocketTest(Door32Host):
    def test_a_telnet_caller_wins_and_the_prize_lands_in_users_dat(self):
        users_before = self.site.read("renegade", "data", "USERS.DAT")
        caller = self.start()
        self.open_the_vault(caller, "1")
        # The door asked the caller's client for binary both ways, after the
        # host's own greeting.
        self.assertEqual(caller.negotiation[:len(HOST_GREETING)], HOST_GREETING)
        self.assertIn((TelnetCaller.DO, 0), caller.negotiation[len(HOST_GREETING):])
        self.assertIn((TelnetCaller.WILL, 0), caller.negotiation[len(HOST_GREETING):])
        caller.wait_for("mins added in your Time Bank")
        caller.wait_for(" Press Any Key ")
        caller.send(" ")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(self.sysop.door_exit(), 0)
        self.assertNotIn(b"Correct Numbers", caller.received)
        self.assertNotIn(b"Local Screen Only", caller.received)
        users_after = self.site.read("renegade", "data", "USERS.DAT")
        self.assertEqual(len(users_after), len(users_before))
        self.assertNotEqual(users_after, users_before)
        self.assertIn(b"JANE PUBLIC", self.site.read("doors", "tumblerock", "TMBWIN.DAT"))

    def test_the_sysops_shell_holds_nothing_of_the_callers_connection(self):
        listing = os.path.join(self.site.root, "shell-fds")
        shell = os.path.join(self.site.root, "shell.sh")
        with open(shell, "w") as f:
            f.write("#!/bin/sh\nfds=$(for f in /proc/$$/fd/*; do echo \"${f##*/} $(readlink $f)\"; done)\n"
                    f"echo \"$fds\" > {listing}.tmp && mv {listing}.tmp {listing}\n")
        os.chmod(shell, 0o755)
        caller = self.start(COMSPEC=shell)

        def drop_to_the_shell():
            self.sysop.type("\x1bd")  # ALT-D
            caller.wait_for("Sysop dropping to Dos, please stand-by....")
            deadline = time.time() + 20
            while not os.path.exists(listing):
                self.assertLess(time.time(), deadline, "the shell never ran")
                time.sleep(0.05)
            with open(listing) as f:
                fds = dict(line.split(" ", 1) for line in f.read().splitlines())
            self.assertNotIn("socket:", " ".join(fds.values()), fds)
            for fd in ("0", "1", "2"):
                self.assertTrue(fds[fd].startswith("/dev/pts/"), fds)  # the sysop's terminal
            self.sysop.wait_for("Correct Numbers")  # back, and the caller still there

        self.open_the_vault(caller, "2", at_the_vault=drop_to_the_shell)
        caller.wait_for(" Press Any Key ")
        caller.send(" ")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(self.sysop.door_exit(), 0)
        self.assertIn(b"JANE PUBLIC", self.site.read("doors", "tumblerock", "TMBWIN.DAT"))

    def test_a_winner_on_a_host_without_renegades_user_file(self):
        # The door's directory is a copy of the demo, with the demo's users.
        shutil.move(os.path.join(self.site.data, "USERS.DAT"), os.path.join(self.site.door, "USERS.DAT"))
        result = subprocess.run(["sh", "-e", "-c", self.site.example("no-users-dat")], env=self.site.env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-500:])
        caller = self.start()
        self.open_the_vault(caller, "1")
        # What the guide says the caller reads.
        caller.wait_for("Searching user records .\r\n")
        caller.wait_for("Error : ")
        caller.wait_for("JANE PUBLIC")
        caller.wait_for(" was NOT found in user records, ")
        caller.wait_for("TELL THE SYSOP!")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(self.sysop.door_exit(), 0)
        self.assertIn(b"JANE PUBLIC", self.site.read("doors", "tumblerock", "TMBWIN.DAT"))
        self.assertEqual(self.site.read("doors", "tumblerock", "USERS.DAT"), b"")

    def test_carrier_lost_when_the_caller_hangs_up(self):
        caller = self.start()
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.close()
        self.assertEqual(self.sysop.door_exit(timeout=15), 0)
        # The reason stays on the sysop's screen once the door has given it back.
        self.sysop.wait_for(re.escape("Carrier Dropped, returning to BBS."))


class Door32SocketWithoutSysopTest(Door32Host):
    """The guide's plain socket script: the terminal the host started the
    door from is not known to be the sysop's, so nothing of his is there."""
    SCRIPT = "door32-socket"

    def test_the_caller_plays_and_the_terminal_shows_nothing_of_the_sysops(self):
        shell, marker = self.site.marking_shell()
        caller = self.start(COMSPEC=shell)
        caller.play_to_entry()
        self.sysop.type("\x1bd")  # ALT-D on the terminal: no sysop's key there
        time.sleep(1)
        caller.enter("1234", "q")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(self.sysop.door_exit(), 0)
        self.assertFalse(os.path.exists(marker), "the shell ran")
        screen = "\n".join(self.sysop.screen())
        for local in ("Correct Numbers", "System Information", "Tumblerock v1.3 - Node", "Opening"):
            self.assertNotIn(local, screen)
        self.assertNotIn(b"Sysop dropping to Dos", caller.received)
        self.assertIn(b"JANE PUBLIC", self.players())

    def test_start_up_errors_are_readable_on_the_terminal_and_the_caller_gets_nothing(self):
        ctl = os.path.join(self.site.door, "TMBLR.CTL")
        with open(ctl, "rb") as f:
            pristine = f.read()

        def bad_type():
            with open(ctl, "ab") as f:
                f.write(b"BBSTYPE MYSTIC\r\n")

        cases = [
            (lambda: os.remove(ctl), (), "ERROR: Configuration file, TMBLR.CTL, is missing!"),
            (bad_type, (), "ERROR: Invalid parameter"),
            (lambda: None, [(f"/P{self.site.root}/node", f"/P{self.site.root}/nowhere")], "ERROR: Cannot load DOOR32.SYS"),
        ]
        for make_fault, replace, message in cases:
            with self.subTest(message=message):
                with open(ctl, "wb") as f:
                    f.write(pristine)
                make_fault()
                caller = self.start(replace=replace)
                self.assertEqual(self.sysop.door_exit(), 0)
                self.sysop.wait_for(re.escape(message))
                # Nothing but the host's word of how the door ended.
                deadline = time.time() + 10
                while not caller.gone and time.time() < deadline:
                    caller.pump(0.2)
                self.assertRegex(caller.received, rb"\A\r\n\[hingeway-host: the door ended [^\]]*\]\r\n\Z")
                self.sysop.close()


class PrizeCommandTest(Door32Host):
    """PRIZECOMMAND on a host without Renegade's user file."""

    def setUp(self):
        super().setUp()
        os.remove(os.path.join(self.site.data, "USERS.DAT"))
        self.log = os.path.join(self.site.root, "logs", "tumblerock.log")

    def set_command(self, command):
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write(f"LOGFILE {self.log}\r\nPRIZECOMMAND {command}\r\n")

    def new_day(self):
        for name in ("TMBLR.DAT", "TMBWIN.DAT"):
            if os.path.exists(os.path.join(self.site.door, name)):
                os.remove(os.path.join(self.site.door, name))

    def win(self, choice, found=True):
        """A caller opens the vault, takes prize choice and reads the answer."""
        self.new_day()
        caller = self.start()
        self.open_the_vault(caller, choice)
        if found:
            caller.wait_for(b"Found username JANE PUBLIC!\r\n")
            caller.wait_for(" mins added in your Time Bank" if choice == "1" else " mins added to your Online Time")
            caller.wait_for(" Press Any Key ")
            caller.send(" ")
        else:
            caller.wait_for("JANE PUBLIC")
            caller.wait_for(" was NOT found in user records, ", timeout=60)
            caller.wait_for("TELL THE SYSOP!")
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(self.sysop.door_exit(), 0)
        self.assertIn(b"Searching user records ..\r\n", caller.received)
        with open(os.path.join(SOURCE, "docs", "hosting.md")) as guide:
            self.assertIn("`Searching user records ..`", guide.read())
        self.assertNotIn(b"Prize command", caller.received)
        self.assertIn(b"JANE PUBLIC", self.site.read("doors", "tumblerock", "TMBWIN.DAT"))
        return caller

    def log_text(self):
        return self.site.read("logs", "tumblerock.log").decode()

    def test_the_guides_command_lists_each_prize_for_the_sysop(self):
        with open(os.path.join(self.site.door, "credit-prize.sh"), "w") as f:
            f.write(self.site.example("credit-prize"))
        result = subprocess.run(["sh", "-e", "-c", self.site.example("prize-command")], env=self.site.env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stdout[-500:] + result.stderr[-500:])
        self.win("1")
        self.win("2")
        with open(os.path.join(self.site.door, "prizes.txt")) as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 2, lines)
        for line, where in zip(lines, ("timebank", "online")):
            self.assertRegex(line, r"\A\d{4}-\d\d-\d\d \d\d:\d\d\tnode 1\trecord 1\tJANE PUBLIC\t30 min "
                                   + where + r"\t100 points\Z")
        # A list it cannot write: the caller is told to tell the sysop.
        os.remove(os.path.join(self.site.door, "prizes.txt"))
        os.mkdir(os.path.join(self.site.door, "prizes.txt"))
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write(f"LOGFILE {self.log}\r\n")
        self.win("1", found=False)
        self.assertIn(" node 1 prize command: exit status 2\n", self.log_text())

    def test_the_command_gets_the_prize_in_its_environment_and_nothing_of_the_callers(self):
        out = os.path.join(self.site.root, "prize")
        record = os.path.join(self.site.root, "record.sh")
        with open(record, "w") as f:
            f.write(f"#!/bin/sh\nout={out}-$TUMBLEROCK_PRIZE_CHOICE\nenv -0 >\"$out.env\"\npwd -P >\"$out.pwd\"\n"
                    "cat >\"$out.stdin\"\n" + Listing.replace("FILE", "$out.fds") + "\nexit 0\n")
        os.chmod(record, 0o755)
        self.set_command(record)
        for choice, to in (("1", "timebank"), ("2", "online")):
            with self.subTest(choice=choice):
                self.win(choice)
                with open(f"{out}-{choice}.env", "rb") as f:
                    env = dict(e.decode().split("=", 1) for e in f.read().split(b"\0") if e)
                self.assertEqual({k: v for k, v in env.items() if k.startswith("TUMBLEROCK_PRIZE_")}, {
                    "TUMBLEROCK_PRIZE_NAME": "JANE PUBLIC",
                    "TUMBLEROCK_PRIZE_FIRST": "JANE",
                    "TUMBLEROCK_PRIZE_LAST": "PUBLIC",
                    "TUMBLEROCK_PRIZE_MINUTES": "30",
                    "TUMBLEROCK_PRIZE_FILE_POINTS": "100",
                    "TUMBLEROCK_PRIZE_CHOICE": choice,
                    "TUMBLEROCK_PRIZE_MINUTES_TO": to,
                    "TUMBLEROCK_PRIZE_NODE": "1",
                    "TUMBLEROCK_PRIZE_DROP_KIND": "DOOR32.SYS",
                    # The file as the host named it: MagickaBBS's lower-case door32.sys.
                    "TUMBLEROCK_PRIZE_DROP_FILE": os.path.join(self.site.root, "node1", "door32.sys"),
                    "TUMBLEROCK_PRIZE_USER_RECORD": "1",
                })
                with open(f"{out}-{choice}.pwd") as f:
                    self.assertEqual(f.read().strip(), os.path.realpath(self.site.door))
                self.assertEqual(os.path.getsize(f"{out}-{choice}.stdin"), 0)
                with open(f"{out}-{choice}.fds") as f:
                    fds = dict(re.findall(r"^(\d+) -> (.*)$", f.read(), re.M))
                self.assertEqual(own_descriptors(fds, record), {"0": "/dev/null", "1": "/dev/null", "2": "/dev/null"})
        self.assertIn("JANE PUBLIC found by the prize command, added 30 minutes to today's online time and 100 "
                      "file points", self.log_text())

    def test_exit_status_1_is_the_not_found_screen(self):
        self.set_command("exit 1")
        self.win("1", found=False)
        log = self.log_text()
        self.assertIn("JANE PUBLIC NOT found by the prize command, nothing added\n", log)
        self.assertNotIn("prize command:", log)

    def test_a_command_that_hangs_is_ended_after_30_seconds(self):
        self.set_command("echo $$ >hang.pid; exec sleep 600")
        caller = self.start()
        self.open_the_vault(caller, "2")
        caller.wait_for("Searching user records .")
        pid_file = os.path.join(self.site.door, "hang.pid")
        deadline = time.time() + 10
        while not (os.path.exists(pid_file) and os.path.getsize(pid_file)):
            self.assertLess(time.time(), deadline, "the command never started")
            time.sleep(0.02)
        with open(pid_file) as f:
            pid = int(f.read())
        # The caller waits at the one dot while it runs.
        self.assertTrue(os.path.exists(f"/proc/{pid}"))
        self.assertNotIn(b"Error : ", caller.received)
        caller.wait_for(" was NOT found in user records, ", timeout=60)
        caller.wait_for("Returning you to your Renegade BBS...")
        self.assertEqual(self.sysop.door_exit(), 0)
        self.assertFalse(os.path.exists(f"/proc/{pid}"))
        self.assertNotIn(b"Prize command", caller.received)
        log = self.log_text()
        stamps = {event: time.mktime(time.strptime(stamp, "%Y-%m-%d %H:%M:%S"))
                  for stamp, event in re.findall(r"^(\S+ \S+) node 1 (attempt 1: right|prize command: .*)$", log, re.M)}
        self.assertIn("prize command: still running after 30 seconds, ended", stamps, log)
        # Door time (faketime runs it faster): the prize menu came in between.
        self.assertGreaterEqual(stamps["prize command: still running after 30 seconds, ended"] -
                                stamps["attempt 1: right"], 30)
        self.assertIn("JANE PUBLIC NOT found by the prize command, nothing added\n", log)
        self.assertIn(" end: normal, exit code 0\n", log)


class StdioTest(HostingTest):
    """The host gives the door the caller on standard input and output."""

    CASES = [
        # (script, comm type, handle): ENiGMA½'s (2, -1) by hingeway-host, the
        # others (no host's) by hand.
        ("stdio", 2, -1),
        ("stdio", 1, -1),
        ("stdio", 2, 0),
        ("door32-socket", 2, 0),  # no setting: handle 0 is still the caller's
    ]

    def test_a_caller_on_a_pseudo_terminal_plays_to_the_end(self):
        for script, comm_type, handle in self.CASES:
            with self.subTest(script=script, comm_type=comm_type, handle=handle):
                if os.path.exists(os.path.join(self.site.door, "TMBLR.DAT")):
                    os.remove(os.path.join(self.site.door, "TMBLR.DAT"))
                if (comm_type, handle) == (2, -1):
                    door = self.enigma_host(script)
                    caller = self.call(door)
                else:
                    self.site.node(1, comm_type=comm_type, handle=handle)
                    caller = self.pty_caller()
                    door = self.run_script_on_pty(script, caller)
                lose(caller)
                self.assertEqual(finish(door), 0)
                # Nothing of the sysop's screen reached the caller.
                self.assertNotIn(b"\x1b[?1049h", caller.received)
                self.assertNotIn(b"System Information", caller.received)
                self.assertNotIn(b"Correct Numbers", caller.received)
                self.assertIn(b"JANE PUBLIC", self.players())

    def test_a_prize_command_holds_nothing_of_the_callers_line(self):
        # The caller is on the door's standard input and output.
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write("PRIZECOMMAND " + Listing.replace("FILE", "fds.txt") + "; exit 0\r\n")
        host = self.enigma_host("stdio")

        def play():
            for name in ("TMBLR.DAT", "TMBWIN.DAT"):
                if os.path.exists(os.path.join(self.site.door, name)):
                    os.remove(os.path.join(self.site.door, name))
            return self.call(host), host

        win_within_six_plays(play)
        with open(os.path.join(self.site.door, "fds.txt")) as f:
            fds = dict(re.findall(r"^(\d+) -> (.*)$", f.read(), re.M))
        self.assertEqual(own_descriptors(fds), {"0": "/dev/null", "1": "/dev/null", "2": "/dev/null"})

    def test_utf8_callers_get_box_and_block_characters_in_utf8(self):
        host = self.enigma_host("utf8")
        caller = self.call(host)
        caller.quit_game()
        self.assertEqual(finish(host), 0)
        self.assertIn("█".encode(), caller.received)
        self.assertNotIn(b"\xdb", caller.received)

    def test_without_the_setting_cp437_goes_out_unchanged(self):
        host = self.enigma_host("stdio")
        caller = self.call(host)
        caller.quit_game()
        self.assertEqual(finish(host), 0)
        self.assertIn(b"\xdb", caller.received)

    def test_two_nodes_play_at_once_from_one_directory(self):
        hosts = [self.enigma_host("stdio", node=1, user="Jane Public"),
                 self.enigma_host("stdio", node=2, user="Bob Smith")]
        callers = [self.call(host) for host in hosts]
        for caller in callers:
            caller.play_to_entry()
        for caller in callers:
            caller.enter("1234", "q")
        for caller, host in zip(callers, hosts):
            caller.wait_for("Returning you to your Renegade BBS...")
            self.assertEqual(finish(host), 0)
        players = self.players()
        self.assertIn(b"JANE PUBLIC", players)
        self.assertIn(b"BOB SMITH", players)
        # Each node read its own drop file.
        self.assertEqual(len(players), 2 * 41)
        # The same caller on the other node the same day is turned away.
        host = self.enigma_host("stdio", node=2, user="Jane Public")
        caller = self.call(host)
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.send("Y")
        caller.wait_for("You've already played today..  Sorry..")
        self.assertEqual(finish(host), 0)


class ConnectOutTest(HostingTest):
    """HINGEWAY_COM1=tcp:...: the door connects to a host that waits."""

    def test_the_door_connects_out_when_the_handle_is_not_usable(self):
        with open(os.devnull) as not_a_connection:
            cases = [("-1", []), ("99", []), (str(not_a_connection.fileno()), [not_a_connection.fileno()])]
            for handle, pass_fds in cases:
                with self.subTest(handle=handle):
                    if os.path.exists(os.path.join(self.site.door, "TMBLR.DAT")):
                        os.remove(os.path.join(self.site.door, "TMBLR.DAT"))
                    self.site.node(1, handle=handle)
                    server = socket.socket()
                    server.bind(("127.0.0.1", 0))
                    server.listen(1)
                    server.settimeout(20)
                    self.cleanups.append(server.close)
                    script = self.site.script("tcp", [("127.0.0.1:2301", f"127.0.0.1:{server.getsockname()[1]}")])
                    process = subprocess.Popen(["sh", script, "1"], env=self.site.env(), pass_fds=pass_fds,
                                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL)
                    self.cleanups.append(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
                    conn, _ = server.accept()
                    caller = TelnetCaller(conn)
                    self.cleanups.append(caller.close)
                    lose(caller)
                    self.assertEqual(finish(process), 0)


class SerialTest(HostingTest):
    """HINGEWAY_COM1=/dev/ttyS0, with a pseudo-terminal standing in for the
    serial device: comm type 1, handle -1."""

    def test_a_caller_on_a_serial_device(self):
        self.site.node(1, comm_type=1, handle=-1)
        caller = self.pty_caller()
        script = self.site.script("serial", [("/dev/ttyS0", caller.slave_name)])
        process = subprocess.Popen(["sh", script, "1"], env=self.site.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.cleanups.append(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        # A device line speaks no telnet.
        self.assertNotIn(b"\xff\xfb", caller.received)


class ListenTest(HostingTest):
    def test_any_telnet_client_can_try_the_door(self):
        self.site.node(1)
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        command = self.site.example("listen", [("listen:2323", f"listen:{port}")])
        log = open(os.path.join(self.site.root, "sysop.log"), "wb")
        self.cleanups.append(log.close)
        process = subprocess.Popen(["sh", "-c", command], env=self.site.env(), stdin=subprocess.DEVNULL,
                                   stdout=log, stderr=log)
        self.cleanups.append(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller = connect_when_listening(port)
        self.cleanups.append(caller.close)
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        # The sysop was told where to connect before anyone did.
        self.assertIn(f"Waiting for a caller on 127.0.0.1 port {port}...\n".encode(),
                      self.site.read("sysop.log"))


class MagickaDorinfoTest(HostingTest):
    """MagickaBBS with Stdio = false: its console on standard input and
    output, the caller's socket inherited and given as the script's second
    argument, dorinfo1.def for every node."""

    def test_node_2_reads_the_linked_dorinfo_and_plays_on_the_socket(self):
        ctl = os.path.join(self.site.door, "TMBLR.CTL")
        with open(ctl) as f:
            text = f.read()
        with open(ctl, "w", newline="") as f:
            f.write(text.replace("BBSTYPE DOOR32", "BBSTYPE RBBS").replace("\n", "\r\n"))
        console = PtyCaller()  # the host's console, every node's
        self.cleanups.append(console.close)
        magicka = os.path.join(self.site.root, "magicka")
        host = ListeningHost("magicka-socket", ["sh", self.site.script("magicka-dorinfo")], self.site.root,
                             self.site.host_env(), ["--root", magicka, "--node", "2", "--drop", "DORINFO"], console)
        self.cleanups.append(host.close)
        caller = self.call(host)
        caller.quit_game()
        self.assertEqual(finish(host), 0)
        node = os.path.join(magicka, "node2")
        self.assertEqual(os.readlink(os.path.join(node, "dorinfo2.def")), "dorinfo1.def")
        self.assertIn(b"JANE PUBLIC", self.players())
        console.pump(0.2)
        self.assertNotIn(b"Correct Numbers", console.received)


class NewSysopTest(HostingTest):
    """A new sysop's way through the guide, from nothing to a game: the demo
    copied, doorsetup, the prize setup, a node's drop file, the start script,
    the node checked, a caller served, the nightly maintenance; each step the
    guide's own example."""

    def run_example(self, name, replace=()):
        result = subprocess.run(["sh", "-e", "-c", self.site.example(name, replace)], env=self.site.env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout[-800:] + result.stderr[-800:])
        return result

    def test_from_the_demo_to_a_game(self):
        shutil.rmtree(os.path.join(self.site.root, "doors"))
        self.run_example("copy-demo", [("/usr/share/tumblerock/demo", os.path.join(SOURCE, "demo"))])
        # The demo's own settings and prize give way to the sysop's.
        for name in ("TMBLR.CTL", "TMBLR.CFG"):
            os.remove(os.path.join(self.site.door, name))
        self.run_example("doorsetup")
        self.run_example("prize-setup")
        with open(os.path.join(self.site.door, "TMBLR.CTL"), "a", newline="") as f:
            f.write(f"LOGFILE {self.site.root}/logs/tumblerock.log\r\n")
        self.site.node(1)
        script = self.site.script("stdio")
        os.chmod(script, 0o755)

        # The check, as the guide prints it: every line on an 80-column
        # terminal, and nothing the node needs is missing.
        result = self.run_example("check-node")
        report = result.stdout.decode()
        for line in report.splitlines():
            self.assertLess(len(line), 80, line)
        self.assertNotIn("FAULT", report)
        self.assertNotIn("note", report)
        self.assertTrue(report.endswith("ok    a caller would be served\n"), report)
        self.assertEqual(sorted(os.listdir(self.site.door)), sorted(os.listdir(os.path.join(SOURCE, "demo"))))

        # A caller, started by the script as the host would.
        caller = self.pty_caller()
        process = run_on_pty(self.site, [script, "1"], caller, self.site.env())
        self.cleanups.append(lambda: process.poll() is None and (process.kill(), process.wait()))
        caller.quit_game()
        self.assertEqual(finish(process), 0)
        self.assertIn(b"JANE PUBLIC", self.players())
        log = self.site.read("logs", "tumblerock.log").decode()
        self.assertIn(f" node 1 start: JANE PUBLIC, {self.site.root}/node1/DOOR32.SYS, COM1 stdio 38400 bps, 60 min left\n",
                      log)
        self.assertTrue(log.endswith(" node 1 end: normal, exit code 0\n"), log)

        # The check after the game: today's one player; then the night.
        report = self.run_example("check-node").stdout.decode()
        self.assertIn("ok    TMBLR.DAT: today's, 1 player\n", report)
        line = [l for l in self.site.example("cron").splitlines() if l and not l.startswith("#")][0]
        result = subprocess.run(["sh", "-c", line.split(None, 5)[5]], env=self.site.env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(self.players(), b"")


class EnigmaTest(HostingTest):
    """ENiGMA½'s way, by the guide's recipe under hingeway-host's enigma-stdio:
    a caller's pseudo-terminal, the drop file in the host's own drop
    directory (gone after the door), UTF-8 for the host to translate, and
    the node's check written to a file."""

    def test_the_recipe_serves_a_caller_and_leaves_the_check_in_a_file(self):
        enigma = os.path.join(self.site.root, "enigma")
        drop = os.path.join(enigma, "drop", "node1")
        script = self.site.script("enigma")
        os.chmod(script, 0o755)
        # Its entry's args: [ "{node}", "{dropFileDir}" ]; the host knows her by her name.
        host = ListeningHost("enigma-stdio", [script, "{node}", "{dropdir}"], self.site.root, self.site.host_env(),
                             ["--root", enigma, "--alias", "Jane Public"])
        self.cleanups.append(host.close)
        caller = self.call(host)
        caller.quit_game()
        self.assertEqual(finish(host), 0)
        self.assertIn(b"JANE PUBLIC", self.players())
        self.assertEqual(os.listdir(drop), [])
        # UTF-8 for the host to translate; the screen cleared without a form feed.
        self.assertIn("█".encode(), caller.received)
        self.assertNotIn(b"\x0c", caller.received)
        self.assertIn(b"\x1b[2J\x1b[H", caller.received)
        # The check went to its file, not to the caller.
        self.assertNotIn(b"a caller would be served", caller.received)
        check = self.site.read("logs", "check-node1.txt").decode()
        self.assertIn(f"ok    drop file: {drop}/door32.sys: JANE PUBLIC", check.replace("\n      ", " "))
        self.assertTrue(check.endswith("ok    a caller would be served\n"), check)


class FallbackTest(HostingTest):
    def test_comm_type_0_with_the_sysops_word_is_a_local_door_at_his_keyboard(self):
        # The sysop's own terminal, with drop files that say local (DOOR32.SYS
        # comm type 0, handle 0): even a named connection is ignored, nobody
        # is on line.
        env = {k: v for k, v in self.site.host_env().items() if k in ("PATH", "LANG", "LC_ALL", "HOME")}
        env.update(TERM="xterm-256color", HINGEWAY_COM1="tcp:127.0.0.1:1", HINGEWAY_SYSOP="stdio")
        sysop = HostPane("local", ["sh", self.site.script("door32-socket"), "{node}"], self.site.root, env,
                         ["--root", self.site.root, "--alias", "Jane Public"], caller=())
        self.cleanups.append(sysop.close)
        for prompt, key in (("Do you have ANSI", "Y"), ("Do you need Instructions", "n"),
                            ("Enter correct combation", "1234"), ("Accept this entry", "q")):
            sysop.wait_for(re.escape(prompt))
            sysop.type(key)
        self.assertEqual(sysop.door_exit(), 0)
        self.assertIn(b"JANE PUBLIC", self.players())


class StartupErrorTest(HostingTest):
    """What the guide's table says each start-up problem shows and returns."""

    def test_messages_and_exit_codes(self):
        def no_ctl():
            os.remove(os.path.join(self.site.door, "TMBLR.CTL"))

        def no_drop():
            os.remove(os.path.join(self.site.root, "node1", "DOOR32.SYS"))

        def no_cfg():
            os.remove(os.path.join(self.site.door, "TMBLR.CFG"))

        def bad_type():
            with open(os.path.join(self.site.door, "TMBLR.CTL"), "a") as f:
                f.write("BBSTYPE MYSTIC\r\n")

        def no_line():
            with open(os.path.join(self.site.door, "TMBLR.CTL"), "w") as f:
                f.write("BBSTYPE DOOR32\r\n")

        cases = [
            (no_ctl, {}, "ERROR: Configuration file, TMBLR.CTL, is missing!", 0),
            (no_drop, {}, "ERROR: Cannot load DOOR32.SYS", 0),
            (bad_type, {}, "ERROR: Invalid parameter", 0),
            (no_line, {"HINGEWAY_COM1": "/dev/ttyNOPE"}, "Fossil was not initialized properly!", 0),
            (no_line, {"HINGEWAY_COM1": "/dev/ttyNOPE"},
             "COM1: cannot open /dev/ttyNOPE: No such file or directory", 0),
            (no_line, {"HINGEWAY_COM1": "tcp:127.0.0.1:1"}, "COM1: connect to 127.0.0.1:1: Connection refused", 0),
            (no_line, {"HINGEWAY_COM1": "stdio,utf-8"}, "ERROR: HINGEWAY_COM1: unknown option \"utf-8\"", 0),
            (no_line, {"HINGEWAY_COM1": "tcp:127.0.0.1:,raw"}, "ERROR: HINGEWAY_COM1: \"tcp:127.0.0.1:\" has no port",
             0),
            (no_cfg, {}, f"Runtime error 2: File not found ({self.site.door}/TMBLR.CFG)", 2),
        ]
        script = self.site.example("door32-socket")
        pristine = os.path.join(self.site.root, "pristine")
        shutil.copytree(self.site.door, pristine)
        for make_fault, env, message, code in cases:
            with self.subTest(message=message):
                shutil.rmtree(self.site.door)
                shutil.copytree(pristine, self.site.door)
                self.site.node(1)
                make_fault()
                result = subprocess.run(["sh", "-c", script, "door", "1"], env=self.site.env(**env),
                                        stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
                self.assertEqual(result.returncode, code, result.stdout[-800:])
                self.assertIn(message.encode(), result.stdout)
                # The FOSSIL's advice only where a FOSSIL could drive the line.
                if "tcp:" in env.get("HINGEWAY_COM1", ""):
                    self.assertNotIn(b"Fossil", result.stdout)
                    self.assertNotIn(b"INTERNAL", result.stdout)


class InstallTest(unittest.TestCase):
    def test_make_install_puts_the_programs_guide_and_manual_pages_in_place(self):
        staging = tempfile.mkdtemp(prefix="tmbinstall")
        self.addCleanup(shutil.rmtree, staging, True)
        result = subprocess.run(["make", "-C", SOURCE, "install", f"DESTDIR={staging}", "PREFIX=/usr",
                                 f"BUILD={BUILD}"], capture_output=True, text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stdout[-2000:] + result.stderr[-2000:])
        for program in ("usr/bin/tumblerock", "usr/bin/doorsetup", "usr/bin/hingeway-host"):
            self.assertTrue(os.access(os.path.join(staging, program), os.X_OK), program)
        pages = ["usr/share/man/man6/tumblerock.6", "usr/share/man/man8/doorsetup.8",
                 "usr/share/man/man1/hingeway-host.1"]
        for name in pages + ["usr/share/doc/tumblerock/hosting.md"]:
            self.assertTrue(os.path.isfile(os.path.join(staging, name)), name)
        with open(os.path.join(staging, "usr/share/doc/tumblerock/hosting.md")) as a, \
                open(os.path.join(SOURCE, "docs/hosting.md")) as b:
            self.assertEqual(a.read(), b.read())
        if shutil.which("man"):
            for page in pages:
                rendered = subprocess.run(["man", "--warnings", "-l", os.path.join(staging, page)],
                                          capture_output=True, text=True, timeout=60,
                                          env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat"))
                self.assertEqual(rendered.returncode, 0, rendered.stderr)
                self.assertEqual(rendered.stderr, "", page)
                self.assertIn("NAME", rendered.stdout)


def tearDownModule():
    tmux("kill-server", check=False)


if __name__ == "__main__":
    unittest.main()

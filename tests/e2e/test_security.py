"""A hostile caller and a stalled host against the real door: the caller
never reaches the sysop's side, no flood grows the door, and nothing the
sysop's output or a stalled caller does keeps the door from ending."""
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import threading
import time
import unittest
import zlib

from doorgame import DoorTestCase
from harness import FAKETIME, TUMBLEROCK, Sysop, door_directory, door_pid
from hosting_support import PtyCaller, Site, TelnetCaller, door32_text, finish

IAC, SB, SE, DO = 255, 250, 240, 253
COMPRESS2 = 86


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


class StdioSite(unittest.TestCase):
    """The guide's door directory, with DOOR32.SYS naming a copy of the
    door's own standard input and output."""

    def setUp(self):
        self.site = Site()
        self.site.use_guide_control_file()
        self.shell, self.shell_ran = self.site.marking_shell()

    def tearDown(self):
        self.site.close()

    def start(self, stdio, handle, comm_type):
        """The door with stdio as standard input, output and error, and
        descriptors 3 and 4 copies of it."""
        players = os.path.join(self.site.door, "TMBLR.DAT")
        if os.path.exists(players):
            os.remove(players)  # each caller plays today
        self.site.node(1, drop_text=door32_text(comm_type=comm_type, handle=handle))
        env = self.site.env(COMSPEC=self.shell)
        command = ["sh", "-c", 'exec 3<&0 4<&0; exec "$@"', "sh", "tumblerock", "/N1",
                   "/P" + os.path.join(self.site.root, "node1")]
        process = subprocess.Popen(command, cwd=self.site.door, env=env, stdin=stdio, stdout=stdio, stderr=stdio,
                                   start_new_session=True)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        return process

    def try_the_sysops_keys_and_play(self, caller):
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.send("\x1bd")  # ALT-D at a terminal: the shell
        caller.send("Y")
        caller.wait_for("Do you need Instructions (y/N): ")
        caller.send("n")
        caller.wait_for("Enter correct combation : ")
        caller.send("\x1bd\x1bh\x1bi")  # the shell, help and information keys
        caller.send("1234")
        caller.wait_for("Accept this entry (Yes/no/quit)? ")
        caller.send("q")
        caller.wait_for("Returning you to your Renegade BBS...")

    def assert_nothing_local_reached(self, caller):
        self.assertFalse(os.path.exists(self.shell_ran), "the caller started the sysop's shell")
        for local in (b"Correct Numbers", b"Local Screen Only", b"Current System Information",
                      b"Sysop dropping", b"Hot-Key Help", b"\x1b[?1049h"):
            self.assertNotIn(local, caller.received)

    def test_a_caller_on_a_pseudo_terminal_named_by_any_handle(self):
        for handle in (2, 3, 4):
            for comm_type in (1, 2):
                with self.subTest(handle=handle, comm_type=comm_type):
                    caller = PtyCaller()
                    self.addCleanup(caller.close)
                    process = self.start(caller.slave, handle, comm_type)
                    caller.close_slave()
                    self.try_the_sysops_keys_and_play(caller)
                    self.assertEqual(finish(process), 0)
                    self.assert_nothing_local_reached(caller)

    def test_a_caller_on_a_socket_named_by_any_handle(self):
        for handle in (2, 3, 4):
            with self.subTest(handle=handle):
                door_end, caller_end = socket.socketpair()
                caller = TelnetCaller(caller_end)
                self.addCleanup(caller.close)
                process = self.start(door_end.fileno(), handle, 2)
                door_end.close()
                self.try_the_sysops_keys_and_play(caller)
                self.assertEqual(finish(process), 0)
                self.assert_nothing_local_reached(caller)


class FloodAndStallTest(DoorTestCase):
    FILES = {}

    def test_a_compressed_telnet_flood_leaves_the_door_small_and_running(self):
        door = self.start(start=False)
        caller = door.caller
        door.env["HINGEWAY_COM1"] = caller.spec(raw=False)  # telnet
        door.start()
        door.expect("Do you have ANSI (Y/n): ")
        pid = door_pid(door.dir)
        # 200 MB of option requests once inflated; a few hundred KB on the wire.
        packer = zlib.compressobj(9)
        chunk = bytes([IAC, DO, 5]) * (1 << 20)
        packed = [packer.compress(chunk) for _ in range(64)] + [packer.flush()]
        flood = bytes([IAC, SB, COMPRESS2, IAC, SE]) + b"".join(packed)
        sender = threading.Thread(target=lambda: caller.conn.sendall(flood), daemon=True)
        sender.start()
        peak = 0
        deadline = time.time() + 5
        while time.time() < deadline and sender.is_alive():
            peak = max(peak, peak_memory_kib(pid))
            time.sleep(0.05)
        for _ in range(20):
            peak = max(peak, peak_memory_kib(pid))
            time.sleep(0.05)
        self.assertLess(peak, 32 * 1024, "the door grew under the flood")
        os.kill(pid, 0)  # still there
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(door.finish(timeout=10), 0)
        self.assertTrue(door.sysop.terminal_restored())

    def test_sigterm_ends_a_door_whose_caller_stopped_reading(self):
        # The caller on a pseudo-terminal (whose buffer is small and fixed)
        # stops reading while a long instructions file is sent: the door is
        # held in its send when the host asks it to end.
        door = self.start(start=False, files={"PLAYER.DOC": b"x" * 200_000})
        caller = PtyCaller()
        self.addCleanup(caller.close)
        door.env["HINGEWAY_COM1"] = caller.slave_name
        door.start()
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.send("Y")
        caller.wait_for("Do you need Instructions (y/N): ")
        caller.send("Y")
        time.sleep(1)  # the door fills what the terminal holds, then waits in its send
        pid = door_pid(door.dir)
        started = time.time()
        os.kill(pid, signal.SIGTERM)
        self.assertEqual(door.finish(timeout=30), 0)
        self.assertLess(time.time() - started, 3)  # the door's 1.5 s, compressed by faketime
        self.assertTrue(door.sysop.terminal_restored())

    def test_signals_that_end_the_door_give_the_terminal_back(self):
        for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM):
            with self.subTest(signal=sig.name):
                directory = door_directory()
                self.addCleanup(shutil.rmtree, directory, True)
                sysop = Sysop([TUMBLEROCK, "/L"], directory, faketime=False)
                self.addCleanup(sysop.close)
                sysop.wait_for("Please enter your name")
                os.kill(door_pid(directory), sig)
                self.assertEqual(sysop.wait_exit(), 128 + sig)
                self.assertTrue(sysop.terminal_restored())
                sysop.wait_for("SHELL-AFTER-DOOR")


class BlockedSysopOutputTest(unittest.TestCase):
    def test_a_hang_up_ends_a_door_whose_output_nobody_reads(self):
        # A title screen longer than the pipe holds (and short of a page prompt).
        directory = door_directory({"tmb.ans": "".join(f"line {n} " + "=" * 600 + "\r\n" for n in range(20))})
        self.addCleanup(shutil.rmtree, directory, True)
        site_door = directory
        with open(os.path.join(site_door, "DOOR32.SYS"), "w", newline="") as f:
            f.write(door32_text(handle=-1).replace("\n", "\r\n"))
        with open(os.path.join(site_door, "TMBLR.CTL"), "w", newline="") as f:
            f.write("BBSTYPE DOOR32\r\nSYSOPFIRST ALDER\r\nSYSOPLAST FINCH\r\n")
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        self.addCleanup(server.close)
        # A host log that nobody drains, in the smallest pipe there is.
        read_end, write_end = os.pipe()
        self.addCleanup(os.close, read_end)
        fcntl.fcntl(write_end, 1031, 4096)  # F_SETPIPE_SZ
        env = dict(os.environ, HINGEWAY_COM1=f"tcp:127.0.0.1:{server.getsockname()[1]},raw")
        process = subprocess.Popen(FAKETIME + [TUMBLEROCK], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                   stdout=write_end, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        server.settimeout(20)
        conn, _ = server.accept()
        conn.settimeout(20)
        received = b""
        while b"Do you have ANSI" not in received:
            received += conn.recv(65536)
        conn.sendall(b"Y")
        time.sleep(1)
        conn.close()  # the caller hangs up
        started = time.time()
        self.assertEqual(finish(process, timeout=30), 0)
        self.assertLess(time.time() - started, 10)


if __name__ == "__main__":
    unittest.main()

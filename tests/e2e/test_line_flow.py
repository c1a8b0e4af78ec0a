"""The caller's line as a real line: a slow caller's stop keys stop the
output within a buffer's worth, the host's line speed is kept, and a caller
who floods the door with keys and hangs up is let go at once."""
import os
import select
import shutil
import socket
import subprocess
import tempfile
import termios
import time
import unittest

from doorgame import DoorTestCase
from harness import BUILD, FAKETIME, SOURCE
from hosting_support import PtyCaller, door32_text, finish

CTRL_S, CTRL_K = b"\x13", b"\x0b"
# A long instructions file: one line, so no page prompt stops it.
LONG_DOC = b"the vault's instructions, a long way down; " * 6000


class SlowPtyCaller(PtyCaller):
    """A caller on a pseudo-terminal who reads at about cps characters a
    second, as a modem carries them. (The door's pauses run ten times faster
    under faketime; the caller's reading does not.)"""

    def read_for(self, seconds, cps=None):
        """What arrives in that time, read at cps (or as fast as it comes)."""
        return read_slowly(lambda n: os.read(self.master, n), self.master, seconds, cps, self)


def read_slowly(read, fd, seconds, cps, caller):
    got = b""
    start = time.time()
    while time.time() - start < seconds:
        allowed = int((time.time() - start) * cps) - len(got) if cps else 65536
        if allowed > 0 and select.select([fd], [], [], 0.02)[0]:
            data = read(allowed)
            if not data:
                break
            got += data
        elif cps:
            time.sleep(0.02)
    caller.received += got
    return got


def door_sys_speed(door, speed):
    lines = door.read("DOOR.SYS").split(b"\r\n")
    lines[4] = str(speed).encode()  # the caller's speed
    with open(door.path("DOOR.SYS"), "wb") as f:
        f.write(b"\r\n".join(lines))


PATHS = {"Fossil": (), "Internal": ("INTERNAL",)}


class StopKeysTest(DoorTestCase):
    def start_on_pty(self, path, files=None, options=""):
        door = self.start(start=False, control_extra=PATHS[path], files=files or {})
        # The drop file's 2400 bps, ten times faster under faketime: about the
        # 2,400 characters a second the caller reads.
        door_sys_speed(door, 2400)
        caller = SlowPtyCaller()
        self.addCleanup(caller.close)
        door.env["HINGEWAY_COM1"] = caller.slave_name + options
        return door, caller

    def to_instructions(self, caller):
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.send("Y")
        caller.wait_for("Do you need Instructions (y/N): ")
        caller.send("Y")

    def test_a_slow_caller_stops_the_output_within_a_buffers_worth(self):
        for path in PATHS:
            for key in (CTRL_S, CTRL_K):
                with self.subTest(path=path, key=key):
                    door, caller = self.start_on_pty(path, {"PLAYER.DOC": LONG_DOC})
                    door.start()
                    self.to_instructions(caller)
                    caller.read_for(2, cps=2400)
                    caller.send(key)
                    after = caller.read_for(2)  # everything that still comes
                    self.assertLessEqual(len(after), 4096, f"{len(after)} bytes came after the stop key")
                    caller.send(" ")  # Ctrl-S waits for a key; after Ctrl-K it answers the vault's questions
                    door.sysop.close()

    def test_a_socket_caller_with_a_small_buffer_gets_little_after_ctrl_k(self):
        for path in PATHS:
            with self.subTest(path=path):
                door = self.start(start=False, control_extra=PATHS[path], files={"PLAYER.DOC": LONG_DOC})
                door.caller.server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                door.start()
                door.expect("Do you have ANSI (Y/n): ")
                door.send("Y")
                door.expect("Do you need Instructions (y/N): ")
                door.send("Y")
                conn = door.caller.conn
                read_slowly(conn.recv, conn, 2, 2400, door.caller)
                door.send(CTRL_K)
                after = read_slowly(conn.recv, conn, 2, None, door.caller)
                doc_after = after.split(b"\r\n")[0]  # up to the line the door writes after the purge
                self.assertLessEqual(len(doc_after), 8192, f"{len(doc_after)} bytes came after Ctrl-K")
                door.sysop.close()


class LineSpeedTest(DoorTestCase):
    def speed_through_a_call(self, path, drop_speed, options=""):
        """The pseudo-terminal's speed seen while the caller is at the vault."""
        door = self.start(start=False, control_extra=PATHS[path], record=True)
        door_sys_speed(door, drop_speed)
        caller = PtyCaller()
        self.addCleanup(caller.close)
        attrs = termios.tcgetattr(caller.slave)
        attrs[4] = attrs[5] = termios.B115200
        termios.tcsetattr(caller.slave, termios.TCSANOW, attrs)
        door.env["HINGEWAY_COM1"] = caller.slave_name + options
        door.start()
        caller.wait_for("Do you have ANSI (Y/n): ")
        caller.send("Y")
        caller.wait_for("Do you need Instructions (y/N): ")
        caller.send("n")
        caller.wait_for("Enter correct combation : ")
        speed = termios.tcgetattr(caller.master)[5]
        shown = door.sysop.recorded()
        door.sysop.close()
        return speed, shown

    def test_the_hosts_speed_is_kept(self):
        for path in PATHS:
            for drop_speed in (115200, 38400, 2400):
                with self.subTest(path=path, drop_speed=drop_speed):
                    speed, _ = self.speed_through_a_call(path, drop_speed)
                    self.assertEqual(speed, termios.B115200)

    def test_with_the_setting_the_door_sets_the_speed(self):
        # The FOSSIL speed codes know 2400 and ask 19200 for 38400; the UART's
        # divisor gives either speed.
        cases = [("Fossil", 2400, termios.B2400), ("Fossil", 38400, termios.B19200),
                 ("Internal", 2400, termios.B2400), ("Internal", 38400, termios.B38400)]
        for path, drop_speed, expected in cases:
            with self.subTest(path=path, drop_speed=drop_speed):
                speed, _ = self.speed_through_a_call(path, drop_speed, ",setspeed")
                self.assertEqual(speed, expected)

    def test_speeds_above_65535_are_shown_whole(self):
        _, shown = self.speed_through_a_call("Fossil", 115200)
        self.assertIn(b"Baud rate: 115200", shown)


def flood_then_hang_up(conn, seconds=1.5):
    """Keys as fast as the door's side takes them, then the caller hangs up;
    when he did."""
    conn.setblocking(False)
    chunk = b"x" * 65536
    end = time.time() + seconds
    while time.time() < end:
        try:
            conn.send(chunk)
        except BlockingIOError:
            select.select([], [conn], [], 0.05)
    conn.close()
    return time.time()


class FloodThenHangUpTest(DoorTestCase):
    """More keys than the door keeps, then the hang-up: the door sees it at
    once, on both paths and in a library door, instead of eating the keys 20
    ms each until the caller's time runs out (45 minutes here)."""

    def test_the_game_is_let_go_at_once(self):
        for path in PATHS:
            with self.subTest(path=path):
                door = self.start(control_extra=PATHS[path])
                door.expect("Do you have ANSI (Y/n): ")  # "x" is no answer: the door waits on
                hung_up = flood_then_hang_up(door.caller.conn)
                door.caller.conn = None
                self.assertEqual(door.finish(timeout=20), 0)
                self.assertLess(time.time() - hung_up, 5)
                door.sysop.wait_for("Carrier Dropped")
                self.assertTrue(door.sysop.terminal_restored())
                door.close()

    def test_a_library_door_is_let_go_at_once(self):
        work = tempfile.mkdtemp(prefix="wall-flood-")
        self.addCleanup(shutil.rmtree, work, True)
        wall = os.path.join(work, "wall")
        library = os.path.abspath(os.path.join(BUILD, "libhingeway"))
        subprocess.run(["cc", "-O2", "-o", wall, os.path.join(SOURCE, "examples", "wall", "wall.c"),
                        "-I", os.path.join(SOURCE, "include"), "-L", library, "-lhingeway"], check=True)
        for path in PATHS:
            with self.subTest(path=path):
                node = os.path.join(work, path)
                os.makedirs(node)
                with open(os.path.join(SOURCE, "examples", "wall", "WALL.CTL")) as f:
                    control = f.read()
                with open(os.path.join(node, "WALL.CTL"), "w", newline="") as f:
                    f.write(control.replace("\n", "\r\n") + "".join(w + "\r\n" for w in PATHS[path]))
                with open(os.path.join(node, "DOOR32.SYS"), "w", newline="") as f:
                    f.write(door32_text().replace("\n", "\r\n"))
                server = socket.socket()
                server.bind(("127.0.0.1", 0))
                server.listen(1)
                self.addCleanup(server.close)
                env = dict(os.environ, LD_LIBRARY_PATH=library,
                           HINGEWAY_COM1=f"tcp:127.0.0.1:{server.getsockname()[1]},raw")
                process = subprocess.Popen(FAKETIME + [wall], cwd=node, env=env, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(lambda p=process: p.poll() is None and (p.kill(), p.wait()))
                server.settimeout(20)
                conn, _ = server.accept()
                conn.settimeout(20)
                received = b""
                while b"> " not in received:
                    data = conn.recv(65536)
                    self.assertTrue(data, "the wall ended before its prompt")
                    received += data
                hung_up = flood_then_hang_up(conn)  # one line of x's, and then keys it has no room for
                self.assertEqual(finish(process, timeout=20), 0)
                self.assertLess(time.time() - hung_up, 5)


if __name__ == "__main__":
    unittest.main()

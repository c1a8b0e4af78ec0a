"""The caller's line as a real line: a slow caller's stop keys stop the
output within a buffer's worth, and the host's line speed is kept."""
import os
import select
import socket
import termios
import time
import unittest

from doorgame import DoorTestCase
from hosting_support import PtyCaller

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


if __name__ == "__main__":
    unittest.main()

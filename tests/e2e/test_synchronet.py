"""Synchronet, as its own code starts a native door, played by hingeway-host
for a telnet caller: the guide's start command under both I/O methods, a
whole play to the vault, no telnet from the door on the socket relay (which
does telnet itself), nothing of the sysop's side on the standard I/O
terminal, and hang-ups that end the door at once."""
import os
import re
import select
import socket
import subprocess
import time
import unittest

import test_hingeway_host as hosts
from hosting_support import Site, TelnetCaller, lose


def setUpModule():
    hosts.setUpModule()


def tearDownModule():
    hosts.tearDownModule()


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class SynchronetTest(unittest.TestCase):
    def setUp(self):
        self.site = Site()
        self.addCleanup(self.site.close)
        self.site.use_guide_control_file()

    def listen(self, profile):
        """hingeway-host playing Synchronet, the guide's start command as the
        door, waiting for a telnet caller: (the host, the caller)."""
        script = self.site.script("synchronet")
        os.chmod(script, 0o755)
        port = free_port()
        # The door's pauses compressed by faketime's library in the door's
        # own process: a host's signal must reach the door, not a wrapper.
        env = {k: v for k, v in os.environ.items() if not k.startswith("HINGEWAY_")}
        env.update(LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm", PATH=self.site.fast_bin + os.pathsep + env["PATH"],
                   LD_LIBRARY_PATH=os.path.join(hosts.STAGE, "usr", "lib"))
        host = subprocess.Popen([hosts.HOST, "--host", profile, "--root", os.path.join(self.site.root, "sbbs"),
                                 "--listen", f"127.0.0.1:{port}", "--", "sh", script, "{dropdir}", "{node}"],
                                cwd=self.site.root, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        self.addCleanup(host.stdout.close)
        self.addCleanup(lambda: host.poll() is None and (host.kill(), host.wait()))
        deadline = time.time() + 20
        while True:
            try:
                sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                self.assertLess(time.time(), deadline, "hingeway-host never listened")
                time.sleep(0.1)
        caller = TelnetCaller(sock)
        self.addCleanup(caller.close)
        return host, caller

    def host_said(self, host, text, timeout=30):
        """What hingeway-host printed, once it has said text."""
        said = b""
        deadline = time.time() + timeout
        while text.encode() not in said:
            self.assertLess(time.time(), deadline, f"hingeway-host never said {text!r}: {said!r}")
            if select.select([host.stdout], [], [], 0.1)[0]:
                chunk = os.read(host.stdout.fileno(), 65536)
                if not chunk:
                    break
                said += chunk
        return said.decode("utf-8", "replace")

    def play_to_the_vault(self, profile):
        host, caller = self.listen(profile)
        lose(caller)
        said = self.host_said(host, "exit code")
        self.assertRegex(said, r"the door ended on its own.*exit code 0")
        for text in hosts.SYSOP_SIDE:
            self.assertNotIn(text, caller.received, f"{text!r} reached the caller")
        # Nothing of the telnet protocol from the door: the relay doubles
        # every 0xFF, which the caller would see as text.
        self.assertNotIn(b"\xff", caller.received)
        self.assertIn(b"JANE PUBLIC", self.site.read("doors", "tumblerock", "TMBLR.DAT"))
        return caller

    def test_socket_io_a_whole_play_with_no_telnet_from_the_door(self):
        caller = self.play_to_the_vault("synchronet-socket")
        self.assertIn(b"The bank security guards have caught you!", caller.received)

    def test_standard_io_a_whole_play_as_a_caller(self):
        caller = self.play_to_the_vault("synchronet-stdio")
        self.assertIn(b"The bank security guards have caught you!", caller.received)

    def test_hang_ups_end_the_door_at_once(self):
        for profile in ("synchronet-socket", "synchronet-stdio"):
            with self.subTest(profile=profile):
                host, caller = self.listen(profile)
                caller.wait_for("Do you have ANSI (Y/n): ")
                caller.close()
                said = self.host_said(host, "exit code")
                m = re.search(r"the door ended ([0-9.]+) s after the hang-up", said)
                self.assertIsNotNone(m, said)
                self.assertLess(float(m.group(1)), 2.0, said)
                host.kill()
                host.wait()

"""Figures of the real door: time from start to the first byte the caller
receives, and peak memory (ru_maxrss) of a whole game. Prints table rows.
Usage: bench_door.py <build dir>"""
import os
import resource
import socket
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("TUMBLEROCK_BUILD", sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
os.environ.setdefault("TUMBLEROCK_E2E_TMUX", "tumblerock-bench")

from doorgame import Door, control_file, drop_file, users_file  # noqa: E402
from harness import TUMBLEROCK, door_directory, tmux  # noqa: E402

# The door's own pause before its first byte: the information screen's 250 ms.
OWN_PAUSES_MS = 250


def first_byte_ms(runs=15):
    name, data, bbstype = drop_file("DOOR.SYS", "JANE", "PUBLIC")
    directory = door_directory({"TMBLR.CTL": control_file(bbstype), name: data})
    times = []
    try:
        for _ in range(runs):
            server = socket.socket()
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            env = dict(os.environ, HINGEWAY_COM1=f"tcp:127.0.0.1:{server.getsockname()[1]},raw")
            start = time.perf_counter()
            door = subprocess.Popen([TUMBLEROCK], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            server.settimeout(10)
            conn, _ = server.accept()
            conn.settimeout(10)
            conn.recv(1)
            times.append((time.perf_counter() - start) * 1000 - OWN_PAUSES_MS)
            conn.close()
            server.close()
            door.wait(timeout=10)
            os.remove(os.path.join(directory, "TMBLR.DAT"))
    finally:
        subprocess.run(["rm", "-rf", directory])
    return statistics.median(times), min(times)


WRAPPER = """import os, sys
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])
_, status, usage = os.wait4(pid, 0)
open(sys.argv[1], "w").write(str(usage.ru_maxrss))
sys.exit(os.waitstatus_to_exitcode(status))
"""


def game_peak_kib():
    files = {"USERS.DAT": users_file([("ALDER FINCH", 1, 2, 3), ("JANE PUBLIC", 30, 120, 0)]),
             "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
    door = Door(files=files, start=False)
    try:
        out = door.path("maxrss")
        door.argv = [sys.executable, "-c", WRAPPER, out, TUMBLEROCK]
        door.start()
        door.to_vault()
        combination = door.combination()
        door.enter(door.wrong(combination))
        door.expect(b"  WRONG ")
        door.enter(combination)
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ")
        door.send("1")
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.rest()
        if door.finish() != 0:
            raise SystemExit("the game did not end with exit code 0")
        with open(out) as f:
            return int(f.read())
    finally:
        door.close()
        tmux("kill-server", check=False)


if __name__ == "__main__":
    median, best = first_byte_ms()
    print(f"| Start to the caller's first byte (door's 250 ms pause excluded) | {median:.1f} ms median, "
          f"{best:.1f} ms best of 15 |")
    print(f"| Peak memory of a whole game won (ru_maxrss) | {game_peak_kib() / 1024:.1f} MiB |")

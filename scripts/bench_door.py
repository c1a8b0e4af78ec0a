"""Figures of the real doors: time from start to the first byte the caller
receives, and the memory of the door process itself (read from /proc while
it waits for a key), for Tumblerock and for the sample door built on the
library (examples/wall); and what a caller who floods Tumblerock with keys
costs it, on both paths. Prints table rows.
Usage: bench_door.py <build dir>"""
import os
import re
import select
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
os.environ.setdefault("TUMBLEROCK_BUILD", sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build"))
os.environ.setdefault("TUMBLEROCK_E2E_TMUX", "tumblerock-bench")

from doorgame import Door, control_file, drop_file, users_file  # noqa: E402
from harness import BUILD, SOURCE, TUMBLEROCK, door_directory, door_pid, tmux  # noqa: E402

LIBRARY_DIR = os.path.abspath(os.path.join(BUILD, "libhingeway"))

# The door's own pause before its first byte: the information screen's 250 ms.
OWN_PAUSES_MS = 250


def start_and_time(argv, cwd, env):
    """Starts a door whose caller's line is a connection to us and waits for
    its first byte: (the door, the caller's connection, the milliseconds it
    took without the door's own pause)."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    env = dict(env, HINGEWAY_COM1=f"tcp:127.0.0.1:{server.getsockname()[1]},raw")
    start = time.perf_counter()
    door = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    server.settimeout(10)
    conn, _ = server.accept()
    server.close()
    conn.settimeout(10)
    conn.recv(1)
    return door, conn, (time.perf_counter() - start) * 1000 - OWN_PAUSES_MS


def first_byte_ms(runs=15):
    name, data, bbstype = drop_file("DOOR.SYS", "JANE", "PUBLIC")
    directory = door_directory({"TMBLR.CTL": control_file(bbstype), name: data})
    times = []
    try:
        for _ in range(runs):
            door, conn, ms = start_and_time([TUMBLEROCK], directory, os.environ)
            times.append(ms)
            conn.close()
            door.wait(timeout=10)
            os.remove(os.path.join(directory, "TMBLR.DAT"))
    finally:
        subprocess.run(["rm", "-rf", directory])
    return statistics.median(times), min(times)


def door_memory(pid):
    """The door's own memory, in KiB: its peak resident size so far (VmHWM),
    its resident size now (VmRSS), and what of that is its alone (private
    pages, not the shared libraries' pages other processes share)."""
    with open(f"/proc/{pid}/status") as f:
        status = f.read()
    with open(f"/proc/{pid}/smaps_rollup") as f:
        rollup = f.read()
    hwm = int(re.search(r"^VmHWM:\s+(\d+) kB", status, re.M).group(1))
    rss = int(re.search(r"^VmRSS:\s+(\d+) kB", status, re.M).group(1))
    private = sum(int(n) for n in re.findall(r"^Private_(?:Clean|Dirty):\s+(\d+) kB", rollup, re.M))
    return hwm, rss, private


def memory_text(kib):
    hwm, rss, private = (k / 1024 for k in kib)
    return f"{hwm:.1f} MiB peak resident (VmHWM), {rss:.1f} MiB resident, {private:.1f} MiB private"


def game_memory():
    """A whole game won, measured at its last key wait (the peak covers the
    whole game so far). Real time, no faketime: the door is the process."""
    files = {"USERS.DAT": users_file([("ALDER FINCH", 1, 2, 3), ("JANE PUBLIC", 30, 120, 0)]),
             "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
    door = Door(files=files, faketime=False)
    try:
        door.to_vault()
        combination = door.combination(timeout=60)
        door.enter(door.wrong(combination))
        door.expect(b"  WRONG ")
        door.enter(combination)
        door.expect(b" Press Any Key ", timeout=60)
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ")
        door.send("1")
        door.expect(b" Press Any Key ", timeout=60)
        time.sleep(0.2)  # in its key wait
        memory = door_memory(door_pid(door.dir))
        door.send(" ")
        door.rest(timeout=60)
        if door.finish(timeout=60) != 0:
            raise SystemExit("the game did not end with exit code 0")
        return memory
    finally:
        door.close()
        tmux("kill-server", check=False)


def cpu_seconds(pid):
    """The processor time a process has used so far, user and system."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def flood_figures(path, seconds=10):
    """A caller who sends keys as fast as the door's side takes them (over
    TCP on this machine), at the ANSI question that takes none of them, then
    hangs up: the door's processor time per second of flood, and the time
    from the hang-up to the door's end (None: not within 10 s)."""
    name, data, bbstype = drop_file("DOOR.SYS", "JANE", "PUBLIC")
    extra = ("INTERNAL",) if path == "Internal" else ()
    directory = door_directory({"TMBLR.CTL": control_file(bbstype, extra), name: data})
    try:
        door, conn, _ = start_and_time([TUMBLEROCK], directory, os.environ)
        received = b""
        while b"Do you have ANSI" not in received:
            received += conn.recv(65536)
        conn.setblocking(False)
        chunk = b"x" * 65536
        cpu_before, start = cpu_seconds(door.pid), time.perf_counter()
        while time.perf_counter() - start < seconds:
            try:
                conn.send(chunk)
            except BlockingIOError:
                select.select([], [conn], [], 0.05)
        share = (cpu_seconds(door.pid) - cpu_before) / (time.perf_counter() - start)
        conn.close()
        hung_up = time.perf_counter()
        try:
            door.wait(timeout=10)
            ended_ms = (time.perf_counter() - hung_up) * 1000
        except subprocess.TimeoutExpired:
            door.kill()
            door.wait()
            ended_ms = None
        return share, ended_ms
    finally:
        subprocess.run(["rm", "-rf", directory])


def build_wall(work):
    """The sample door, built against the build's own library."""
    wall = os.path.join(work, "wall")
    subprocess.run(["cc", "-O2", "-o", wall, os.path.join(SOURCE, "examples", "wall", "wall.c"),
                    "-I", os.path.join(SOURCE, "include"), "-L", LIBRARY_DIR, "-lhingeway"],
                   check=True)
    return wall


def wall_figures(runs=15):
    """Start to the first byte, and the memory while it waits for the
    caller's line (the wall holds a few posts)."""
    work = tempfile.mkdtemp(prefix="wall-bench-")
    try:
        wall = build_wall(work)
        door = os.path.join(work, "door")
        os.makedirs(door)
        shutil.copy(os.path.join(SOURCE, "examples", "wall", "WALL.CTL"), door)
        with open(os.path.join(door, "DOOR32.SYS"), "w", newline="") as f:
            f.write("2\r\n-1\r\n38400\r\nBench\r\n1\r\nJane Public\r\n\r\n20\r\n60\r\n1\r\n1\r\n")
        times, memory = [], None
        for n in range(runs):
            process, conn, ms = start_and_time([wall], door, dict(os.environ, LD_LIBRARY_PATH=LIBRARY_DIR))
            times.append(ms)
            received = b""
            while b"> " not in received:
                received += conn.recv(65536)
            conn.sendall(f"post {n}\r".encode())
            while b"Press any key" not in received:
                received += conn.recv(65536)
            if n == runs - 1:
                time.sleep(0.2)  # in its key wait
                memory = door_memory(process.pid)
            conn.sendall(b" ")
            process.wait(timeout=10)
            conn.close()
        return statistics.median(times), min(times), memory
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    median, best = first_byte_ms()
    print(f"| Start to the caller's first byte (door's 250 ms pause excluded) | {median:.1f} ms median, "
          f"{best:.1f} ms best of 15 |")
    print(f"| Memory of the door, at the last key wait of a whole game won | {memory_text(game_memory())} |")
    median, best, memory = wall_figures()
    print(f"| Sample door (examples/wall, libhingeway.so): start to the caller's first byte "
          f"(250 ms pause excluded) | {median:.1f} ms median, {best:.1f} ms best of 15 |")
    print(f"| Sample door: memory while it waits for the caller's key | {memory_text(memory)} |")
    for path in ("Fossil", "Internal"):
        share, ended_ms = flood_figures(path)
        ended = f"{ended_ms:.0f} ms" if ended_ms is not None else "not within 10 s"
        print(f"| A key flood over TCP, {path} path: the door's processor time; hang-up to its end | "
              f"{share * 100:.1f}% of one core; {ended} |")

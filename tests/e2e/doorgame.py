"""A play of Tumblerock as a BBS starts it: a door directory, a drop file of
one of the BBS kinds, the sysop's terminal and a caller on the line.

The expected bytes here are built from the door's rules for the caller's
line (colour, position and clearing sequences), not taken from the door.
"""
import os
import random
import re
import shutil
import struct
import time
import unittest

from harness import TUMBLEROCK, Caller, Sysop, door_directory

ESC = b"\x1b"
CREDIT = b" - a vault-cracking door for Renegade BBS"
KIT_BANNER = (b"Hingeway Door Kit v1.0 - doors for Renegade and friends\r\n"
              b"(c) The Hingeway developers; rebuilt for Linux BBS hosts\r\n")
USER_RECORD = 1567
ONLINE_TODAY, FILE_POINTS, TIME_BANK = 417, 421, 435

# PC colour -> ANSI foreground: below 100 normal intensity, above it bold.
FORE_TABLE = [30, 34, 32, 36, 31, 35, 33, 37, 130, 134, 132, 136, 131, 135, 133, 137]


def colour(c, ansi=True):
    """The bytes the caller receives for a foreground colour 0 to 15."""
    if not ansi:
        return b""
    e = FORE_TABLE[c]
    return (b"\x1b[1;%dm" % (e - 100)) if e > 100 else (b"\x1b[0;%dm" % e)


def goto(x, y):
    return b"\x1b[%d;%df" % (y, x)


CLR_EOL = b"\x1b[K"
CLR_SCR = b"\x0c"


def opening_bytes(ansi=True):
    """From the door's first byte to the ANSI question."""
    start = (colour(7) + b"\x1b[40m") if ansi else b""
    return start + b"\r\n" + KIT_BANNER + b"\r\n" + CLR_SCR + b"Do you have ANSI (Y/n): "


def closing_bytes(ansi=True):
    """The closing screen, to the last byte the caller receives."""
    return (CLR_SCR + b"\r\n" + colour(11, ansi) + b"Tumblerock" + colour(7, ansi) + CREDIT + b"\r\n"
            + b"Call us for more Renegade utilities & doors!\r\n" + b"\r\n"
            + colour(9, ansi) + b"Returning you to your Renegade BBS...\r\n")


# The six arrangements of the hint, as indexes into the true order.
ARRANGEMENTS = [(0, 2, 1, 3), (3, 1, 0, 2), (1, 3, 2, 0), (1, 0, 2, 3), (3, 2, 1, 0), (2, 3, 0, 1)]


def vault_state_bytes(minutes, attempts_left, hint):
    """An attempt's fixed fields and the entry prompt (ANSI caller)."""
    minutes_text = minutes if isinstance(minutes, bytes) else str(minutes).encode()
    return (goto(3, 6) + colour(15) + minutes_text
            + goto(5, 10) + b"%d Left" % attempts_left
            + goto(4, 14) + colour(15) + b"".join(b" " + d.encode() for d in hint) + b"\r\n"
            + goto(1, 20) + colour(7) + b"Enter correct combation : " + CLR_EOL + colour(12))


def entry_echo_bytes(digits):
    """What the caller sees while typing the four digits of an entry."""
    out = b""
    for k, d in enumerate(digits, start=1):
        if k == 1:
            out += goto(69, 14) + b" " * 10
        out += goto(67 + 2 * k, 14) + d.encode() + goto(25 + 2 * k, 20) + d.encode() + b" "
    return out + goto(1, 21) + colour(14) + b"Accept this entry (Yes/no/quit)? "


def wrong_entry_bytes(digits):
    """After the confirmation of a wrong entry, up to the next attempt."""
    return (goto(1, 21) + CLR_EOL + goto(1, 22) + CLR_EOL
            + goto(68, 14) + colour(7) + b"  WRONG " + goto(68, 10) + b" " * 10
            + goto(68, 10) + colour(15) + b"".join(b" " + d.encode() for d in digits) + goto(1, 20))


# ---- Renegade's USERS.DAT --------------------------------------------------

def user_record(name, online=0, points=0, bank=0, filler=None):
    """One 1567-byte record; filler gives every byte the game must not touch."""
    record = bytearray(filler if filler is not None else bytes(USER_RECORD))
    encoded = name.encode("cp437")
    record[0] = len(encoded)
    record[1:1 + len(encoded)] = encoded
    struct.pack_into("<h", record, ONLINE_TODAY, online)
    struct.pack_into("<h", record, FILE_POINTS, points)
    struct.pack_into("<H", record, TIME_BANK, bank)
    return bytes(record)


def users_file(users, seed=7):
    """USERS.DAT for (name, online, points, bank) rows, every other byte noise."""
    rng = random.Random(seed)
    return b"".join(user_record(n, o, p, b, bytes(rng.randrange(256) for _ in range(USER_RECORD)))
                    for n, o, p, b in users)


def with_prize(users_bytes, name, choice, minutes, points):
    """USERS.DAT as it must look after the first record named name won."""
    data = bytearray(users_bytes)
    for start in range(0, len(data) - USER_RECORD + 1, USER_RECORD):
        if data[start + 1:start + 1 + data[start]] == name.encode("cp437"):
            field = start + (TIME_BANK if choice == "1" else ONLINE_TODAY)
            for offset, amount in ((field, minutes), (start + FILE_POINTS, points)):
                value = (struct.unpack_from("<H", data, offset)[0] + amount) & 0xFFFF
                struct.pack_into("<H", data, offset, value)
            return bytes(data)
    raise KeyError(name)


def player_log_record(name):
    """The name part of a 41-byte TMBLR.DAT record (the rest is not read)."""
    encoded = name.encode("cp437")[:40]
    return bytes([len(encoded)]) + encoded


def log_names(path, size):
    """Names of a record file of records of the given size."""
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % size == 0, f"{path} holds a torn record ({len(data)} bytes)"
    return [data[i + 1:i + 1 + data[i]].decode("cp437") for i in range(0, len(data), size)]


def winners(path):
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % 43 == 0, f"{path} holds a torn record ({len(data)} bytes)"
    return [(data[i + 1:i + 1 + data[i]].decode("cp437"), struct.unpack_from("<h", data, i + 41)[0])
            for i in range(0, len(data), 43)]


# ---- Drop files ------------------------------------------------------------

def dos_lines(lines):
    return ("\r\n".join(lines) + "\r\n").encode("cp437")


def mbf_single(value):
    """A whole number as a Microsoft Binary Format single."""
    if value == 0:
        return bytes(4)
    exponent = value.bit_length()
    mantissa = (value << (24 - exponent)) & 0x7FFFFF  # the leading 1 is implied
    return struct.pack("<I", mantissa)[:3] + bytes([exponent + 128])


def pcboard14(first, last, minutes, ansi, port):
    record = bytearray(b" " * 128)
    record[11:12] = b"Y" if ansi else b"N"
    record[13:18] = b"2400 "
    record[25:40] = first.encode().ljust(15)
    record[84:109] = f"{first} {last}".encode().ljust(25)
    struct.pack_into("<h", record, 109, minutes)
    record[125:126] = str(port).encode()
    return bytes(record)


def pcboard12(first, last, minutes, ansi, port):
    record = bytearray(b" " * 128)
    record[10:12] = b"24"
    record[14:39] = f"{first} {last}".encode().ljust(25)
    record[57:58] = b"1" if ansi else b"0"
    record[72:76] = mbf_single(minutes * 60)
    record[76:80] = mbf_single(0)
    record[80:84] = mbf_single(0)
    return bytes(record)


def _dorinfo(first, last, minutes, ansi, port):
    return dos_lines(["THE TUMBLEROCK BBS", "ALDER", "FINCH", f"COM{port}", "2400 BAUD,N,8,1", "0", first, last,
                      "Springfield, IL", "2" if ansi else "0", "100", str(minutes)])


def _chain(first, last, minutes, ansi, port):
    return dos_lines(["7", f"{first} {last}".strip(), "x", "", "33", "M", "1234.00", "05/12/94", "80", "25",
                      "100", "0", "0", "1" if ansi else "0", "1", f"    {minutes * 60}.000", "C:\\WWIV\\GFILES\\",
                      "C:\\WWIV\\DATA\\", "SYSOP.LOG", "2400", str(port), "The Tumblerock BBS", "Alder Finch"])


def _info(first, last, minutes, ansi, port):
    return dos_lines([f"{first} {last}".strip(), "2400", str(port), "100", "FALSE", "SECRET", str(minutes),
                      "TRUE" if ansi else "FALSE", "Springfield, IL"])


def _callinfo(first, last, minutes, ansi, port):
    return dos_lines([f"{first} {last}".strip(), "SECRET", "Springfield, IL", "100", str(minutes),
                      "COLOR" if ansi else "MONO"] + ["0"] * 21 + ["REMOTE", f"COM{port}", "14:32", "2400"])


def _doorsys(first, last, minutes, ansi, port):
    return dos_lines([f"COM{port}:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", f"{first} {last}".strip(),
                      "Springfield, IL", "555 555-1212", "555 555-1212", "SECRET", "100", "12", "05/12/94",
                      str(minutes * 60), str(minutes), "GR" if ansi else "NG", "23", "Y"])


def _sfdoors(first, last, minutes, ansi, port):
    return dos_lines(["5", f"{first} {last}".strip(), "SECRET", first, "2400", str(port), str(minutes), "1440",
                      "C:\\SF\\", "TRUE" if ansi else "FALSE", "100", "0", "FALSE", "FALSE"])


def _jumper(first, last, minutes, ansi, port):
    return dos_lines(["2AM BBS", "Alder", "Finch", "1", first, last, "Springfield", str(minutes), str(port),
                      "2400", "0", "0", "0", "0", "TRUE", "TRUE" if ansi else "FALSE"])


# kind -> (file name, BBSTYPE value, builder)
DROP_KINDS = {
    "DORINFO1.DEF": ("DORINFO1.DEF", "QUICK", _dorinfo),
    "CHAIN.TXT": ("CHAIN.TXT", "WWIV", _chain),
    "INFO.BBS": ("INFO.BBS", "PHOENIX", _info),
    "CALLINFO.BBS": ("CALLINFO.BBS", "WILDCAT", _callinfo),
    "DOOR.SYS": ("DOOR.SYS", "DOORSYS", _doorsys),
    "SFDOORS.DAT": ("SFDOORS.DAT", "SPITFIRE", _sfdoors),
    "JUMPER.DAT": ("JUMPER.DAT", "2AM", _jumper),
    "PCBOARD.SYS v14": ("PCBOARD.SYS", "PCB14", pcboard14),
    "PCBOARD.SYS v12": ("PCBOARD.SYS", "PCB12", pcboard12),
}


def drop_file(kind, first, last, minutes=45, ansi=True, port=1, node=1):
    """(file name, bytes, BBSTYPE value) of a drop file for this caller."""
    name, bbstype, build = DROP_KINDS[kind]
    if kind == "DORINFO1.DEF":
        name = f"DORINFO{node}.DEF"
    return name, build(first, last, minutes, ansi, port), bbstype


def control_file(bbstype, extra=()):
    lines = [f"BBSTYPE {bbstype}", "SYSOPFIRST ALDER", "SYSOPLAST FINCH", "BBSNAME The Tumblerock Test BBS",
             "STATUS ON", "MAXTIME 60", "COMPORT 1"] + list(extra)
    return "\r\n".join(lines) + "\r\n"


# ---- One door run ------------------------------------------------------------

class Door:
    """The door started for one caller in a door directory."""

    def __init__(self, kind="DOOR.SYS", first="JANE", last="PUBLIC", minutes=45, ansi=True, directory=None,
                 files=None, args=(), env=None, faketime=True, record=False, control_extra=(), node=1,
                 drop_dir=None, start=True, state_dir=None, rows=25, columns=80):
        self.owns_directory = directory is None
        self.dir = directory or door_directory()
        self.home = self.dir
        self.ansi = ansi
        self.name = f"{first} {last}"
        drop_name, drop_bytes, bbstype = drop_file(kind, first, last, minutes, ansi, node=node)
        self.drop_dir = drop_dir or self.dir
        os.makedirs(self.drop_dir, exist_ok=True)
        with open(os.path.join(self.drop_dir, drop_name), "wb") as f:
            f.write(drop_bytes)
        if directory is None:
            with open(os.path.join(self.dir, "TMBLR.CTL"), "w", newline="") as f:
                f.write(control_file(bbstype, control_extra))
        for name, contents in (files or {}).items():
            with open(os.path.join(self.dir, name), "wb" if isinstance(contents, bytes) else "w") as f:
                f.write(contents)
        self.caller = Caller()
        self.mark = 0
        self.argv = [TUMBLEROCK, *args]
        self.env = {"HINGEWAY_COM1": self.caller.spec(), **(env or {})}
        self.faketime, self.record, self.state_dir = faketime, record, state_dir
        self.rows, self.columns = rows, columns
        self.sysop = None
        if start:
            self.start()

    def start(self):
        self.sysop = Sysop(self.argv, self.dir, env=self.env, faketime=self.faketime, record=self.record,
                           state_dir=self.state_dir, rows=self.rows, columns=self.columns)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    # -- the caller's side
    def expect(self, data, timeout=20):
        """Waits for bytes after what was expected last; returns what came
        between the two (the match included) and moves on past the match."""
        if isinstance(data, str):
            data = data.encode("cp437")
        deadline = time.time() + timeout
        while True:
            self.caller.pump()
            at = self.caller.received.find(data, self.mark)
            if at >= 0:
                got = self.caller.received[self.mark:at + len(data)]
                self.mark = at + len(data)
                return got
            if time.time() > deadline:
                screen = self.sysop.screen_text() if self.sysop else ""
                raise AssertionError(f"the caller never received {data!r}; after the last match came "
                                     f"{self.caller.received[self.mark:][-600:]!r}\nsysop's screen:\n{screen}")
            time.sleep(0.01)

    def send(self, data):
        self.caller.send(data)

    def rest(self, timeout=20):
        """Everything the caller receives until the door hangs up."""
        deadline = time.time() + timeout
        self.caller.pump()
        while self.caller.conn is not None and time.time() < deadline:
            try:
                data = self.caller.conn.recv(65536)
            except (TimeoutError, BlockingIOError):
                continue
            except OSError:
                break
            if not data:
                break
            self.caller.received += data
        got = self.caller.received[self.mark:]
        self.mark = len(self.caller.received)
        return got

    # -- the sysop's side
    def combination(self, timeout=20):
        """The combination, as the row above the status line (24 on an 80x25
        terminal) of the sysop's screen shows it."""
        pattern = re.compile(r"\(Local Screen Only\)  Correct Numbers: (\d) (\d) (\d) (\d)")
        deadline = time.time() + timeout
        while time.time() < deadline:
            m = pattern.search(self.sysop.row(self.sysop.rows - 1))
            if m:
                return "".join(m.groups())
            time.sleep(0.02)
        raise AssertionError(f"no combination on row {self.sysop.rows - 1}; the screen shows:\n"
                             + self.sysop.screen_text())

    # -- steps of a play
    def exists(self, name):
        return os.path.exists(self.path(name))

    def to_vault(self, instructions="n", asked=False):
        """Answers the ANSI question (once asked, unless already seen) and the
        instructions question; returns the bytes up to the first entry prompt."""
        if not asked:
            self.expect(b"Do you have ANSI (Y/n): ")
        self.send("Y")
        self.expect(b"Do you need Instructions (y/N): ")
        self.send(instructions)
        return self.expect(b"Enter correct combation : " + CLR_EOL + colour(12, self.ansi))

    def enter(self, digits, answer="Y"):
        for d in digits:
            self.send(d)
        self.expect(b"Accept this entry (Yes/no/quit)? ")
        self.send(answer)

    def take_prize(self, choice="1"):
        """After the winning entry: past the win screen, the prize choice, past the prize lines."""
        self.expect(b" Press Any Key ")
        self.send(" ")
        self.expect(b"Your choices are 1 or 2 : ")
        self.send(choice)
        self.expect(b" Press Any Key ")
        self.send(" ")

    def wrong(self, combination):
        """Digits that differ from the combination in the first place."""
        return str((int(combination[0]) + 1) % 10) + combination[1:]

    def finish(self, timeout=30):
        code = self.sysop.wait_exit(timeout)
        return code

    def close(self):
        if self.sysop:
            self.sysop.close()
        self.caller.close()
        if self.owns_directory:
            shutil.rmtree(self.home, ignore_errors=True)


class DoorTestCase(unittest.TestCase):
    """A test that plays doors in scratch directories holding FILES."""
    maxDiff = None
    FILES = {}

    def start(self, **kw):
        files = dict(self.FILES)
        files.update(kw.pop("files", {}))
        door = Door(files=files, **kw)
        self.addCleanup(door.close)
        return door

    def assert_ended_cleanly(self, door):
        self.assertEqual(door.finish(), 0)
        self.assertTrue(door.sysop.terminal_restored(), "the sysop's terminal settings were not restored")

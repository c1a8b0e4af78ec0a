#!/usr/bin/env python3
"""Writes demo/: the control file, the prize settings, a small Renegade user
file and the game's seven screen files (CP437 ANSI), so that `make play` has
everything a local game needs.

The vault screen is drawn around the fixed places the game writes into:
minutes left at (3,6), attempts at (5,10), the shuffled digits at (4,14),
the last wrong try at (68,10) and the entry at (68..78,14); row 1 is the
game's banner, rows 20-22 its prompts, row 24 the sysop's local line.

Run it from the top of the tree: scripts/make-demo.py
"""
import math
import os
import struct

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo")
ESC = "\x1b"

# PC colour number -> the ANSI sequence the game itself would send for it.
FORE = [30, 34, 32, 36, 31, 35, 33, 37]


def colour(c):
    if c >= 8:
        return f"{ESC}[1;{FORE[c - 8]}m"
    return f"{ESC}[0;{FORE[c]}m"


class Canvas:
    """A block of cells, each a character and a colour, emitted as ANSI."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.cells = [[(" ", 7) for _ in range(width)] for _ in range(height)]

    def put(self, x, y, text, c):
        for i, ch in enumerate(text):
            if 0 <= x + i < self.width and 0 <= y < self.height:
                self.cells[y][x + i] = (ch, c)

    def box(self, x, y, w, h, c, title=None, title_colour=None):
        self.put(x, y, "╔" + "═" * (w - 2) + "╗", c)
        for row in range(y + 1, y + h - 1):
            self.put(x, row, "║", c)
            self.put(x + w - 1, row, "║", c)
        self.put(x, y + h - 1, "╚" + "═" * (w - 2) + "╝", c)
        if title:
            self.put(x + 2, y + 1, title, title_colour)

    def row_text(self, y, start=0, end=None):
        out, current = "", None
        cells = self.cells[y][start:end]
        while cells and cells[-1][0] == " ":
            cells = cells[:-1]
        for ch, c in cells:
            if ch != " " and c != current:
                out += colour(c)
                current = c
            out += ch
        return out

    def lines(self):
        return [self.row_text(y) for y in range(self.height)]


def write(name, text):
    with open(os.path.join(DEMO, name), "wb") as f:
        f.write(text.encode("cp437"))


def vault_door(canvas, top, open_door=False):
    """The round vault door (or the open vault) in columns 22-62."""
    cx, cy, rx, ry = 42, top + 7.5, 19.5, 7.9
    for y in range(top, top + 16):
        for x in range(21, 64):
            d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            if d > 1.0:
                continue
            if d > 0.78:
                canvas.put(x, y, "█", 8)
            elif open_door:
                canvas.put(x, y, "░" if (x + y) % 7 else "▒", 8)
            else:
                canvas.put(x, y, "▓", 1)
    if open_door:
        # The gold inside.
        for i, row in enumerate(["  ▄▄▄▄  ▄▄▄▄  ", " ▄████▄▄████▄ ", "▄████████████▄"]):
            canvas.put(35, top + 9 + i, row, 14)
        canvas.put(36, top + 4, "$  $    $  $", 10)
        canvas.put(31, top + 6, "*  THE VAULT IS OPEN  *", 15)
        canvas.put(35, top + 8, "$   $$$$$$   $", 10)
        return
    # Bolts round the rim, the dial and its spokes.
    for k in range(12):
        a = 2 * math.pi * k / 12
        canvas.put(round(cx + 0.86 * rx * math.cos(a)), round(cy + 0.86 * ry * math.sin(a)), "■", 7)
    for k in range(8):
        a = 2 * math.pi * k / 8
        for r in (0.30, 0.42, 0.54):
            canvas.put(round(cx + r * rx * math.cos(a)), round(cy + r * ry * math.sin(a)), "▒", 9)
    for dy, row in enumerate(["▄███▄", "██■██", "▀███▀"]):
        canvas.put(40, int(cy) - 1 + dy, row, 14)
    for y in (top + 4, top + 11):
        edge = min(x for x in range(21, 64) if ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0)
        canvas.put(edge - 2, y, "▐█", 7)


def vault_ans():
    c = Canvas(79, 18)  # rows 2-19 of the screen
    y0 = 2  # screen row of the canvas' first row

    def at(y):
        return y - y0

    c.put(19, at(2), "══════", 6)
    c.put(25, at(2), "[ TUMBLEROCK SAVINGS & LOAN ]", 14)
    c.put(54, at(2), "══════", 6)
    c.box(1, at(4), 17, 4, 3, "Minutes left", 11)   # value at (3,6)
    c.box(1, at(8), 17, 4, 3, "Tries", 11)          # value at (5,10)
    c.box(1, at(12), 17, 4, 3, "Inside tip", 11)    # digits at (4,14)
    c.box(66, at(8), 13, 4, 3, "Last try", 11)      # (68,10)
    c.box(66, at(12), 13, 4, 3, "Dial", 11)         # (68..78,14)
    c.put(2, at(16), "The tip gives", 8)
    c.put(2, at(17), "the digits, not", 8)
    c.put(2, at(18), "their order.", 8)
    vault_door(c, at(3))
    c.put(10, at(19), "Five tries.  Enter the four digits in the order that opens it.", 7)
    return "\r\n".join(c.lines())


def crack_ans():
    """Drawn from (1,3) over the vault screen: the door's columns are blanked
    and the open vault drawn there; the side panels stay. It leaves the
    cursor on row 20, where the game's blank line then wipes the entry."""
    c = Canvas(79, 18)
    vault_door(c, 1, open_door=True)
    out = ""
    for y in range(3, 19):
        out += f"{ESC}[{y};21H" + " " * 44
    for y in range(1, 17):
        out += f"{ESC}[{y + 2};21H" + c.row_text(y, 20, 64)
    return out + f"{ESC}[20;1H"


BIG = {
    "T": ["█████", "  █  ", "  █  ", "  █  ", "  █  "],
    "U": ["█   █", "█   █", "█   █", "█   █", " ███ "],
    "M": ["█   █", "██ ██", "█ █ █", "█   █", "█   █"],
    "B": ["████ ", "█   █", "████ ", "█   █", "████ "],
    "L": ["█    ", "█    ", "█    ", "█    ", "█████"],
    "E": ["█████", "█    ", "████ ", "█    ", "█████"],
    "R": ["████ ", "█   █", "████ ", "█  █ ", "█   █"],
    "O": [" ███ ", "█   █", "█   █", "█   █", " ███ "],
    "C": [" ████", "█    ", "█    ", "█    ", " ████"],
    "K": ["█   █", "█  █ ", "███  ", "█  █ ", "█   █"],
}


def tmb_ans():
    c = Canvas(79, 10)
    word = "TUMBLEROCK"
    x = (79 - (len(word) * 7 - 2)) // 2
    shades = [14, 14, 6, 6, 8]
    for i, letter in enumerate(word):
        for row, bits in enumerate(BIG[letter]):
            c.put(x + i * 7, 1 + row, bits, shades[row])
    c.put(x, 7, "░▒▓█" + "▀" * (len(word) * 7 - 10) + "█▓▒░", 8)
    c.put(22, 8, "The vault opens for one caller a day", 11)
    return f"{ESC}[2J{ESC}[1;1H" + "\r\n".join(c.lines())


def top_ans():
    c = Canvas(79, 5)
    c.box(0, 0, 78, 3, 6)
    c.put(26, 1, "TODAY'S  SAFECRACKERS", 14)
    c.put(10, 3, "Name", 11)
    c.put(60, 3, "Try", 11)
    c.put(10, 4, "─" * 53, 3)
    return "\r\n".join(c.lines()) + "\r\n"


def win_ans():
    c = Canvas(79, 9)
    c.box(8, 0, 62, 7, 14)
    c.put(22, 2, "$$$   YOU CRACKED THE VAULT!   $$$", 15)
    c.put(18, 4, "Choose how to carry the loot out of the bank:", 10)
    c.put(10, 1, "▄▄▄▄", 6)
    c.put(64, 1, "▄▄▄▄", 6)
    c.put(10, 5, "▀▀▀▀", 6)
    c.put(64, 5, "▀▀▀▀", 6)
    return "\r\n".join(c.lines())


def wrong_ans():
    c = Canvas(79, 10)
    for y in range(0, 9):
        for x in range(6, 74, 6):
            c.put(x, y, "║", 8)
    c.put(5, 0, "═" * 69, 8)
    c.put(5, 8, "═" * 69, 8)
    c.put(25, 3, "  ▓▓▓  ALARM!  BUSTED!  ▓▓▓  ", 12)
    c.put(25, 5, "   The guards were waiting.  ", 7)
    return "\r\n".join(c.lines()) + "\r\n"


PLAYER_DOC = """\
                      HOW TO CRACK THE TUMBLEROCK VAULT

  The bank sets a new four-digit combination on its vault for every visit.
  Your inside man has slipped you the four digits, but not their order: the
  vault screen shows them shuffled, under "Inside tip".

  Type the four digits in the order you think is right. Each entry is shown
  before it counts: Y (or Enter) accepts it, N lets you type it again at no
  cost, and Q walks away from the vault.

  You have five tries. A wrong try is answered only with "WRONG" and a copy
  of what you typed - no clue about which digits were in their place.

  Open the vault and you choose your loot: minutes for your time bank or
  minutes on today's online time, and file points as well, all added
  straight to your account. Today's winners are listed for every caller.

  One visit per caller per day. Good luck, safecracker!
"""

CONTROL_FILE = """\
; Door-kit settings for the Tumblerock demo (make play runs tumblerock /L)
BBSTYPE LOCAL
SYSOPFIRST ALDER
SYSOPLAST FINCH
BBSNAME The Tumblerock Demo BBS
STATUS ON
MAXTIME 60
"""

# Where `tumblerock /C` would put Renegade's user file; here the demo's own.
PRIZE_SETTINGS = "USERS.DAT\n30\n100\n"

USER_RECORD = 1567
USERS = [
    # name, minutes online today, file points, time bank
    ("ALDER FINCH", 12, 500, 45),
    ("JANE PUBLIC", 30, 120, 0),
    ("BOB SMITH", 5, 40, 10),
    ("GUEST", 0, 0, 0),
]


def users_dat():
    """Renegade's 1567-byte records; only the name (a length byte and the
    characters), today's online time (417), file points (421) and time bank
    (435) are filled in."""
    data = b""
    for name, online, points, bank in USERS:
        record = bytearray(USER_RECORD)
        encoded = name.encode("cp437")
        record[0] = len(encoded)
        record[1:1 + len(encoded)] = encoded
        struct.pack_into("<h", record, 417, online)
        struct.pack_into("<h", record, 421, points)
        struct.pack_into("<H", record, 435, bank)
        data += bytes(record)
    return data


def crlf(text):
    return text.replace("\n", "\r\n")


def main():
    os.makedirs(DEMO, exist_ok=True)
    write("TMBLR.CTL", crlf(CONTROL_FILE))
    write("TMBLR.CFG", crlf(PRIZE_SETTINGS))
    with open(os.path.join(DEMO, "USERS.DAT"), "wb") as f:
        f.write(users_dat())
    write("tmb.ans", tmb_ans())
    write("top.ans", top_ans())
    write("PLAYER.DOC", crlf(PLAYER_DOC))
    write("VAULT.ANS", vault_ans())
    write("WRONG.ANS", wrong_ans())
    write("crack.ans", crack_ans())
    write("win.ans", win_ans())


if __name__ == "__main__":
    main()

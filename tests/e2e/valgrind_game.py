"""One whole game won, with the door under valgrind's memcheck: the door must
end with exit code 0 and valgrind must report nothing (--error-exitcode=1)."""
import os
import sys

from doorgame import Door, users_file, with_prize
from harness import TUMBLEROCK

USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0)]


def main():
    files = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": "USERS.DAT\r\n30\r\n100\r\n"}
    door = Door(files=files, start=False)
    log = door.path("valgrind.log")
    door.argv = ["valgrind", "--tool=memcheck", "--error-exitcode=1", "--leak-check=full",
                 "--errors-for-leak-kinds=definite", "--track-fds=no", f"--log-file={log}", TUMBLEROCK]
    door.start()
    try:
        before = door.read("USERS.DAT")
        door.expect(b"Do you have ANSI (Y/n): ", timeout=120)
        door.send("Y")
        door.expect(b"Do you need Instructions (y/N): ", timeout=120)
        door.send("y")  # the instructions too, and a key after them
        door.expect(b" Press Any Key ", timeout=120)
        door.send(" ")
        combination = door.combination(timeout=120)
        door.enter(door.wrong(combination))
        door.expect(b"  WRONG ", timeout=120)
        door.enter(combination)
        door.expect(b" Press Any Key ", timeout=120)
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ", timeout=120)
        door.send("1")
        door.expect(b" Press Any Key ", timeout=120)
        door.send(" ")
        door.rest(timeout=120)
        code = door.finish(timeout=120)
        with open(log) as f:
            report = f.read()
        ok = code == 0 and door.read("USERS.DAT") == with_prize(before, "JANE PUBLIC", "1", 30, 100)
        ok = ok and door.sysop.terminal_restored()
        print(report.strip().splitlines()[-1] if report.strip() else "(no valgrind report)")
        if not ok:
            print(report)
            print(f"exit code {code}; the sysop's screen:\n{door.sysop.screen_text()}")
            return 1
        print("valgrind: one game won, nothing reported")
        return 0
    finally:
        door.close()


if __name__ == "__main__":
    sys.exit(main())

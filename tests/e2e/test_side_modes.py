"""The sysop's own tools: doorsetup writes the control file, /C the prize
settings, /M starts a new game day; then a caller plays with what they wrote."""
import os
import unittest

from doorgame import Door, player_log_record, users_file, winners, with_prize
from harness import DOORSETUP, TUMBLEROCK, Sysop, door_directory

USERS = [("ALDER FINCH", 12, 500, 45), ("BOB SMITH", 5, 40, 10), ("JANE PUBLIC", 30, 120, 0)]


class SideModesTest(unittest.TestCase):
    def setUp(self):
        self.dir = door_directory({"USERS.DAT": users_file(USERS)})
        # The user file lives elsewhere, as Renegade's DATA directory does.
        self.data = os.path.join(self.dir, "RGDATA")
        os.mkdir(self.data)
        os.rename(os.path.join(self.dir, "USERS.DAT"), os.path.join(self.data, "USERS.DAT"))
        for name in ("TMBLR.CTL", "TMBLR.CFG"):
            os.remove(os.path.join(self.dir, name))
        self.sysops = []

    def tearDown(self):
        for sysop in self.sysops:
            sysop.close()
        __import__("shutil").rmtree(self.dir, ignore_errors=True)

    def run_tool(self, argv, answers):
        """Runs a sysop tool, answering each prompt (text shown, line typed)."""
        sysop = Sysop(argv, self.dir, faketime=False)
        self.sysops.append(sysop)
        for prompt, answer in answers:
            sysop.wait_for(prompt.rstrip())  # a pane holds no trailing blanks
            sysop.type(answer)
            sysop.keys("Enter")
        self.assertEqual(sysop.wait_exit(), 0)
        self.assertTrue(sysop.terminal_restored())
        return sysop

    def read(self, *name):
        with open(os.path.join(self.dir, *name), "rb") as f:
            return f.read()

    def test_setup_prize_setup_and_maintenance_then_a_game_with_what_they_wrote(self):
        # doorsetup: the internal comm routines, so the game runs the UART path.
        setup = self.run_tool([DOORSETUP], [
            ("Name Of Configuration File -> ", "TMBLR.CTL"), ("SysOps First Name -> ", "Alder"),
            ("SysOps Last Name -> ", "Finch"), ("BBS Name -> ", "The Test BBS"), ("BBS Type -> ", "DOORSYS"),
            ("Comport -> ", "1"), ("Internal (Y/N) -> ", "y"), ("Do you have COLOR? (Y/N) -> ", "Y")])
        setup.wait_for("Done!")
        self.assertEqual(self.read("TMBLR.CTL"), b"SYSOPFIRST Alder\r\nSYSOPLAST Finch\r\nBBSNAME The Test BBS\r\n"
                         b"BBSTYPE DOORSYS\r\nCOMPORT 1\r\nINTERNAL\r\nSTATUS ON\r\nSTATFORE 0\r\nSTATBACK 7\r\n")

        # /C: the directory typed the DOS way, with its closing backslash.
        dos_dir = self.data.replace("/", "\\") + "\\"
        prize = self.run_tool([TUMBLEROCK, "/C"], [
            ("Datafile Path -> ", dos_dir),
            ("How many MINUTES do you want to award the user when he wins?", "15"),
            ("How many FILE POINTS do you want to award the user when he wins?", "250")])
        prize.wait_for("Writing TMBLR.CFG : Done.")
        self.assertEqual(self.read("TMBLR.CFG"), dos_dir.encode() + b"USERS.DAT\r\n15\r\n250\r\n")

        # Yesterday's files, then /M.
        with open(os.path.join(self.dir, "TMBLR.DAT"), "wb") as f:
            f.write(player_log_record("JANE PUBLIC").ljust(41, b"\0"))
        with open(os.path.join(self.dir, "TMBWIN.DAT"), "wb") as f:
            f.write(player_log_record("JANE PUBLIC").ljust(41, b"\0") + b"\x02\x00")
        maintenance = self.run_tool([TUMBLEROCK, "/M"], [])
        screen = maintenance.wait_for("Nightly Maintenance Complete!")
        for line in ("Running Nightly Maintenance...", "■ Deleting TMBLR.DAT file...", "■ Deleting TMBWIN.DAT file...",
                     "■ Done!"):
            self.assertIn(line, screen)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TMBLR.DAT")))
        self.assertFalse(os.path.exists(os.path.join(self.dir, "TMBWIN.DAT")))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "TMBLR.CFG")))

        # JANE may play again today, and wins what /C set.
        users = self.read("RGDATA", "USERS.DAT")
        door = Door(kind="DOOR.SYS", directory=self.dir)
        self.addCleanup(door.close)
        door.to_vault()
        door.enter(door.combination())
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.expect(b"Your choices are 1 or 2 : ")
        door.send("2")
        door.expect(b"15\x1b[1;33m mins added to your Online Time\r\n")
        door.expect(b" Press Any Key ")
        door.send(" ")
        door.rest()
        self.assertEqual(door.finish(), 0)
        self.assertTrue(door.sysop.terminal_restored())
        self.assertEqual(self.read("RGDATA", "USERS.DAT"), with_prize(users, "JANE PUBLIC", "2", 15, 250))
        self.assertEqual(winners(os.path.join(self.dir, "TMBWIN.DAT")), [("JANE PUBLIC", 1)])

    def test_setups_write_through_links_to_shared_files(self):
        # The sysop keeps one TMBLR.CTL and TMBLR.CFG for several doors' directories.
        shared = os.path.join(self.dir, "SHARED")
        os.mkdir(shared)
        for name, mode in (("tmblr.ctl", 0o640), ("tmblr.cfg", 0o600)):
            with open(os.path.join(shared, name), "wb") as f:
                f.write(b"OLD\r\n")
            os.chmod(os.path.join(shared, name), mode)
        os.symlink("SHARED/tmblr.ctl", os.path.join(self.dir, "TMBLR.CTL"))
        os.symlink(os.path.join(shared, "tmblr.cfg"), os.path.join(self.dir, "TMBLR.CFG"))
        self.run_tool([DOORSETUP], [
            ("Name Of Configuration File -> ", "TMBLR.CTL"), ("SysOps First Name -> ", "Alder"),
            ("SysOps Last Name -> ", "Finch"), ("BBS Name -> ", "The Test BBS"), ("BBS Type -> ", "DOOR32"),
            ("Comport -> ", "1"), ("Internal (Y/N) -> ", "y"), ("Do you have COLOR? (Y/N) -> ", "Y")])
        self.run_tool([TUMBLEROCK, "/C"], [
            ("Datafile Path -> ", "RGDATA/"),
            ("How many MINUTES do you want to award the user when he wins?", "15"),
            ("How many FILE POINTS do you want to award the user when he wins?", "250")])
        self.assertEqual(os.readlink(os.path.join(self.dir, "TMBLR.CTL")), "SHARED/tmblr.ctl")
        self.assertEqual(os.readlink(os.path.join(self.dir, "TMBLR.CFG")), os.path.join(shared, "tmblr.cfg"))
        self.assertEqual(self.read("SHARED", "tmblr.ctl"), b"SYSOPFIRST Alder\r\nSYSOPLAST Finch\r\n"
                         b"BBSNAME The Test BBS\r\nBBSTYPE DOOR32\r\nCOMPORT 1\r\nINTERNAL\r\n"
                         b"STATUS ON\r\nSTATFORE 0\r\nSTATBACK 7\r\n")
        self.assertEqual(self.read("SHARED", "tmblr.cfg"), b"RGDATA/USERS.DAT\r\n15\r\n250\r\n")
        self.assertEqual(os.stat(os.path.join(shared, "tmblr.ctl")).st_mode & 0o7777, 0o640)
        self.assertEqual(os.stat(os.path.join(shared, "tmblr.cfg")).st_mode & 0o7777, 0o600)
        self.assertEqual(sorted(os.listdir(shared)), ["tmblr.cfg", "tmblr.ctl"])

    def test_maintenance_with_nothing_to_delete(self):
        sysop = self.run_tool([TUMBLEROCK, "/m"], [])
        screen = sysop.wait_for("Nightly Maintenance Complete!")
        self.assertIn("■ No DATA files to delete!", screen)
        self.assertNotIn("Deleting", screen)


if __name__ == "__main__":
    unittest.main()

"""Whole plays from every kind of drop file: wins with each prize choice, a
loss, a quit, a caller without ANSI and a caller who has played today."""
import unittest

from doorgame import (ARRANGEMENTS, CLR_SCR, CREDIT, DROP_KINDS, Door, DoorTestCase, closing_bytes, colour, entry_echo_bytes,
                      opening_bytes, player_log_record, users_file, vault_state_bytes, winners, with_prize,
                      wrong_entry_bytes)

USERS = [("ALDER FINCH", 12, 500, 45), ("JANE PUBLIC", 30, 120, 0), ("BOB SMITH", 5, 40, 10),
         ("GUEST", 0, 0, 0), ("JANE PUBLIC", 1, 2, 3), ("MARY ANNSMITH", 7, 7, 7)]
MINUTES_PRIZE, POINTS_PRIZE = 30, 100
PRIZE_SETTINGS = f"USERS.DAT\r\n{MINUTES_PRIZE}\r\n{POINTS_PRIZE}\r\n"


def vault_screen(vault_ans, hint, minutes):
    """From the clear-screen of the vault to its first entry prompt."""
    vault = vault_ans.split(b"\x1a")[0]
    return (CLR_SCR + colour(9) + b"   Tumblerock v1.3" + CREDIT + b"\r\n" + vault + colour(7)
            + vault_state_bytes(minutes, 5, hint))


class GameTest(DoorTestCase):
    FILES = {"USERS.DAT": users_file(USERS), "TMBLR.CFG": PRIZE_SETTINGS}

    def check_vault_screen(self, door, screen, combination, minutes):
        """The vault screen byte for byte; the hint must be an arrangement of
        the true order."""
        hints = {"".join(combination[i] for i in a) for a in ARRANGEMENTS}
        cut = screen.rfind(CLR_SCR)
        self.assertGreaterEqual(cut, 0)
        vault = screen[cut:]
        hint_at = vault.rfind(b"\x1b[14;4f")
        hint = vault[hint_at:].split(b"\r\n")[0][len(b"\x1b[14;4f") + len(colour(15)):].replace(b" ", b"").decode()
        self.assertIn(hint, hints)
        self.assertEqual(vault, vault_screen(door.read("VAULT.ANS"), hint, minutes))

    def play_to_win(self, door, choice, wrong_first=0):
        opening = door.expect(b"Do you have ANSI (Y/n): ")
        self.assertEqual(opening, opening_bytes())
        screen = door.to_vault(asked=True)
        combination = door.combination()
        self.check_vault_screen(door, screen, combination, 45)
        for attempt in range(1, wrong_first + 1):
            guess = door.wrong(combination)
            door.enter(guess)
            door.expect(wrong_entry_bytes(guess))
            door.expect(vault_state_bytes(45, 5 - attempt, self.hint_of(screen)))
        door.enter(combination)
        door.expect(b"Congradulations you did it! ")
        door.expect(b" Press Any Key ")
        door.send(" ")
        menu = door.expect(b"Your choices are 1 or 2 : ")
        self.assertIn(b"] Add " + colour(12) + str(MINUTES_PRIZE).encode() + colour(7) + b" mins to your Time Bank\r\n",
                      menu)
        door.send("x")  # any other key draws the menu again
        door.expect(colour(15) + b"x\r\n\r\n" + b"\x1b[11;1f")
        door.expect(b"Your choices are 1 or 2 : ")
        door.send(choice)
        where = b"in your Time Bank" if choice == "1" else b"to your Online Time"
        won = door.expect(b" Press Any Key ")
        self.assertIn(b"Found username " + door.name.encode() + b"!\r\n", won)
        self.assertIn(b"              " + colour(12) + str(MINUTES_PRIZE).encode() + colour(14) + b" mins added "
                      + where + b"\r\n", won)
        self.assertIn(b"              " + colour(12) + str(POINTS_PRIZE).encode() + colour(14) + b" File Points\r\n",
                      won)
        door.send("\r")
        self.assertTrue(door.rest().endswith(closing_bytes()))
        return combination

    @staticmethod
    def hint_of(screen):
        line = screen[screen.rfind(b"\x1b[14;4f"):].split(b"\r\n")[0]
        return line[len(b"\x1b[14;4f") + len(colour(15)):].replace(b" ", b"").decode()

    def test_a_whole_game_is_won_from_every_kind_of_drop_file(self):
        # Both prize choices, and wins on later attempts, spread over the kinds.
        for number, kind in enumerate(DROP_KINDS):
            choice = "12"[number % 2]
            wrong_first = number % 3
            with self.subTest(kind=kind, choice=choice, attempt=wrong_first + 1):
                door = self.start(kind=kind)
                before = door.read("USERS.DAT")
                self.play_to_win(door, choice, wrong_first)
                self.assert_ended_cleanly(door)
                # Only the first JANE PUBLIC, and only the two fields, changed.
                self.assertEqual(door.read("USERS.DAT"), with_prize(before, "JANE PUBLIC", choice, MINUTES_PRIZE,
                                                                   POINTS_PRIZE))
                self.assertEqual(winners(door.path("TMBWIN.DAT")), [("JANE PUBLIC", wrong_first + 1)])
                log = door.read("TMBLR.DAT")
                self.assertEqual(len(log), 41)
                self.assertEqual(log[:12], player_log_record("JANE PUBLIC"))
                win = door.read("TMBWIN.DAT")
                self.assertEqual(win[:12], player_log_record("JANE PUBLIC"))
                self.assertEqual(win[41:], bytes([wrong_first + 1, 0]))

    def test_a_caller_without_a_last_name_is_logged_with_a_blank_and_found_without(self):
        door = self.start(kind="JUMPER.DAT", first="GUEST", last="")
        door.name = "GUEST"
        before = door.read("USERS.DAT")
        self.play_to_win(door, "2")
        self.assert_ended_cleanly(door)
        self.assertEqual(door.read("USERS.DAT"), with_prize(before, "GUEST", "2", MINUTES_PRIZE, POINTS_PRIZE))
        self.assertEqual(winners(door.path("TMBWIN.DAT")), [("GUEST ", 1)])
        self.assertEqual(door.read("TMBLR.DAT")[:7], player_log_record("GUEST "))

    def test_a_loss_shows_the_true_order_and_leaves_only_the_log_record(self):
        door = self.start(kind="DOOR.SYS")
        before = door.read("USERS.DAT")
        screen = door.to_vault()
        combination = door.combination()
        hint = self.hint_of(screen)
        guess = door.wrong(combination)
        for attempt in range(1, 6):
            door.enter(guess)
            door.expect(wrong_entry_bytes(guess))
            if attempt < 5:
                door.expect(vault_state_bytes(45, 5 - attempt, hint))
        loss = door.expect(b" Press Any Key ")
        self.assertIn(b"Sorry, you've entered the numbers in the wrong order!\r\n"
                      b"The bank security guards have caught you!\r\n\r\n" + colour(7)
                      + b"The correct numbers were: " + colour(12) + " ".join(combination).encode() + b"\r\n", loss)
        door.send("k")
        self.assertTrue(door.rest().endswith(closing_bytes()))
        self.assert_ended_cleanly(door)
        self.assertEqual(door.read("USERS.DAT"), before)
        self.assertEqual(door.read("TMBLR.DAT")[:12], player_log_record("JANE PUBLIC"))
        self.assertFalse(door.exists("TMBWIN.DAT"))

    def test_a_rejected_entry_costs_nothing_and_quit_ends_at_once(self):
        door = self.start(kind="SFDOORS.DAT")
        screen = door.to_vault()
        combination = door.combination()
        door.enter(combination, answer="n")
        # The same attempt starts again: the prompt, nothing else.
        self.assertEqual(door.expect(colour(12)), b"\x1b[21;1f\x1b[K\x1b[22;1f\x1b[K" + b"\x1b[20;1f" + colour(7)
                         + b"Enter correct combation : \x1b[K" + colour(12))
        door.enter(combination, answer="q")
        rest = door.rest()
        self.assertEqual(rest, b"\x1b[21;1f\x1b[K" + closing_bytes())
        self.assert_ended_cleanly(door)
        self.assertEqual(len(door.read("TMBLR.DAT")), 41)
        self.assertFalse(door.exists("TMBWIN.DAT"))
        self.assertIn(b"\x1b[14;4f", screen)

    def test_a_caller_without_ansi_gets_plain_text_and_may_come_back(self):
        door = self.start(kind="DORINFO1.DEF", ansi=False)
        self.assertEqual(door.expect(b"Do you have ANSI (Y/n): "), opening_bytes(ansi=False))
        door.send("x")  # ignored
        door.send("n")
        self.assertEqual(door.rest(), closing_bytes(ansi=False))
        self.assert_ended_cleanly(door)
        self.assertEqual(door.read("TMBLR.DAT"), b"")

    def test_a_caller_who_played_today_is_sent_back(self):
        log = player_log_record("BOB SMITH").ljust(41, b"\0") + player_log_record("JANE PUBLIC").ljust(41, b"\0")
        door = self.start(kind="CHAIN.TXT", files={"TMBLR.DAT": log})
        door.expect(b"Do you have ANSI (Y/n): ")
        door.send("\r")
        got = door.expect(b"Adding name to TMBLR.DAT : ")
        self.assertIn(b"Making new vault number : " + colour(12) + b"Done.\r\n", got)
        self.assertEqual(door.rest(), CLR_SCR + colour(14) + b"JANE PUBLIC found in TMBLR.DAT!\r\n"
                         + b"You've already played today..  Sorry..\r\n\r\n\r\n\r\n" + colour(11) + b"Tumblerock"
                         + colour(7) + CREDIT + b"\r\nCall us for more Renegade utilities & doors!\r\n\r\n"
                         + b"Returning you to your Renegade BBS...")
        self.assert_ended_cleanly(door)
        self.assertEqual(door.read("TMBLR.DAT"), log)

    def test_the_sysop_playing_sees_no_combination(self):
        door = self.start(kind="DOOR.SYS", first="ALDER", last="FINCH")
        door.to_vault()
        door.sysop.wait_for("Enter correct combation")
        self.assertNotIn("Correct Numbers", door.sysop.screen_text())
        door.enter("0000", answer="q")
        door.rest()
        self.assert_ended_cleanly(door)


if __name__ == "__main__":
    unittest.main()

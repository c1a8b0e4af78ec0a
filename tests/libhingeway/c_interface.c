/* The interface as a C program sees it: the header compiled as C89 and as
   C99 (with every warning an error), and a small door written in C. */
#include <stdio.h>
#include <string.h>

#include <hingeway/hingeway.h>

#include "tests/libhingeway/c_interface.h"

/* Drives the library through its plain C header: one function walks a session that has not been
   started and names the first wrong answer, another plays a small door to its end. The door hands
   its hooks to the session before starting it, so the control file's keyword can change the
   greeting. The exit hook leaves reason and code in a static, which the test fetches afterwards. */
#define JOIN2(a, b) a##b
/* The extra step lets C_TEST_PREFIX expand before the paste: with the prefix c90_, NAME(door)
   becomes c90_door, where ## alone would give C_TEST_PREFIXdoor. */
#define JOIN(a, b) JOIN2(a, b)
#define NAME(n) JOIN(C_TEST_PREFIX, n)

static int exit_seen = -1;

const char *NAME(before_start)(void)
{
  hw_session *s = hw_new();
  hw_records *r = NULL;
  char line[8];
  if (s == NULL) return "hw_new gave no session";
  if (hw_new() != NULL) return "a second session";
  if (strcmp(hw_user_name(s), "") != 0) return "a name before the start";
  if (hw_node(s) != 0 || hw_ansi(s) != 0 || hw_local(s) != 0 || hw_speed(s) != 0L) return "a number before the start";
  if (hw_user_record(s) != -1L) return "a user record before the start";
  if (hw_drop_file(s) != HW_DROP_NONE) return "a drop file before the start";
  if (hw_columns(s) != 0 || hw_rows(s) != 0 || hw_utf8(s) != 0) return "a terminal before the start";
  if (strcmp(hw_terminal_type(s), "") != 0 || strcmp(hw_user_key(s), "") != 0) return "a text before the start";
  if (hw_write(s, "x") != HW_ESTATE) return "hw_write before the start";
  if (hw_read_line(s, line, sizeof line, HW_ECHO, 0) != HW_ESTATE) return "hw_read_line before the start";
  if (hw_records_open(s, "X.DAT", 4, &r) != HW_ESTATE || r != NULL) return "hw_records_open before the start";
  if (hw_end(s, 0) != HW_ESTATE) return "hw_end before the start";
  if (hw_start(s, 0, NULL, NULL) != HW_EINVAL) return "hw_start without a control file";
  hw_free(s);
  /* One session exists at a time, so getting a new one here shows that hw_free gave up the first. */
  s = hw_new();
  if (s == NULL) return "no session after hw_free";
  hw_free(s);
  return NULL;
}

static void on_exit_hook(hw_session *s, int reason, int code, void *user)
{
  (void)user;
  exit_seen = reason * 1000 + code;
  hw_write_line(s, "Bye.");
}

static int on_keyword(hw_session *s, const char *keyword, const char *value, const char *text, void *user)
{
  (void)s;
  (void)value;
  if (strcmp(keyword, "GREETING") == 0) {
    /* strncpy adds no NUL when the text has 15 or more characters, so byte 15 is set by hand; user
       must point to at least 16 bytes. */
    strncpy((char *)user, text, 15);
    ((char *)user)[15] = '\0';
  }
  return HW_OK;
}

int NAME(door)(int argc, char **argv, const char *control_file)
{
  static char greeting[16] = "Hello";
  char answer[21];
  int length;
  hw_session *s = hw_new();
  exit_seen = -1;
  hw_set_exit_hook(s, on_exit_hook, NULL);
  hw_set_keyword_hook(s, on_keyword, greeting);
  if (hw_start(s, argc, argv, control_file) != HW_OK) return -1;
  hw_set_program_name(s, "C door");
  hw_color(s, HW_YELLOW);
  hw_printf(s, "%s, %s!", greeting, hw_user_first_name(s));
  hw_write_line(s, NULL);
  hw_write(s, "Your answer: ");
  length = hw_read_line(s, answer, sizeof answer, HW_ECHO, 60000);
  /* A negative length is an error code; 0 is an empty answer and goes on. */
  if (length < 0) return length;
  hw_logf(s, "answered: %s (%d characters)", answer, length);
  hw_end(s, 7);
  return -2; /* not reached */
}

int NAME(door_exit)(void) { return exit_seen; }

const char *NAME(error_name)(int code) { return hw_err_name(code); }
const char *NAME(error_text)(int code) { return hw_strerror(code); }
unsigned long NAME(header_version)(void) { return HW_VERSION_HEX; }

/*
 * The Wall: a one-liner wall door built on Hingeway.
 *
 * The caller reads the last lines other callers left on the wall and may
 * add one of his own. Every node shares one wall file (WALL.DAT in the
 * door's directory); a post is one fixed-size record appended under the
 * kit's lock, so callers posting at the same moment on different nodes
 * neither lose nor tear each other's lines.
 *
 * Its control file, WALL.CTL, takes the kit's keywords and one of the
 * wall's own:
 *     WALLLINES 10      how many of the last lines to show (1 to 20)
 *
 * Build: make (pkg-config), or cmake (find_package(Hingeway)).
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <hingeway/hingeway.h>

/* One post, as WALL.DAT holds it: fixed fields of CP437 text, each padded
   with NULs (a full field has none). */
#define WHEN_SIZE 16 /* "2026-12-16 14:03" */
#define WHO_SIZE 36
#define TEXT_SIZE 76
#define RECORD_SIZE (WHEN_SIZE + WHO_SIZE + TEXT_SIZE)
#define TEXT_MAX 60  /* what the caller may type: name and text fit 80 columns */
#define LINES_DEFAULT 10
#define LINES_MAX 20

struct wall {
  int lines;           /* WALLLINES */
  hw_records *file;    /* WALL.DAT */
  int posted;
};

/* WALLLINES n: the one keyword of the wall's own. */
static int wall_keyword(hw_session *s, const char *keyword, const char *value, const char *text, void *user)
{
  struct wall *w = (struct wall *)user;
  char *end;
  long n;
  (void)s;
  (void)text;
  if (strcmp(keyword, "WALLLINES") != 0) return HW_OK; /* not ours either: ignored, as the kit does */
  n = strtol(value, &end, 10);
  if (*value == '\0' || *end != '\0' || n < 1 || n > LINES_MAX) return HW_EINVAL;
  w->lines = (int)n;
  return HW_OK;
}

/* Runs at every end: a caller who hung up or ran out of time is in the log. */
static void wall_exit(hw_session *s, int reason, int exit_code, void *user)
{
  struct wall *w = (struct wall *)user;
  (void)exit_code;
  if (!w->posted && reason != HW_END_NORMAL && reason != HW_END_ERROR) hw_log(s, "left without posting");
  if (w->file) hw_records_close(w->file);
  w->file = NULL;
}

/* A field of a record as text: up to its first NUL, control characters
   (another program may have written the file) shown as "?". */
static void field_text(const unsigned char *field, size_t size, char *out)
{
  size_t i;
  for (i = 0; i < size && field[i] != '\0'; ++i) out[i] = field[i] < 32 || field[i] == 127 ? '?' : (char)field[i];
  out[i] = '\0';
}

static void show_wall(hw_session *s, struct wall *w)
{
  unsigned char record[RECORD_SIZE];
  char when[WHEN_SIZE + 1], who[WHO_SIZE + 1], text[TEXT_SIZE + 1];
  long count = hw_records_count(w->file), first, i;
  hw_clear_screen(s);
  hw_color(s, HW_YELLOW);
  hw_write(s, "The Wall");
  hw_color(s, HW_LIGHTGRAY);
  hw_write_line(s, " - lines left by the callers of this board");
  hw_write_line(s, NULL);
  if (count <= 0) {
    hw_write_line(s, "Nobody has written on the wall yet.");
    return;
  }
  first = count > w->lines ? count - w->lines : 0;
  for (i = first; i < count; ++i) {
    if (hw_records_read(w->file, i, record) != HW_OK) continue;
    field_text(record, WHEN_SIZE, when);
    field_text(record + WHEN_SIZE, WHO_SIZE, who);
    field_text(record + WHEN_SIZE + WHO_SIZE, TEXT_SIZE, text);
    hw_color(s, HW_LIGHTCYAN);
    hw_printf(s, "%-16.16s ", who);
    hw_color(s, HW_LIGHTGRAY);
    hw_write_line(s, text);
  }
}

static int post(hw_session *s, struct wall *w, const char *text)
{
  unsigned char record[RECORD_SIZE];
  time_t now = time(NULL);
  char when[WHEN_SIZE + 1];
  long index;
  memset(record, 0, sizeof record);
  strftime(when, sizeof when, "%Y-%m-%d %H:%M", localtime(&now));
  memcpy(record, when, strlen(when));
  strncpy((char *)record + WHEN_SIZE, hw_user_name(s), WHO_SIZE);
  strncpy((char *)record + WHEN_SIZE + WHO_SIZE, text, TEXT_SIZE);
  index = hw_records_append(w->file, record);
  if (index < 0) return (int)index;
  w->posted = 1;
  hw_logf(s, "posted line %ld: %s", index + 1, text);
  return HW_OK;
}

int main(int argc, char **argv)
{
  static struct wall w = {LINES_DEFAULT, NULL, 0};
  char line[TEXT_MAX + 1];
  int result;
  hw_session *s = hw_new();
  if (s == NULL) return 1;
  hw_set_keyword_hook(s, wall_keyword, &w);
  hw_set_exit_hook(s, wall_exit, &w);
  if (hw_start(s, argc, argv, "WALL.CTL") != HW_OK) return 1;
  hw_set_program_name(s, "The Wall");

  result = hw_records_open(s, "WALL.DAT", RECORD_SIZE, &w.file);
  if (result != HW_OK) {
    hw_printf(s, "The wall cannot be opened (%s); please tell the sysop.\r\n", hw_strerror(result));
    hw_logf(s, "WALL.DAT: %s", hw_strerror(result));
    hw_end(s, 0);
  }
  show_wall(s, &w);

  hw_write_line(s, NULL);
  hw_color(s, HW_WHITE);
  hw_write_line(s, "Your line (Enter alone to leave):");
  hw_color(s, HW_LIGHTGREEN);
  hw_write(s, "> ");
  result = hw_read_line(s, line, sizeof line, HW_ECHO, HW_WAIT);
  hw_color(s, HW_LIGHTGRAY);
  if (result > 0) {
    result = post(s, &w, line);
    if (result == HW_OK)
      hw_write_line(s, "Your line is on the wall.");
    else
      hw_printf(s, "Your line could not be written (%s); try again later.\r\n", hw_strerror(result));
  }
  hw_press_any_key(s, NULL);
  hw_end(s, 0);
  return 0;
}

/*
 * Hingeway: a door kit for Linux BBS hosts.
 *
 * A door built on Hingeway reads the drop file its BBS wrote (DOOR32.SYS and
 * the classic kinds), talks to the caller on whatever line the host handed
 * over (a socket, standard input and output, a serial device, TCP), mirrors
 * everything on the sysop's screen with a status line and hot keys, watches
 * carrier, time limit and inactivity, keeps a door log, and shares record
 * files between nodes under bounded locks.
 *
 * The contract:
 *  - One session per process, made by hw_new, started by hw_start, ended by
 *    hw_end. Call from one thread.
 *  - The session can end from inside any call that waits for the caller,
 *    writes to him or looks for his keys (the caller hung up, his time ran
 *    out, he sat idle, a signal asked the door to end, a start-up error):
 *    such a call does not return. The exit hook runs first, once, with the
 *    reason (the caller's line still open); then the kit's exit steps (the
 *    door log's end line, the caller's line closed, the sysop's terminal
 *    given back); then the process ends with the exit code (0 for every end
 *    the kit decides). hw_end ends it the same way with the door's own code,
 *    and so do a return from main and exit() with theirs.
 *  - Functions that do not end the session return HW_OK (0) or a count, or a
 *    negative HW_E... code; hw_strerror says what a code means. Every size,
 *    length, count and time-out is checked: out of range is HW_EINVAL, and so
 *    is a NULL session or one that is not the process's.
 *  - Text is CP437, as BBS callers' terminals expect; a caller whose
 *    terminal speaks UTF-8 or another set (a setting, BBSDEV.DRP, or the
 *    kit's question to his terminal) gets it on the line without the door
 *    doing anything (hw_utf8 tells).
 *  - Versions with the same major number are binary compatible: 1.1 adds
 *    to 1.0 (HW_EBUSY, hw_set_kit_banner, hw_records_truncate, the caller's
 *    terminal and user calls, HW_DROP_BBSDEV).
 *
 * This header compiles as C89, C99 and later, and as C++ (hingeway.hpp,
 * the C++ face, needs C++17).
 */
#ifndef HINGEWAY_H
#define HINGEWAY_H

#include <stdarg.h>
#include <stddef.h>

#define HW_VERSION_MAJOR 1
#define HW_VERSION_MINOR 1
#define HW_VERSION_PATCH 0
/* The version as one number, 0xMMmmpp: compare with hw_version(). */
#define HW_VERSION_HEX ((HW_VERSION_MAJOR << 16) | (HW_VERSION_MINOR << 8) | HW_VERSION_PATCH)

#if defined(__GNUC__) || defined(__clang__)
#define HW_API __attribute__((visibility("default")))
#define HW_PRINTF(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#else
#define HW_API
#define HW_PRINTF(format_index, first_argument)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Errors ------------------------------------------------------------ */

enum hw_error {
  HW_OK = 0,
  HW_EINVAL = -1,   /* an argument out of range: a NULL, a size of 0, a text too long, a
                       negative time-out other than HW_WAIT, no session or not the process's */
  HW_ESTATE = -2,   /* not at this point of the session: before hw_start, twice, in the exit hook */
  HW_ETIMEOUT = -3, /* nothing came within the time-out */
  HW_ENOENT = -4,   /* no such file, or no directory for it */
  HW_EACCES = -5,   /* permission denied */
  HW_EIO = -6,      /* the file could not be read or written (a full disk, a read error) */
  HW_ELOCKED = -7,  /* another node kept its lock past the kit's patience (about 10 seconds) */
  HW_ERANGE = -8,   /* a record number past the end of the file */
  HW_ENOMEM = -9,   /* out of memory, or too many record files open */
  HW_EBUSY = -10    /* (1.1) the record file is open already in this process */
};

/* What a code means, in a few words ("no such file"); never NULL. */
HW_API const char *hw_strerror(int code);
/* A code's name ("HW_ENOENT"); "HW_UNKNOWN" for a code that is none. */
HW_API const char *hw_err_name(int code);

/* ---- Version ----------------------------------------------------------- */

/* HW_VERSION_HEX of the library the door runs with. */
HW_API unsigned long hw_version(void);
/* "1.1.0". */
HW_API const char *hw_version_string(void);

/* ---- The session ------------------------------------------------------- */

typedef struct hw_session hw_session;

/* Why a session ended: the reason the exit hook is told. */
enum hw_end_reason {
  HW_END_NORMAL = 0,       /* hw_end, or the kit's own end of a run ("?" usage screen) */
  HW_END_CARRIER_LOST = 1, /* the caller hung up (or a local door's keyboard ended) */
  HW_END_TIME_LIMIT = 2,   /* the caller's time ran out */
  HW_END_INACTIVITY = 3,   /* no key for the control file's INACTIVITY seconds */
  HW_END_SIGNAL = 4,       /* SIGTERM, SIGINT or SIGHUP */
  HW_END_ERROR = 5         /* a start-up error (control file, drop file) or a run-time error */
};

/*
 * A control-file line the kit does not know, as keyword and value (the
 * first word after the keyword; both upper case, at most 80 characters
 * each) and text (everything after the keyword, letter case kept, at most
 * 80): for "WALLTITLE The Big Wall", "WALLTITLE", "THE" and "The Big Wall".
 * Return HW_OK to go on (also for a keyword the door does not know either),
 * or a negative code to stop the start with the kit's "ERROR: Invalid
 * parameter", as for a bad value of its own.
 */
typedef int (*hw_keyword_hook)(hw_session *s, const char *keyword, const char *value, const char *text,
                               void *user);
/*
 * Runs once at every end of a started session, before the kit's exit steps
 * (the door log's end line, the caller's line closed): reason is an
 * hw_end_reason, exit_code the code the process ends with (on a return from
 * main or exit(), the code given there). Output still reaches the caller
 * (when he is still there); whatever would wait for him (input,
 * hw_show_file) and hw_end return HW_ESTATE at once; hw_pause and the
 * sysop's copy of hw_play_music take at most 2 seconds in all, and nothing
 * at all once the caller has gone. Files can be saved here.
 * On a return from main the hook runs after main's locals are gone: let
 * user point at static or allocated data (or end with hw_end).
 */
typedef void (*hw_exit_hook)(hw_session *s, int reason, int exit_code, void *user);

/* The process's session, not started; NULL when one exists already. */
HW_API hw_session *hw_new(void);
/* Gives back a session that was never started (a started one ends with hw_end). */
HW_API void hw_free(hw_session *s);
/* Before hw_start; the exit hook can also be taken away (NULL) later, until
 * the session ends. */
HW_API int hw_set_keyword_hook(hw_session *s, hw_keyword_hook hook, void *user);
HW_API int hw_set_exit_hook(hw_session *s, hw_exit_hook hook, void *user);
/* (1.1) Before hw_start: 0 leaves out the kit's banner (two lines naming the
 * kit, between empty lines) that hw_start sends the caller; 1 (the default)
 * sends it. */
HW_API int hw_set_kit_banner(hw_session *s, int on);

/*
 * Starts the session: the kit's command line (/L local logon, /N<node>,
 * /P<drop file directory>, /S, /M, "?" for the sysop's hot keys), the control
 * file (control_file, at most 255 characters, relative to the current
 * directory), the drop file or a logon at the sysop's keyboard, the caller's
 * line (HINGEWAY_COM<n>), the kit's banner (unless hw_set_kit_banner left it
 * out), the door log's start line. argc 0 or more, argv NULL only for 0.
 * A start-up error ends the process (exit code 0) and does not return.
 */
HW_API int hw_start(hw_session *s, int argc, char **argv, const char *control_file);
/*
 * Ends the session with exit_code (0 to 255): the exit hook (reason
 * HW_END_NORMAL), the kit's exit steps, then the process ends. Returns only
 * on a mistake (HW_EINVAL, or HW_ESTATE before hw_start or in the exit hook).
 */
HW_API int hw_end(hw_session *s, int exit_code);

/* Shown in the middle of the sysop's status line (its first 60 characters). */
HW_API int hw_set_program_name(hw_session *s, const char *name);

/* ---- Output ------------------------------------------------------------ */

/* PC colours; HW_BLINK may be added to a foreground. */
enum hw_color {
  HW_BLACK = 0, HW_BLUE = 1, HW_GREEN = 2, HW_CYAN = 3, HW_RED = 4, HW_MAGENTA = 5, HW_BROWN = 6,
  HW_LIGHTGRAY = 7, HW_DARKGRAY = 8, HW_LIGHTBLUE = 9, HW_LIGHTGREEN = 10, HW_LIGHTCYAN = 11,
  HW_LIGHTRED = 12, HW_LIGHTMAGENTA = 13, HW_YELLOW = 14, HW_WHITE = 15, HW_BLINK = 128
};

/* The longest text hw_printf, hw_log and hw_logf write; longer text is cut
 * (hw_printf returns the count written). */
#define HW_PRINTF_MAX 4096

/* Text to the caller and the sysop's screen; returns the bytes written.
 * Any length whose count fits the result (INT_MAX; a line with its line
 * end); a longer one, or (size_t)-1, is HW_EINVAL and nothing is sent. */
HW_API int hw_write(hw_session *s, const char *text);
HW_API int hw_write_bytes(hw_session *s, const void *bytes, size_t size);
/* Text (NULL for none) and a line end; counts for the page prompt. */
HW_API int hw_write_line(hw_session *s, const char *text);
HW_API int hw_printf(hw_session *s, const char *format, ...) HW_PRINTF(2, 3);
HW_API int hw_vprintf(hw_session *s, const char *format, va_list arguments) HW_PRINTF(2, 0);
/* Colours and the cursor are ANSI: hw_color, hw_background, hw_goto and
 * hw_clear_line do nothing (on either screen) for a caller without ANSI
 * (hw_ansi) and return HW_OK. Foreground 0 to 15, or 128 to 143 blinking;
 * background 0 to 7 (8 to 15 count as 0 to 7). */
HW_API int hw_color(hw_session *s, int foreground);
HW_API int hw_background(hw_session *s, int background);
/* Cursor to column, row (from 1; at most 255 each). */
HW_API int hw_goto(hw_session *s, int column, int row);
/* A form feed to the caller (with or without ANSI); the sysop's screen
 * cleared. */
HW_API int hw_clear_screen(hw_session *s);
/* Clears from the cursor to the end of the line. */
HW_API int hw_clear_line(hw_session *s);
/*
 * Shows a screen file (at most 255 characters; a name without a dot is
 * tried as .ANS/.ASC/as it stands by the caller's graphics level). The
 * caller pauses with Ctrl-S and stops with Ctrl-K or Ctrl-C. A file found
 * by adding .ANS or .ASC is a whole screen, shown without pauses; any other
 * (a name with a dot, such as "ART.ANS", or one found as it stands) pauses
 * every 23 lines with "Continue,Stop,Non-stop ? ". HW_ENOENT when none was
 * found (the caller has read the kit's "missing" line).
 */
HW_API int hw_show_file(hw_session *s, const char *name);
/* ANSI music (at most 250 characters: "T120 L8 O4 CDEFG"): sent to an ANSI
 * caller as ESC [ M ... 0Eh, played on the sysop's speaker (at most its
 * first 60 seconds; the caller is watched meanwhile, as in hw_pause). */
HW_API int hw_play_music(hw_session *s, const char *notes);
/* A pause (0 to 60000 ms); output is pushed out first. The caller is
 * watched meanwhile: a hang-up or his time running out ends the session. */
HW_API int hw_pause(hw_session *s, int milliseconds);

/* Colour for the caller on or off (starts as the drop file says). */
HW_API int hw_set_ansi(hw_session *s, int on);
/* The sysop's copy of output through the kit's ANSI interpreter, so escape
 * sequences in the text are drawn as the caller's terminal draws them (off
 * at start; hw_show_file turns it on while it runs). */
HW_API int hw_set_local_ansi(hw_session *s, int on);
/* The page prompt "<More>" after a screenful of lines written by
 * hw_write_line without a key read or a clear in between: the caller's rows
 * (hw_rows) less one, 23 on a 24-row screen (on at start). */
HW_API int hw_set_page_prompt(hw_session *s, int on);

/* ---- Input ------------------------------------------------------------- */

/* Time-outs in milliseconds: HW_WAIT waits as long as the kit lets it
 * (carrier, time limit, INACTIVITY, a signal end every wait); 0 only looks;
 * any other negative value is HW_EINVAL. */
#define HW_WAIT (-1)
/* What the line editor echoes: the typed characters, nothing, or a mask
 * character (any other value from 1 to 255, such as '*'). */
#define HW_ECHO 0
#define HW_NO_ECHO (-1)
/* Arrow keys, as the kit delivers them from the caller's and the sysop's side. */
#define HW_KEY_UP 5
#define HW_KEY_DOWN 24
#define HW_KEY_RIGHT 4
#define HW_KEY_LEFT 19

/* One key (1 to 255; from either side), or HW_ETIMEOUT. Not echoed. */
HW_API int hw_read_key(hw_session *s, int timeout_ms);
/* 1 when a key is waiting, else 0. Watches the caller as output does. */
HW_API int hw_key_waiting(hw_session *s);
/*
 * A line of at most size - 1 characters (and at most 255) into buffer,
 * always NUL-terminated; ends at Enter, which writes a line end. Backspace
 * or DEL takes back a character, Ctrl-U the whole line. Returns the length,
 * or HW_ETIMEOUT (buffer then holds what was typed).
 */
HW_API int hw_read_line(hw_session *s, char *buffer, size_t size, int echo, int timeout_ms);
/* Writes prompt (NULL for none), waits for Y, N or Enter (default_yes),
 * writes "Yes" or "No" and a line end: 1 for yes, 0 for no. */
HW_API int hw_yes_no(hw_session *s, const char *prompt, int default_yes);
/* Writes prompt (NULL: "Press any key to continue"; at most 80 characters
 * are shown), waits for a key, takes the prompt back off the screen;
 * returns the key. */
HW_API int hw_press_any_key(hw_session *s, const char *prompt);

/* ---- The caller and the board ------------------------------------------ */

/* What drop file started the session. */
enum hw_drop_file {
  HW_DROP_NONE = 0,         /* a logon at the sysop's keyboard (/L, BBSTYPE LOCAL or SYSOP) */
  HW_DROP_DORINFO = 1,      /* DORINFOx.DEF */
  HW_DROP_CHAIN_TXT = 2,
  HW_DROP_INFO_BBS = 3,
  HW_DROP_CALLINFO_BBS = 4,
  HW_DROP_DOOR_SYS = 5,
  HW_DROP_SFDOORS_DAT = 6,
  HW_DROP_JUMPER_DAT = 7,
  HW_DROP_PCBOARD_SYS = 8,
  HW_DROP_DOOR32_SYS = 9,
  HW_DROP_BBSDEV = 10       /* BBSDEV.DRP, since 1.1 */
};

/* Texts stay valid until the session ends; "" before hw_start. Names are
 * upper case, as the kit keeps them. */
HW_API const char *hw_user_first_name(const hw_session *s);
HW_API const char *hw_user_last_name(const hw_session *s);
/* First and last name with a blank between (the first alone without a last). */
HW_API const char *hw_user_name(const hw_session *s);
HW_API const char *hw_sysop_first_name(const hw_session *s);
HW_API const char *hw_sysop_last_name(const hw_session *s);
HW_API const char *hw_bbs_name(const hw_session *s);
HW_API int hw_node(const hw_session *s);
HW_API int hw_access_level(const hw_session *s);
/* Minutes the caller still has (the sysop's arrow keys included). */
HW_API int hw_minutes_left(const hw_session *s);
/* 1 when the caller gets colour (ANSI), else 0. */
HW_API int hw_ansi(const hw_session *s);
/* 1 when nobody is on a line: the door is played at the sysop's keyboard. */
HW_API int hw_local(const hw_session *s);
/* The line's speed in bits per second as the drop file gives it (0 local). */
HW_API long hw_speed(const hw_session *s);
/* The caller's record number in the BBS's user base (DOOR32.SYS, DOOR.SYS); -1 when none is given. */
HW_API long hw_user_record(const hw_session *s);
/* An hw_drop_file, and the drop file's name for this node ("DOOR32.SYS",
 * "DORINFO3.DEF"; "" for a logon). */
HW_API int hw_drop_file(const hw_session *s);
HW_API const char *hw_drop_file_name(const hw_session *s);

/* ---- The caller's terminal and what newer drop files add (since 1.1) ---- */

/* The caller's screen in columns and rows: the latest window size his
 * telnet client told (NAWS, asked for whenever the kit speaks telnet), else
 * the drop file's (BBSDEV.DRP, DOOR.SYS's page length, CHAIN.TXT), else 80
 * by 24; 80 by 24 for a logon at the sysop's keyboard. The kit's page
 * prompt counts these rows. */
HW_API int hw_columns(const hw_session *s);
HW_API int hw_rows(const hw_session *s);
/* 1 when this caller gets UTF-8 (a setting, BBSDEV.DRP, or his terminal's
 * answer to HINGEWAY_UTF8=auto), else 0. The door still writes CP437. */
HW_API int hw_utf8(const hw_session *s);
/* His terminal's name: what his telnet client answered (TTYPE), else the
 * CTerm version the host found ("CTerm 1.319"); "" when unknown. */
HW_API const char *hw_terminal_type(const hw_session *s);
/* The host's unique, stable key for the user (BBSDEV.DRP line 5, as its
 * bytes); else the drop file's user record number in decimal; else "". */
HW_API const char *hw_user_key(const hw_session *s);
/* The alias and the real name as the drop file gives them (letter case
 * kept; CP437), where it has them: DOOR32.SYS and CHAIN.TXT both, BBSDEV.DRP
 * the alias; "" for a name the drop file does not give. */
HW_API const char *hw_user_alias(const hw_session *s);
HW_API const char *hw_real_name(const hw_session *s);
/* The caller's language as a BCP 47 tag ("en-US", BBSDEV.DRP); "" when unknown. */
HW_API const char *hw_language(const hw_session *s);

/* ---- The door log ------------------------------------------------------ */

/* One line in the log the control file's LOGFILE names (nothing without
 * one), after the date, time and node; control characters shown as "?".
 * Up to HW_PRINTF_MAX characters of text are kept, the rest cut. */
HW_API int hw_log(hw_session *s, const char *text);
HW_API int hw_logf(hw_session *s, const char *format, ...) HW_PRINTF(2, 3);

/* ---- Record files shared between nodes --------------------------------- */

/*
 * A file of fixed-size records that every node may read and add to at once.
 * Each operation takes the kit's lock for what it touches (an append locks
 * the whole file, a read or replace the one record), waiting about 10
 * seconds at most for another node; then HW_ELOCKED and nothing is done.
 * A record cut short at the end of the file (a crash in the middle of a
 * write) is not counted, and the next append writes over it.
 * The locks belong to the process (POSIX record locks), so a file is open
 * once per process: a second hw_records_open of it (by any name) is
 * HW_EBUSY. A handle that is not open (closed already, or never one) is
 * HW_EINVAL.
 */
typedef struct hw_records hw_records;
#define HW_RECORD_MAX 65536

/* Opens path (at most 255 characters; found in any letter case), creating
 * an empty file when there is none; record_size 1 to HW_RECORD_MAX. */
HW_API int hw_records_open(hw_session *s, const char *path, size_t record_size, hw_records **records);
/* The number of whole records, or a negative code. */
HW_API long hw_records_count(hw_records *r);
/* Record index (from 0) into record (record_size bytes); HW_ERANGE past the end. */
HW_API int hw_records_read(hw_records *r, long index, void *record);
/* Adds a record at the end; returns its index, or a negative code. */
HW_API long hw_records_append(hw_records *r, const void *record);
/* Writes over record index; HW_ERANGE past the end. */
HW_API int hw_records_replace(hw_records *r, long index, const void *record);
/* Holds the whole file's lock across several calls (read, change, write
 * back: a high-score list) until hw_records_unlock. */
HW_API int hw_records_lock(hw_records *r);
HW_API int hw_records_unlock(hw_records *r);
/* (1.1) Shrinks the file to its first count records under the whole file's
 * lock (a list that must shrink, or 0 to reset it); HW_ERANGE when it has
 * fewer, HW_EINVAL for a negative count. */
HW_API int hw_records_truncate(hw_records *r, long count);
HW_API int hw_records_close(hw_records *r);

#ifdef __cplusplus
}
#endif

#endif

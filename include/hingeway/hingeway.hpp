// A thin C++ face on Hingeway's C interface (hingeway.h), header only: a
// session object, std::string_view for text, std::function for the hooks.
// It needs C++17 (CMake's Hingeway targets ask for it of C++ code). The C
// interface is the contract; everything here is inline over it. An
// exception thrown by a hook ends the session as an error (the exit hook's
// own ends only the hook).
//
//   hingeway::session door;
//   door.start(argc, argv, "MYDOOR.CTL");
//   door.write_line("Hello, " + std::string(door.user_first_name()));
//   door.end(0);
//
// The session object's hooks go with it: destroyed while the session runs
// (main returns without end()), it takes its exit hook away, and the session
// ends at the process's exit without calling it. Call end() for the hook.
#ifndef HINGEWAY_HPP
#define HINGEWAY_HPP

#if __cplusplus < 201703L
#error "hingeway.hpp needs C++17 or later (-std=c++17); hingeway.h alone is C89 and C++98"
#endif

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "hingeway/hingeway.h"

namespace hingeway {

class session {
 public:
  // The keyword hook: keyword, value, text; a negative result stops the start.
  using keyword_hook = std::function<int(std::string_view, std::string_view, std::string_view)>;
  // The exit hook: an hw_end_reason and the exit code.
  using exit_hook = std::function<void(int, int)>;

  session() noexcept : s_(hw_new()) {}
  ~session() {
    if (!s_) return;
    if (!started_)
      hw_free(s_);
    else if (exit_)
      hw_set_exit_hook(s_, nullptr, nullptr);  // the hook must not outlive this object
  }
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  // False when the process has a session already.
  explicit operator bool() const noexcept { return s_ != nullptr; }
  hw_session* get() const noexcept { return s_; }

  int on_keyword(keyword_hook hook) {
    keyword_ = std::move(hook);
    return hw_set_keyword_hook(s_, keyword_ ? &session::keyword_trampoline : nullptr, this);
  }
  int on_exit(exit_hook hook) {
    exit_ = std::move(hook);
    return hw_set_exit_hook(s_, exit_ ? &session::exit_trampoline : nullptr, this);
  }
  // Before start(): false leaves out the kit's banner (1.1).
  int set_kit_banner(bool on) { return hw_set_kit_banner(s_, on); }
  int start(int argc, char** argv, const char* control_file) {
    const int result = hw_start(s_, argc, argv, control_file);
    started_ = started_ || result == HW_OK;
    return result;
  }
  // Does not return, but on a mistake (see hw_end).
  int end(int exit_code) { return hw_end(s_, exit_code); }
  int set_program_name(const std::string& name) { return hw_set_program_name(s_, name.c_str()); }

  // Output.
  int write(std::string_view text) { return hw_write_bytes(s_, text.data(), text.size()); }
  int write_line(std::string_view text = {}) {
    const int written = write(text);
    if (written < 0) return written;
    const int end = hw_write_line(s_, nullptr);
    return end < 0 ? end : written + end;
  }
  int color(int foreground) { return hw_color(s_, foreground); }
  int background(int background) { return hw_background(s_, background); }
  int go_to(int column, int row) { return hw_goto(s_, column, row); }
  int clear_screen() { return hw_clear_screen(s_); }
  int clear_line() { return hw_clear_line(s_); }
  int show_file(const std::string& name) { return hw_show_file(s_, name.c_str()); }
  int play_music(const std::string& notes) { return hw_play_music(s_, notes.c_str()); }
  int pause(int milliseconds) { return hw_pause(s_, milliseconds); }
  int set_ansi(bool on) { return hw_set_ansi(s_, on); }
  int set_local_ansi(bool on) { return hw_set_local_ansi(s_, on); }
  int set_page_prompt(bool on) { return hw_set_page_prompt(s_, on); }

  // Input.
  int read_key(int timeout_ms = HW_WAIT) { return hw_read_key(s_, timeout_ms); }
  bool key_waiting() { return hw_key_waiting(s_) == 1; }
  // The line typed (at most max_length characters, at most 255); result is
  // the length or a negative code (HW_ETIMEOUT: line holds what was typed).
  int read_line(std::string& line, std::size_t max_length, int echo = HW_ECHO, int timeout_ms = HW_WAIT) {
    char buffer[256] = {};
    const std::size_t size = (max_length < 255 ? max_length : 255) + 1;
    const int result = hw_read_line(s_, buffer, size, echo, timeout_ms);
    line = buffer;
    return result;
  }
  int yes_no(const char* prompt, bool default_yes) { return hw_yes_no(s_, prompt, default_yes); }
  int press_any_key(const char* prompt = nullptr) { return hw_press_any_key(s_, prompt); }

  // The caller and the board.
  std::string_view user_first_name() const { return hw_user_first_name(s_); }
  std::string_view user_last_name() const { return hw_user_last_name(s_); }
  std::string_view user_name() const { return hw_user_name(s_); }
  std::string_view sysop_first_name() const { return hw_sysop_first_name(s_); }
  std::string_view sysop_last_name() const { return hw_sysop_last_name(s_); }
  std::string_view bbs_name() const { return hw_bbs_name(s_); }
  int node() const { return hw_node(s_); }
  int access_level() const { return hw_access_level(s_); }
  int minutes_left() const { return hw_minutes_left(s_); }
  bool ansi() const { return hw_ansi(s_) == 1; }
  bool local() const { return hw_local(s_) == 1; }
  long speed() const { return hw_speed(s_); }
  long user_record() const { return hw_user_record(s_); }
  int drop_file() const { return hw_drop_file(s_); }
  std::string_view drop_file_name() const { return hw_drop_file_name(s_); }
  // Since 1.1: the caller's terminal and what newer drop files add.
  int columns() const { return hw_columns(s_); }
  int rows() const { return hw_rows(s_); }
  bool utf8() const { return hw_utf8(s_) == 1; }
  std::string_view terminal_type() const { return hw_terminal_type(s_); }
  std::string_view user_key() const { return hw_user_key(s_); }
  std::string_view user_alias() const { return hw_user_alias(s_); }
  std::string_view real_name() const { return hw_real_name(s_); }
  std::string_view language() const { return hw_language(s_); }

  // The door log.
  int log(const std::string& text) { return hw_log(s_, text.c_str()); }

 private:
  static int keyword_trampoline(hw_session*, const char* keyword, const char* value, const char* text,
                                void* user) {
    return static_cast<session*>(user)->keyword_(keyword, value, text);
  }
  static void exit_trampoline(hw_session*, int reason, int exit_code, void* user) {
    static_cast<session*>(user)->exit_(reason, exit_code);
  }

  hw_session* s_;
  bool started_ = false;
  keyword_hook keyword_;
  exit_hook exit_;
};

// A shared record file; closed when the object goes.
class records {
 public:
  records() = default;
  ~records() { close(); }
  records(const records&) = delete;
  records& operator=(const records&) = delete;

  int open(session& door, const std::string& path, std::size_t record_size) {
    close();
    return hw_records_open(door.get(), path.c_str(), record_size, &r_);
  }
  long count() { return hw_records_count(r_); }
  int read(long index, void* record) { return hw_records_read(r_, index, record); }
  long append(const void* record) { return hw_records_append(r_, record); }
  int replace(long index, const void* record) { return hw_records_replace(r_, index, record); }
  int lock() { return hw_records_lock(r_); }
  int unlock() { return hw_records_unlock(r_); }
  int truncate(long count) { return hw_records_truncate(r_, count); }
  int close() {
    if (!r_) return HW_OK;
    const int result = hw_records_close(r_);
    r_ = nullptr;
    return result;
  }

 private:
  hw_records* r_ = nullptr;
};

}  // namespace hingeway

#endif

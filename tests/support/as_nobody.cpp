/*
 * Forks the test process, gives up root in the child and passes the result back as an exit code.
 * Directories are prepared beforehand by the parent, which still has its rights.
 */
#include "tests/support/as_nobody.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

int RunAsNobody(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Groups go before the user: after setuid the process could no longer change them.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NobodyId) != 0 || setuid(NobodyId) != 0))
      _exit(255);
    // _exit skips the parent's exit handlers and buffers. Eight bits survive, so -1 arrives as
    // 255.
    _exit(body() & 0xFF);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string AsNobodyPrefix() {
  return geteuid() == 0 ? "setpriv --reuid=" + std::to_string(NobodyId) + " --regid=" + std::to_string(NobodyId) +
                              " --clear-groups "
                        : "";
}

void PrepareDirectoryForNobody(const TempDir& dir, const std::string& sub, const std::string& file,
                               const char* contents, mode_t fileMode, mode_t dirMode) {
  const std::string path = dir.path + "/" + sub;
  chmod(dir.path.c_str(), 0755);
  if (std::filesystem::exists(path)) chmod(path.c_str(), 0755);
  std::filesystem::remove_all(path);
  std::filesystem::create_directory(path);
  if (contents) {
    dir.write(sub + "/" + file, contents);
    chmod((path + "/" + file).c_str(), fileMode);
  }
  // Comes last, as a mode without write permission could stop the file being created.
  chmod(path.c_str(), dirMode);
}

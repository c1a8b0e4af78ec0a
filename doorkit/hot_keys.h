// The sysop's hot keys the kit installs: ALT-C chat, ALT-D the shell, ALT-H
// this help, ALT-I the system information.
#pragma once

// The kit's own keys in the session's table, every other letter emptied.
void InstallHotKeys();
void SysopChat();
void DropToDos();  // the ALT-D action: the announcement, then DropToShell
void DropToShell();
// A sysop is at the local terminal: the local keyboard has not ended. Without
// one the shell hot key starts nothing.
bool SysopHasTerminal();
void HotKeyHelp();

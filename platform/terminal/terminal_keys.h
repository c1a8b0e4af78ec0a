// Decoding the sysop's key bytes (terminal.cpp reads them).
#pragma once
#include <string>

// Decodes as much of pending as forms whole keys into the keyboard queue
// and removes it. fromTerminal: the bytes come from a terminal (else a pipe,
// where a line end is Enter); utf8: the terminal speaks UTF-8;
// flushLoneEscape: an ESC with nothing after it is a key by now.
void TerminalDecodeKeys(std::string& pending, bool fromTerminal, bool utf8, bool flushLoneEscape);

#pragma once

// Sends on what waits in standard output's buffer, so that text a script
// wrote shows now, not when the buffer fills. Where the C library tells
// that nothing waits, no flush is made: a flush takes the stream's lock,
// and most runs write nothing.
void flushStandardOutput();

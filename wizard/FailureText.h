// The report of a failure that no handler expected (a serial-port error escaping a procedure step,
// anything escaping an event handler): the standard error box, with a fixed text that names no
// cause. Every windowed front end shows these same words; the program goes on running.
#pragma once

extern const char* const UnexpectedFailureTitle;
extern const char* const UnexpectedFailureText;

// The wizard's own options on Windows: --help and --version answer before any window opens, in
// the words every windowed front end uses. A program without a console of its own writes them to
// the output it was given, else to the console of the command prompt that started it, else into a
// message box.
#pragma once

// True when the command line asked for help or the version and the answer was given: the
// program then ends with status 0.
bool AnswerProgramOptions();

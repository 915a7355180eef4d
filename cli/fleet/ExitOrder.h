// The exit status of many runs: 0 when every run succeeded, otherwise the most serious status
// of any run, in the order 4 (a port error: hardware to look at) > 1 (an upgrade failed) >
// 3 (cancelled) > 2 (bad usage or image file).
#pragma once

// The more serious of two exit statuses; a status outside ExitStatus.h counts as a failure.
int MoreSerious(int first, int second);

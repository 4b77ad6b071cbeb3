#pragma once
// The start of the imaging library, the same in the program and in every
// test program.

namespace workspace {

// Initialises the library without its signal handlers: the library's own
// end the process on a signal such as SIGXFSZ, and with it every window's
// unsaved work. A write past the process's file-size limit then fails with
// EFBIG ("File too large") like any other failed write, instead of ending
// the process. Before any other use of the library.
void StartImagingLibrary(const char* argv0);

// The library's parallel loops leave their helper threads spinning for a
// while after each one ends: in a program that waits for its user between
// steps, processor time burnt after every step of every command. Unless the
// user chose a wait policy, starts the program anew with the arguments it
// was given and OMP_WAIT_POLICY=PASSIVE, so the threads sleep at once. First
// thing in main; returns when the policy was set already or the new start
// failed (the program then runs on as before).
void RestartWithSleepingHelperThreads(char** argv);

} // namespace workspace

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

} // namespace workspace

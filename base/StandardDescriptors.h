#pragma once
// A process started with standard input, output or error closed would hand
// those numbers to the first files it opens: a message meant for standard
// error would then land in whatever file or connection took descriptor 2
// (the X server's socket, a picture being written). Opening the closed ones
// on /dev/null, first thing in main, keeps them taken.

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (input
// for 0, output for 1 and 2). Returns false when one could not be opened.
bool OpenClosedStandardDescriptors();

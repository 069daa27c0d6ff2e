// hr7413-sim check: every case of a folder run headless, in parallel, and checked against its
// expected picture and state members (or against another build), with a summary line, an HTML
// report, JUnit XML and an update of the expectations on request.
#pragma once

// argv[0] is "check"; the rest are check's arguments. Returns the exit status: 0 when every
// case passed, 1 when one failed, 2 for a bad command line or a file that cannot be written.
int check_main(int argc, char** argv);
